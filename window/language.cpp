/*
 * Chooses the language of the texts from system settings and answers what depends on it: code,
 * direction and plural forms. Both choosers search one table and fall back to English when nothing
 * matches.
 */
#include "window/language.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace subnetchat {

namespace {

struct Spoken {
    Language language;
    std::string_view code;
    unsigned windowsPrimaryLangId;
};

constexpr std::array<Spoken, 2> Languages{{
    {Language::English, "en", 0x09},
    {Language::Arabic, "ar", 0x01},
}};

// "ar" of "ar-EG", "ar_EG.UTF-8" or "ar@latin", in lower case.
std::string PrimarySubtag(std::string_view tag)
{
    // Without a separator find_first_of gives npos, and substr takes the whole tag.
    std::string primary(tag.substr(0, tag.find_first_of("-_.@")));
    std::ranges::transform(primary, primary.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return primary;
}

const Spoken& Of(Language language)
{
    // Dereferenced unchecked, so each Language needs an entry in the table.
    return *std::ranges::find(Languages, language, &Spoken::language);
}

} // namespace

Language ChooseLanguage(std::span<const std::string> uiLanguages)
{
    // The user's order decides: "fr" followed by "ar-EG" gives Arabic.
    for (const std::string& tag : uiLanguages) {
        const std::string primary = PrimarySubtag(tag);
        const auto spoken = std::ranges::find(Languages, primary, &Spoken::code);
        if (spoken != Languages.end())
            return spoken->language;
    }
    return Language::English;
}

Language ChooseWindowsLanguage(unsigned langId)
{
    // The low ten bits are the language without its region: 0x0c01 becomes 0x01, Arabic.
    const unsigned primary = langId & 0x3ffU; // PRIMARYLANGID
    const auto spoken = std::ranges::find(Languages, primary, &Spoken::windowsPrimaryLangId);
    return spoken != Languages.end() ? spoken->language : Language::English;
}

std::string_view LanguageCode(Language language)
{
    return Of(language).code;
}

bool IsRightToLeft(Language language)
{
    return language == Language::Arabic;
}

std::size_t PluralForm(Language language, std::size_t count)
{
    if (language == Language::English)
        return count == 1 ? 0 : 1;
    // Zero, one, two, a few (3 to 10), many (11 to 99), and the rest, by the last two digits.
    const std::size_t lastTwo = count % 100;
    // Tests the count itself, not its last two digits: 102 is not a dual and ends at form 5.
    if (count <= 2)
        return count;
    if (lastTwo >= 3 && lastTwo <= 10)
        return 3;
    if (lastTwo >= 11)
        return 4;
    // Left for 100, 101, 102, 200 and so on.
    return 5;
}

std::size_t PluralFormCount(Language language)
{
    return language == Language::English ? 2 : 6;
}

std::string_view PluralFormsHeader(Language language)
{
    if (language == Language::English)
        return "nplurals=2; plural=(n != 1);";
    // Must give the same index as PluralForm for each count, or translations would be picked from
    // the wrong form.
    return "nplurals=6; plural=(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5);";
}

} // namespace subnetchat
