#include "window/line_store.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace subnetchat {

LineStore::LineStore(std::uint64_t chunkBytes)
    : chunkBytes_(std::min(chunkBytes, ChunkBytes))
{
}

namespace {

constexpr std::uint32_t OffsetMask = std::uint32_t(LineStore::ChunkBytes);

std::uint32_t Entry(std::uint16_t tag, std::uint64_t offset)
{
    return std::uint32_t(tag) << (32 - LineStore::TagBits) | std::uint32_t(offset);
}

} // namespace

void LineStore::SetTag(std::size_t row, std::uint16_t tag)
{
    ends_[row] = Entry(tag, ends_[row] & OffsetMask);
}

void LineStore::Append(std::string_view utf8, std::uint16_t tag)
{
    const std::uint64_t begin = total_;
    std::uint64_t at = begin;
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
    total_ = at;
    // A new run where the offset would no longer fit; one line is far shorter than that.
    if (chunks_.empty() || total_ - chunks_.back().base > chunkBytes_)
        chunks_.push_back({ends_.size(), begin});
    ends_.push_back(Entry(tag, total_ - chunks_.back().base));
}

void LineStore::Rewrite(const std::function<Fate(std::size_t row, std::size_t bytes)>& fate)
{
    const std::size_t count = ends_.size();
    std::vector<Chunk> chunks;
    std::size_t chunk = 0;
    std::size_t kept = 0;
    std::uint64_t read = 0;  // where the line asked about begins
    std::uint64_t write = 0; // where it goes
    for (std::size_t row = 0; row < count; ++row) {
        while (chunk + 1 < chunks_.size() && chunks_[chunk + 1].firstRow <= row)
            ++chunk;
        const std::uint64_t end = chunks_[chunk].base + (ends_[row] & OffsetMask);
        const std::uint16_t tag = Tag(row);
        const Fate becomes = fate(row, std::size_t(end - read));
        if (becomes != Fate::Drop) {
            const std::uint64_t size = becomes == Fate::Keep ? end - read : 0;
            MoveBack(read, write, size);
            const std::uint64_t begin = write;
            write += size;
            if (chunks.empty() || write - chunks.back().base > chunkBytes_)
                chunks.push_back({kept, begin});
            ends_[kept++] = Entry(tag, write - chunks.back().base);
        }
        read = end;
    }
    ends_.resize(kept); // its room is kept for the lines to come
    chunks_ = std::move(chunks);
    total_ = write;
    blocks_.resize(std::size_t((total_ + BlockBytes - 1) / BlockBytes));
}

void LineStore::MoveBack(std::uint64_t from, std::uint64_t to, std::uint64_t size)
{
    if (from == to)
        return;
    while (size > 0) {
        const std::size_t fromOffset = std::size_t(from % BlockBytes);
        const std::size_t toOffset = std::size_t(to % BlockBytes);
        const std::size_t part = std::size_t(std::min<std::uint64_t>(
            size, std::min(BlockBytes - fromOffset, BlockBytes - toOffset)));
        std::memmove(blocks_[std::size_t(to / BlockBytes)].get() + toOffset,
                     blocks_[std::size_t(from / BlockBytes)].get() + fromOffset, part);
        from += part;
        to += part;
        size -= part;
    }
}

std::uint64_t LineStore::End(std::size_t row) const
{
    const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), row,
                                        [](std::size_t r, const Chunk& chunk) { return r < chunk.firstRow; });
    return std::prev(after)->base + (ends_[row] & OffsetMask);
}

std::string_view LineStore::Line(std::size_t row, std::string& joined) const
{
    if (row >= ends_.size())
        return {};
    const std::uint64_t begin = row == 0 ? 0 : End(row - 1);
    const std::size_t size = std::size_t(End(row) - begin);
    // An empty line may begin where no block has been made yet, so it must not reach blocks_.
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
