/*
 * Turns the Windows interface language into a Language, and a right-to-left one into message box
 * flags.
 */
#include "window/win32/user_language.h"

namespace subnetchat::win32 {

Language UiLanguage()
{
    return ChooseWindowsLanguage(GetUserDefaultUILanguage());
}

UINT MessageBoxReading(Language language)
{
    return IsRightToLeft(language) ? MB_RTLREADING | MB_RIGHT : 0;
}

} // namespace subnetchat::win32
