#include "window/win32/message_list_row_width.h"

#include <algorithm>
#include <climits>

namespace subnetchat::win32 {

namespace {

// The list box's font selected into a device context for as long as it lives.
class FontSelected {
public:
    FontSelected(HDC dc, HWND list)
        : dc_(dc)
        , old_(SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0))))
    {
    }
    ~FontSelected() { SelectObject(dc_, old_); }
    FontSelected(const FontSelected&) = delete;
    FontSelected& operator=(const FontSelected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

} // namespace

RowWidths::RowWidths(HWND list)
    : list_(list)
    , dc_(CreateCompatibleDC(nullptr))
{
    ReadFont();
}

RowWidths::~RowWidths()
{
    if (dc_)
        DeleteDC(dc_);
}

void RowWidths::ReadFont()
{
    if (!dc_)
        return;
    // Selected only while it is read, as the window may delete it once it has another.
    const FontSelected font(dc_, list_);
    INT widths[Printables] = {};
    if (GetCharWidth32W(dc_, FirstPrintable, FirstPrintable + Printables - 1, widths))
        std::copy(std::begin(widths), std::end(widths), advance_.begin());
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc_, &metrics)) {
        maxAdvance_ = int(metrics.tmMaxCharWidth);
        overhang_ = int(metrics.tmOverhang);
        margin_ = std::max(2, int(metrics.tmAveCharWidth) / 2);
    }
}

bool RowWidths::Add(std::wstring_view row)
{
    long long width = overhang_;
    bool ascii = true;
    for (const wchar_t c : row) {
        const auto index = unsigned(c) - unsigned(FirstPrintable);
        if (index >= unsigned(Printables)) {
            ascii = false;
            break;
        }
        width += advance_[index];
    }
    if (!ascii) {
        // A character shaped or drawn in another font can be wider than any of this one's;
        // twice the widest of them bounds it.
        if (2LL * maxAdvance_ * (long long)row.size() + overhang_ <= widest_)
            return false;
        width = Measure(row);
    }
    if (width <= widest_)
        return false;
    widest_ = int(std::min<long long>(width, INT_MAX - margin_));
    widestRow_.assign(row);
    return true;
}

void RowWidths::FontChanged()
{
    ReadFont();
    // The rows as wide as the widest in the old font are within a pixel or two of it
    // in the new one, which the margin takes.
    widest_ = widestRow_.empty() ? 0 : Measure(widestRow_);
}

int RowWidths::Extent() const
{
    return widest_ == 0 ? 0 : widest_ + margin_;
}

int RowWidths::Measure(std::wstring_view row) const
{
    if (!dc_ || row.empty())
        return 0;
    const FontSelected font(dc_, list_);
    SIZE size{};
    if (!GetTextExtentPoint32W(dc_, row.data(), int(std::min<std::size_t>(row.size(), INT_MAX)), &size))
        return 0;
    return int(size.cx);
}

} // namespace subnetchat::win32
