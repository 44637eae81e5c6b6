#include "window/copied_rows.h"

#include "net/text_decoding.h"
#include "window/shown_line.h"

namespace subnetchat {

CopiedRows::CopiedRows(std::string_view lineEnd)
    : lineEnd_(lineEnd)
{
}

void CopiedRows::Add(std::string_view utf8)
{
    if (rows_++ > 0)
        text_ += lineEnd_;
    text_.reserve(text_.size() + utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        // A byte that starts no character shows as U+FFFD, and is copied so.
        const ShownCharacter c = ShownCharacterAt(utf8.substr(at));
        if (c.mark || c.code == 0xFFFD)
            AppendUtf8(text_, char16_t(c.code));
        else
            text_ += utf8.substr(at, c.size);
        at += c.size;
    }
}

} // namespace subnetchat
