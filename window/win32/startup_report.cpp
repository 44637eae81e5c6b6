/*
 * Reports a failure to start in the user's interface language. Both entry points word their
 * message and hand it to Report, which writes it to stderr, waits on a message box and returns 1
 * as the exit status.
 */
#include "window/win32/startup_report.h"

#include "net/win32/utf16.h"
#include "window/program_name.h"
#include "window/texts.h"
#include "window/win32/user_language.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace subnetchat::win32 {

namespace {

int Report(Language language, const std::string& message)
{
    // Under a console, or Wine, stderr is there too; a plain Windows start has none.
    std::fputs((message + "\n").c_str(), stderr);
    // Flushed first, because MessageBoxW blocks until the user closes the box.
    std::fflush(stderr);
    MessageBoxW(nullptr, ToUtf16(message).c_str(), ToUtf16(ProgramName).c_str(),
                MB_OK | MB_ICONERROR | MessageBoxReading(language));
    return 1;
}

} // namespace

int ReportStartupFailure(const StartupError& error)
{
    const Language language = UiLanguage();
    return Report(language, StartupMessage(language, error, Say(language, TextId::HowToAllowPortWindows)));
}

int ReportFatal(const char* what)
{
    const Language language = UiLanguage();
    return Report(language, Say(language, TextId::CannotStart, {{"problem", what}}));
}

} // namespace subnetchat::win32
