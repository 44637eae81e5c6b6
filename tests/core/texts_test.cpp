/*
 * Tests the choice of the interface language, the plural rules of English and Arabic, and the
 * texts said in them. The catalogue tests walk each translation and then each text id, so that
 * neither a stale nor an absent translation goes unseen. They lean on FitsEnglish and
 * Placeholders, which have tables and tests of their own further down. The last tests put values
 * into texts with Say and SayCount and compare what a user would read.
 */
#include "window/language.h"
#include "window/texts.h"
#include "window/translations.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace subnetchat {
namespace {

struct ChoiceCase {
    const char* name;
    // In order of preference; entries for languages that are not spoken are passed over.
    std::vector<std::string> uiLanguages;
    Language chosen;
};

class LanguageChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LanguageChoiceTest, isTheFirstWantedLanguageThatIsSpoken)
{
    EXPECT_EQ(ChooseLanguage(GetParam().uiLanguages), GetParam().chosen);
}

// Only the part before the first -, _ or @ decides, in either case. The tags arn and ary begin
// with ar yet name other languages, so comparing the first two letters would not do. English is
// the answer when nothing in the list matches.
INSTANTIATE_TEST_SUITE_P(UiLanguages, LanguageChoiceTest,
    ::testing::Values(
        ChoiceCase{"arabicOfEgypt", {"ar-EG", "ar"}, Language::Arabic},
        ChoiceCase{"posixName", {"ar_EG.UTF-8"}, Language::Arabic},
        ChoiceCase{"upperCase", {"AR-SA"}, Language::Arabic},
        ChoiceCase{"withModifier", {"ar@latin"}, Language::Arabic},
        ChoiceCase{"spokenAfterOneThatIsNot", {"de-DE", "de", "ar"}, Language::Arabic},
        ChoiceCase{"englishFirst", {"en-GB", "ar"}, Language::English},
        ChoiceCase{"sameStartOtherLanguage", {"arn-CL", "ary"}, Language::English},
        ChoiceCase{"posixDefault", {"C"}, Language::English},
        ChoiceCase{"none", {}, Language::English},
        ChoiceCase{"emptyTag", {"", "ar"}, Language::Arabic}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LanguageChoice, fromAWindowsLangIdGoesByItsPrimaryLanguage)
{
    // The low ten bits of a LANGID are the primary language and the rest the region: 0x0C01 &
    // 0x3FF is 0x01, Arabic, with region 3.
    EXPECT_EQ(ChooseWindowsLanguage(0x0401), Language::Arabic); // Saudi Arabia
    EXPECT_EQ(ChooseWindowsLanguage(0x0C01), Language::Arabic); // Egypt
    EXPECT_EQ(ChooseWindowsLanguage(0x3801), Language::Arabic); // United Arab Emirates
    EXPECT_EQ(ChooseWindowsLanguage(0x0409), Language::English);
    EXPECT_EQ(ChooseWindowsLanguage(0x0407), Language::English); // German: not spoken
    EXPECT_EQ(ChooseWindowsLanguage(0x047A), Language::English); // Mapudungun, 0x7A
    EXPECT_EQ(ChooseWindowsLanguage(0x0801), Language::Arabic);  // Iraq
    EXPECT_EQ(ChooseWindowsLanguage(0x0429), Language::English); // Persian, also right to left
}

TEST(PluralForms, followTheLanguagesRules)
{
    struct Case {
        std::size_t count;
        std::size_t english;
        std::size_t arabic;
    };
    // Arabic has forms 0, 1 and 2 for exactly those counts; after that the last two digits decide:
    // 3 to 10 give form 3, 11 to 99 form 4, the rest form 5. So 103 gives 3 and 111 gives 4, but
    // 102 gives 5 and not the dual form 2.
    for (const Case c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 1, 2}, Case{3, 1, 3}, Case{10, 1, 3},
                         Case{11, 1, 4}, Case{99, 1, 4}, Case{100, 1, 5}, Case{101, 1, 5}, Case{102, 1, 5},
                         Case{103, 1, 3}, Case{111, 1, 4}, Case{1000, 1, 5}, Case{1001, 1, 5}}) {
        EXPECT_EQ(PluralForm(Language::English, c.count), c.english) << c.count;
        EXPECT_EQ(PluralForm(Language::Arabic, c.count), c.arabic) << c.count;
        // The form is an index into a text's translated forms, so it has to stay below their
        // number.
        EXPECT_LT(PluralForm(Language::Arabic, c.count), PluralFormCount(Language::Arabic));
    }
}

