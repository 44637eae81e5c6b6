#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

// Lines of text, each stored once as its UTF-8 bytes in large shared blocks: a line
// costs its bytes and one offset, however many there are. Lines are only ever added.
class LineStore {
public:
    static constexpr std::size_t BlockBytes = std::size_t(1) << 20;

    void Append(std::string_view utf8);

    [[nodiscard]] std::size_t Count() const { return ends_.size(); }

    // The bytes of one line: a view into the store, or, for a line that runs on into
    // the next block, into joined, which it fills.
    [[nodiscard]] std::string_view Line(std::size_t row, std::string& joined) const;

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::uint64_t> ends_; // where each line ends in the blocks, as one run of bytes
};

} // namespace subnetchat
