#pragma once

#include <string>
#include <string_view>

namespace subnetchat {

// The text a copy of message list rows puts on the clipboard: each row as it is shown,
// a control character as its mark rather than the character itself (which could end the
// text early, break it into lines, or act on a terminal it is pasted into), one row a
// line, and no line end after the last, so that one row pasted into a box is that row.
class CopiedRows {
public:
    // The platform's line end on its clipboard.
    explicit CopiedRows(std::string_view lineEnd);

    // A row, in UTF-8, as it came or as it is shown.
    void Add(std::string_view utf8);
    [[nodiscard]] bool Empty() const { return rows_ == 0; }
    [[nodiscard]] const std::string& Text() const { return text_; }

private:
    std::string lineEnd_;
    std::string text_;
    std::size_t rows_ = 0;
};

} // namespace subnetchat
