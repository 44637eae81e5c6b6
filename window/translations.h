#pragma once

#include "window/language.h"
#include "window/texts.h"

#include <span>
#include <string_view>

namespace subnetchat {

// One entry of a language's catalogue, as its .po file has it.
struct Translation {
    TextId id;
    std::string_view msgid;
    std::string_view msgidPlural;
    std::span<const std::string_view> forms; // msgstr, or msgstr[0..] for a plural
};

struct Catalogue {
    std::string_view language; // as LanguageCode names it
    std::string_view pluralForms;
    std::span<const Translation> translations;
};

// Made from po/*.po at build time.
extern const std::span<const Catalogue> Catalogues;

// Whether a translation may stand for today's English text: made from it, with its
// plural forms, and with exactly its placeholders (a form that names the count in
// words may leave {count} out), so that no value is lost, repeated or swapped in.
[[nodiscard]] bool FitsEnglish(const Translation& translation, Language language);

// The forms the program uses for the text in the language: empty when there is no
// translation that fits.
[[nodiscard]] std::span<const std::string_view> TranslatedForms(Language language, TextId id);

} // namespace subnetchat
