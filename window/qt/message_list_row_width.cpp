#include "window/qt/message_list_row_width.h"

#include "window/shown_line.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace subnetchat::linux_qt {

RowTextWidth::RowTextWidth(const QFont& font)
    : font_(font)
    , metrics_(font)
    , pairs_(std::size_t(Printables) * Printables)
{
    const auto units = [](qreal pixels) { return std::int32_t(std::lround(pixels * Unit)); };
    for (int i = 0; i < Printables; ++i) {
        const QChar c(FirstPrintable + i);
        advance_[std::size_t(i)] = units(metrics_.horizontalAdvance(c));
        // A glyph reaching out of its advance at the row's start or end widens the row.
        leftOverhang_[std::size_t(i)] = units(std::max<qreal>(0, -metrics_.leftBearing(c)));
        rightOverhang_[std::size_t(i)] = units(std::max<qreal>(0, -metrics_.rightBearing(c)));
    }
}

qreal RowTextWidth::Estimate(std::string_view utf8)
{
    if (utf8.empty())
        return 0;
    // Printable ASCII, the common case, in one pass of table look-ups.
    const auto first = unsigned(static_cast<unsigned char>(utf8.front())) - unsigned(FirstPrintable);
    if (first >= unsigned(Printables))
        return EstimateOther(utf8);
    std::int64_t width = advance_[first] + leftOverhang_[first];
    const std::int32_t* after = advancesAfter_[first] ? advancesAfter_[first] : AdvancesAfter(int(first));
    for (const char c : utf8.substr(1)) {
        const auto index = unsigned(static_cast<unsigned char>(c)) - unsigned(FirstPrintable);
        if (index >= unsigned(Printables))
            return EstimateOther(utf8);
        width += after[index];
        after = advancesAfter_[index] ? advancesAfter_[index] : AdvancesAfter(int(index));
    }
    return qreal(width + rightOverhang_[std::size_t(utf8.back() - FirstPrintable)]) / Unit;
}

qreal RowTextWidth::EstimateOther(std::string_view utf8)
{
    // In context a glyph can take another form, or another font; twice its own advance,
    // and an em for what reaches out at the ends, is more than that ever adds.
    qreal width = 0;
    while (!utf8.empty()) {
        const ShownCharacter c = ShownCharacterAt(utf8);
        width += Advance(c.code);
        utf8.remove_prefix(c.size);
    }
    return 2 * width + metrics_.height();
}

qreal RowTextWidth::Advance(char32_t c)
{
    if (c >= char32_t(FirstPrintable) && c < 0x7F)
        return qreal(advance_[std::size_t(c - FirstPrintable)]) / Unit;
    if (const auto known = others_.constFind(c); known != others_.constEnd())
        return *known;
    const float advance = float(metrics_.horizontalAdvance(QString::fromUcs4(&c, 1)));
    others_.insert(c, advance);
    return advance;
}

const std::int32_t* RowTextWidth::AdvancesAfter(int first)
{
    std::int32_t* after = pairs_.data() + std::size_t(first) * Printables;
    QString pair(2, QChar(FirstPrintable + first));
    for (int i = 0; i < Printables; ++i) {
        pair[1] = QChar(FirstPrintable + i);
        after[i] = std::int32_t(std::lround(metrics_.horizontalAdvance(pair) * Unit)) - advance_[std::size_t(first)];
    }
    advancesAfter_[std::size_t(first)] = after;
    return after;
}

} // namespace subnetchat::linux_qt
