#pragma once

#include "window/language.h"

#include <Qt>

namespace subnetchat::linux_qt {

// The language of the user's interface, from the Qt locale's UI languages (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG).
[[nodiscard]] Language UiLanguage();

// Qt's own words, such as a message box's buttons, in the language: loaded from Qt's
// translations when first needed, and before the box is made.
void UseQtTranslations(Language language);

[[nodiscard]] Qt::LayoutDirection DirectionOf(Language language);

} // namespace subnetchat::linux_qt
