#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace subnetchat::linux_qt {

// How wide a row's text is drawn, told from its UTF-8 bytes without laying it out, so
// that a flood of lines costs a table look-up a character. Printable ASCII is summed
// from its advances and the font's pair kerning, which is what Qt's shaping does for it
// (a ligature can come out a pixel or two wider; the row's margins take that). Any
// other text is bounded generously from its characters' own advances, as shaping and
// fallback fonts can widen it. Control characters count as the marks rows show them as.
class RowTextWidth {
public:
    explicit RowTextWidth(const QFont& font);

    [[nodiscard]] qreal Estimate(std::string_view utf8);
    [[nodiscard]] const QFont& Font() const { return font_; }

private:
    static constexpr int FirstPrintable = 0x20;
    static constexpr int Printables = 0x7F - FirstPrintable;
    // Qt's own unit of advances: a 64th of a pixel, so that sums of them are exact.
    static constexpr qreal Unit = 64;

    [[nodiscard]] qreal EstimateOther(std::string_view utf8);
    // The advance of one character alone, as its font draws it.
    [[nodiscard]] qreal Advance(char32_t c);
    // For each printable character that may follow this one: its advance with the
    // kerning (or ligature) of the pair.
    [[nodiscard]] const std::int32_t* AdvancesAfter(int first);

    QFont font_;
    QFontMetricsF metrics_;
    std::array<std::int32_t, Printables> advance_{};
    std::array<std::int32_t, Printables> leftOverhang_{};
    std::array<std::int32_t, Printables> rightOverhang_{};
    std::vector<std::int32_t> pairs_;                             // Printables × Printables
    std::array<const std::int32_t*, Printables> advancesAfter_{}; // into pairs_, once the first has come
    QHash<char32_t, float> others_; // advances of the characters outside printable ASCII met so far
};

} // namespace subnetchat::linux_qt
