#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace subnetchat {

// The languages the program's own texts are written in.
enum class Language { English, Arabic };

// The first of the user's interface languages, most wanted first, that the program
// speaks; English when it speaks none of them. Each is a BCP 47 tag ("ar-EG") or a
// POSIX locale name ("ar_EG.UTF-8").
[[nodiscard]] Language ChooseLanguage(std::span<const std::string> uiLanguages);
// The same for a Windows LANGID, as GetUserDefaultUILanguage gives it.
[[nodiscard]] Language ChooseWindowsLanguage(unsigned langId);

[[nodiscard]] std::string_view LanguageCode(Language language); // "en", "ar"
[[nodiscard]] bool IsRightToLeft(Language language);

// Which of the language's plural forms a count takes, as its catalogue numbers them,
// and the catalogue header that says so.
[[nodiscard]] std::size_t PluralForm(Language language, std::size_t count);
[[nodiscard]] std::size_t PluralFormCount(Language language);
[[nodiscard]] std::string_view PluralFormsHeader(Language language);

} // namespace subnetchat
