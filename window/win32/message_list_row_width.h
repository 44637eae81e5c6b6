#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

namespace subnetchat::win32 {

// The widest row of a list box, in pixels, kept up to date as rows are added. GDI draws
// the rows without kerning, so a row of printable ASCII is as wide as the sum of its
// characters' advances, read once from the font. Other text may be shaped, or drawn in
// a linked font: it is measured by GDI, but only when its length says it may be wider
// than the widest row so far.
class RowWidths {
public:
    // In the list box's font of now.
    explicit RowWidths(HWND list);
    ~RowWidths();
    RowWidths(const RowWidths&) = delete;
    RowWidths& operator=(const RowWidths&) = delete;

    // A new row, as the list box holds it; true when it is the widest now.
    bool Add(std::wstring_view row);
    // The list box has another font: the widest row is measured again in it.
    void FontChanged();
    // How far the list box must scroll sideways: the widest row, and the margin it is
    // drawn in.
    [[nodiscard]] int Extent() const;

private:
    static constexpr wchar_t FirstPrintable = 0x20;
    static constexpr int Printables = 0x7F - FirstPrintable;

    void ReadFont();
    [[nodiscard]] int Measure(std::wstring_view row) const;

    HWND list_;
    HDC dc_;
    std::array<int, Printables> advance_{};
    int maxAdvance_ = 0;
    int overhang_ = 0;
    int margin_ = 0;
    int widest_ = 0;
    std::wstring widestRow_;
};

} // namespace subnetchat::win32
