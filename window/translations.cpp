/*
 * Looks up a text in the built-in catalogues and lets a translation through only if it still
 * matches the English. A language, plural rule or entry that does not match gives an empty span,
 * which makes the caller fall back to English.
 */
#include "window/translations.h"

#include <algorithm>

namespace subnetchat {

namespace {

std::vector<std::string_view> Without(std::vector<std::string_view> names, std::string_view name)
{
    std::erase(names, name);
    return names;
}

bool KeepsPlaceholders(std::string_view form, std::string_view english, bool counts)
{
    const auto translated = Placeholders(form);
    if (!counts)
        return translated == Placeholders(english);
    // Without removes every "count", so repeats of it are tested separately: a form with {count}
    // once or not at all passes, one with it twice fails.
    return std::ranges::count(translated, std::string_view("count")) <= 1
        && Without(translated, "count") == Without(Placeholders(english), "count");
}

} // namespace

bool FitsEnglish(const Translation& translation, Language language)
{
    const std::string_view english = English(translation.id);
    const std::string_view plural = EnglishPlural(translation.id);
    // A translation made from an earlier wording is refused, even if its placeholders agree.
    if (translation.msgid != english || translation.msgidPlural != plural)
        return false;
    const bool counts = !plural.empty();
    if (translation.forms.size() != (counts ? PluralFormCount(language) : 1))
        return false;
    return std::ranges::all_of(translation.forms, [&](std::string_view form) {
        return !form.empty() && KeepsPlaceholders(form, english, counts);
    });
}

std::span<const std::string_view> TranslatedForms(Language language, TextId id)
{
    const auto catalogue = std::ranges::find(Catalogues, LanguageCode(language), &Catalogue::language);
    // Forms are numbered by the plural rule, so a different rule rules out the whole catalogue.
    if (catalogue == Catalogues.end() || catalogue->pluralForms != PluralFormsHeader(language))
        return {};
    const auto translation = std::ranges::find(catalogue->translations, id, &Translation::id);
    if (translation == catalogue->translations.end() || !FitsEnglish(*translation, language))
        return {};
    return translation->forms;
}

} // namespace subnetchat