std::vector<TextId> EveryText()
{
    // Casting each number below TextCount relies on the TextId values running from 0 without gaps;
    // a new text is then covered with no change here.
    std::vector<TextId> ids;
    for (std::size_t i = 0; i < TextCount; ++i)
        ids.push_back(static_cast<TextId>(i));
    return ids;
}

// What a translator wrote must be used: each text of each catalogue, from today's English.
TEST(Catalogues, translateEveryTextWithItsPlaceholders)
{
    // Without this, an empty list would pass the loop below with nothing checked.
    ASSERT_FALSE(Catalogues.empty());
    for (const Catalogue& catalogue : Catalogues) {
        // ChooseLanguage answers English for a tag it does not know, so the code of the answer is
        // compared with the tag. The assertion ends the test there, as the later checks would run
        // against the wrong language.
        const Language language = ChooseLanguage(std::vector<std::string>{std::string(catalogue.language)});
        ASSERT_EQ(LanguageCode(language), catalogue.language) << "a catalogue of a language the program lacks";
        EXPECT_EQ(catalogue.pluralForms, PluralFormsHeader(language)) << catalogue.language;
        std::set<TextId> seen;
        for (const Translation& translation : catalogue.translations) {
            // The second member of insert's result is false when the id was in the set already,
            // which is how a duplicate shows.
            EXPECT_TRUE(seen.insert(translation.id).second)
                << catalogue.language << ": text " << int(translation.id) << " twice";
            EXPECT_TRUE(FitsEnglish(translation, language))
                << catalogue.language << ": the translation of \"" << English(translation.id)
                << "\" is of another English text, or has other placeholders";
        }
        // The loop above judges only the translations that are there; this one goes by the ids and
        // finds those that are absent.
        for (const TextId id : EveryText()) {
            EXPECT_FALSE(TranslatedForms(language, id).empty())
                << catalogue.language << " has no translation of \"" << English(id) << "\"";
        }
    }
}

TEST(Catalogues, englishPluralsHaveTheSamePlaceholdersAsTheirSingulars)
{
    for (const TextId id : EveryText()) {
        // A text that is not counted has an empty plural and nothing to compare.
        if (!EnglishPlural(id).empty()) {
            EXPECT_EQ(Placeholders(English(id)), Placeholders(EnglishPlural(id))) << English(id);
        }
    }
}

struct FitCase {
    const char* name;
    TextId id;
    // One entry for a plain text, six for a counted one, in the order PluralForm numbers them for
    // Arabic.
    std::vector<std::string_view> forms;
    bool fits;
    std::string_view msgid = {}; // the English when empty
};

class FitsEnglishTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitsEnglishTest, onlyWithTheEnglishTextsPlaceholders)
{
    const FitCase& c = GetParam();
    // Only ofAnOlderEnglishText brings its own msgid; the other rows take the current English, so
    // that their forms alone decide.
    const Translation translation{c.id, c.msgid.empty() ? English(c.id) : c.msgid, EnglishPlural(c.id), c.forms};
    EXPECT_EQ(FitsEnglish(translation, Language::Arabic), c.fits);
}

// The forms for zero, one and two leave out {count}, since words can say those numbers; the later
// forms cover many counts and show the figure.
constexpr std::string_view GaveUpForms[] = {"{seconds}", "{seconds}", "{seconds}", "{count} {seconds}",
                                            "{count} {seconds}", "{count} {seconds}"};

