#include "window/line_store.h"

#include <algorithm>
#include <cstring>

namespace subnetchat {

void LineStore::Append(std::string_view utf8)
{
    std::uint64_t at = ends_.empty() ? 0 : ends_.back();
    while (!utf8.empty()) {
        const std::size_t block = std::size_t(at / BlockBytes);
        const std::size_t offset = std::size_t(at % BlockBytes);
        if (block == blocks_.size())
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(BlockBytes)); // untouched pages cost nothing
        const std::size_t part = std::min(utf8.size(), BlockBytes - offset);
        std::memcpy(blocks_[block].get() + offset, utf8.data(), part);
        utf8.remove_prefix(part);
        at += part;
    }
    ends_.push_back(at);
}

std::string_view LineStore::Line(std::size_t row, std::string& joined) const
{
    if (row >= ends_.size())
        return {};
    const std::uint64_t begin = row == 0 ? 0 : ends_[row - 1];
    const std::size_t size = std::size_t(ends_[row] - begin);
    if (size == 0)
        return {};
    const std::size_t block = std::size_t(begin / BlockBytes);
    const std::size_t offset = std::size_t(begin % BlockBytes);
    if (offset + size <= BlockBytes)
        return {blocks_[block].get() + offset, size};
    joined.clear();
    joined.reserve(size);
    for (std::size_t b = block, o = offset; joined.size() < size; ++b, o = 0)
        joined.append(blocks_[b].get() + o, std::min(size - joined.size(), BlockBytes - o));
    return joined;
}

} // namespace subnetchat
