#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

// Lines of text, each stored once as its UTF-8 bytes in large shared blocks, with a
// small tag: a line costs its bytes and 4 bytes for its offset and tag, however many
// there are. Lines are added at the end; a rewrite removes some, or empties them, in one
// pass.
class LineStore {
public:
    enum class Fate { Keep, Empty, Drop };
    static constexpr std::size_t BlockBytes = std::size_t(1) << 20;
    // A tag shares its line's 32 bits with the offset.
    static constexpr unsigned TagBits = 12;
    static constexpr std::uint16_t MaxTag = (1u << TagBits) - 1;
    // How far the offsets of one run of lines reach from its start; also the longest line.
    static constexpr std::uint64_t ChunkBytes = (std::uint64_t(1) << (32 - TagBits)) - 1;
    static constexpr std::size_t MaxLineBytes = std::size_t(ChunkBytes);

    // chunkBytes below ChunkBytes only to see many runs with few lines.
    explicit LineStore(std::uint64_t chunkBytes = ChunkBytes);

    // A line of at most MaxLineBytes, with a tag of at most MaxTag.
    void Append(std::string_view utf8, std::uint16_t tag = 0);

    [[nodiscard]] std::size_t Count() const { return ends_.size(); }
    // The bytes of every line.
    [[nodiscard]] std::uint64_t Bytes() const { return total_; }
    [[nodiscard]] std::uint16_t Tag(std::size_t row) const { return std::uint16_t(ends_[row] >> (32 - TagBits)); }
    void SetTag(std::size_t row, std::uint16_t tag);

    // Asks each line in order, with its size, what becomes of it: the lines kept move up
    // into the room of those dropped or emptied, and the blocks no longer needed go.
    void Rewrite(const std::function<Fate(std::size_t row, std::size_t bytes)>& fate);

    // The bytes of one line: a view into the store, or, for a line that runs on into
    // the next block, into joined, which it fills.
    [[nodiscard]] std::string_view Line(std::size_t row, std::string& joined) const;

private:
    // Lines from firstRow on end at base plus their offset.
    struct Chunk {
        std::size_t firstRow;
        std::uint64_t base;
    };

    [[nodiscard]] std::uint64_t End(std::size_t row) const;
    // Bytes from one place of the run to an earlier one.
    void MoveBack(std::uint64_t from, std::uint64_t to, std::uint64_t size);

    std::uint64_t chunkBytes_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<Chunk> chunks_;
    std::vector<std::uint32_t> ends_; // each line's tag, and where it ends from its chunk's base
    std::uint64_t total_ = 0;         // the bytes of every line, as one run
};

} // namespace subnetchat
