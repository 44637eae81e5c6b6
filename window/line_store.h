#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

// Lines of text, each stored once as its UTF-8 bytes in large shared blocks: a line
// costs its bytes and a 4-byte offset, however many there are. Lines are added at the
// end; a rewrite removes some, or empties them, in one pass.
class LineStore {
public:
    enum class Fate { Keep, Empty, Drop };
    static constexpr std::size_t BlockBytes = std::size_t(1) << 20;
    // How far the offsets of one run of lines reach from its start.
    static constexpr std::uint64_t ChunkBytes = UINT32_MAX;

    // chunkBytes below ChunkBytes only to see many runs with few lines.
    explicit LineStore(std::uint64_t chunkBytes = ChunkBytes);

    void Append(std::string_view utf8);

    [[nodiscard]] std::size_t Count() const { return ends_.size(); }
    // The bytes of every line.
    [[nodiscard]] std::uint64_t Bytes() const { return total_; }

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
    std::deque<std::uint32_t> ends_;  // where each line ends, from its chunk's base; a deque grows without copies
    std::uint64_t total_ = 0;         // the bytes of every line, as one run
};

} // namespace subnetchat