// Order does not matter but number does: reordered fits, while oneLost and oneRepeated do not.
// Leaving out {count} is allowed in the forms for zero, one and two, but {seconds} has to stand in
// each form, so the bare {count} in pluralLosesAnother is refused.
INSTANTIATE_TEST_SUITE_P(Translations, FitsEnglishTest,
    ::testing::Values(
        FitCase{"same", TextId::LineNotSent, {"{line} … {problem}"}, true},
        FitCase{"reordered", TextId::LineNotSent, {"{problem} … {line}"}, true},
        FitCase{"oneLost", TextId::LineNotSent, {"{line}"}, false},
        FitCase{"oneRepeated", TextId::LineNotSent, {"{line} {line} {problem}"}, false},
        FitCase{"oneAdded", TextId::BindFailed, {"{detail} {program}"}, false},
        FitCase{"oneRenamed", TextId::BindFailed, {"{detial}"}, false},
        FitCase{"oneWhereThereIsNone", TextId::PortInUse, {"{count}"}, false},
        FitCase{"empty", TextId::PortInUse, {""}, false},
        FitCase{"ofAnOlderEnglishText", TextId::PortInUse, {"نص"}, false, "subnetchat cannot start."},
        FitCase{"pluralsInWords", TextId::GaveUpSending,
                std::vector<std::string_view>(std::begin(GaveUpForms), std::end(GaveUpForms)), true},
        FitCase{"tooFewPlurals", TextId::GaveUpSending, {"{count} {seconds}", "{count} {seconds}"}, false},
        FitCase{"countTwice", TextId::GaveUpSending,
                {"{seconds}", "{seconds}", "{seconds}", "{count} {count} {seconds}", "{count} {seconds}",
                 "{count} {seconds}"},
                false},
        FitCase{"pluralLosesAnother", TextId::GaveUpSending,
                {"{seconds}", "{seconds}", "{seconds}", "{count}", "{count} {seconds}", "{count} {seconds}"},
                false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Say, fillsEachPlaceholderOnceWithTheValueAsItIs)
{
    // The value itself looks like a placeholder, a format directive and an escape; filled text is
    // not scanned again, so all three come out as given.
    EXPECT_EQ(Say(Language::English, TextId::BindFailed, {{"detail", "{detail} 100%s \\n"}}),
              "subnetchat cannot start: UDP port 25 could not be opened ({detail} 100%s \\n).");
    // A value for a placeholder the text lacks is left out; one not given stays as it is.
    EXPECT_EQ(Say(Language::English, TextId::CannotStart, {{"detail", "x"}}), "subnetchat cannot start: {problem}");
    // Values are matched by name, so giving them in another order than the text uses them changes
    // nothing.
    EXPECT_EQ(Say(Language::English, TextId::LineNotSent, {{"problem", "P"}, {"line", "L"}}),
              "This line was not sent:\n\nL\n\nP");
}

TEST(Say, speaksTheLanguageAndCountsInIt)
{
    EXPECT_EQ(Say(Language::Arabic, TextId::CannotStart, {{"problem", "Out of memory"}}),
              "لا يمكن تشغيل subnetchat: Out of memory");
    EXPECT_EQ(Say(Language::English, TextId::InputBoxName), "Message");
    EXPECT_EQ(Say(Language::Arabic, TextId::InputBoxName), "الرسالة");
    EXPECT_EQ(SayCount(Language::English, TextId::GaveUpSending, 1, {{"seconds", "15 seconds"}}),
              "The window was closed while 1 line was still being sent; after 15 seconds it ends anyway, and some "
              "hosts may not have got it.");
    const std::string two = SayCount(Language::Arabic, TextId::GaveUpSending, 2, {{"seconds", "15 ثانية"}});
    EXPECT_NE(two.find("رسالتان"), std::string::npos) << two;
    // The value for seconds holds no digit 2, so one found here could only come from the count.
    EXPECT_EQ(two.find('2'), std::string::npos) << "two is said in words" << two;
    EXPECT_NE(two.find("15 ثانية"), std::string::npos) << two;
    EXPECT_EQ(SayCount(Language::Arabic, TextId::Seconds, 2), "ثانيتين");
}

TEST(Placeholders, areNamesInBracesOnly)
{
    using Names = std::vector<std::string_view>;
    // The names come back sorted with repeats kept, so two texts can be compared with == whatever
    // the order of their placeholders.
    EXPECT_EQ(Placeholders("{b} {a} {b}"), (Names{"a", "b", "b"}));
    EXPECT_EQ(Placeholders("{} {A} {a b} {1} { a} {a"), Names{});
    // Doubled braces are no escape: the inner pair still counts.
    EXPECT_EQ(Placeholders("{{a}}"), Names{"a"});
    EXPECT_EQ(Placeholders("{line_two}"), Names{"line_two"});
}

} // namespace
} // namespace subnetchat
