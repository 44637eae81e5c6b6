#pragma once

#include "window/line_store.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace subnetchat {

// A row of the program's own, where lines of one sender were removed: how many, from
// which address.
struct RemovedLines {
    std::uint32_t address; // host order
    std::size_t count;
};

// The message list's rows within a memory budget. Each row is a line as it came and the
// address it came from, or a row of the program's own saying how many lines of one
// sender were removed. Past the budget, the oldest lines of the sender whose lines hold
// the most bytes go first, so that a host flooding the list never pushes out another
// host's lines while its own remain; where the first of them was, a row says so.
class ListLines {
public:
    // What a row costs besides its bytes: its offset and sender.
    static constexpr std::uint64_t RowBytes = sizeof(std::uint32_t);

    // What removing leaves: a quarter of the budget free, so that removing is seldom.
    struct Trim {
        // Runs of rows removed, first and last as numbered before, in order.
        std::vector<std::pair<std::size_t, std::size_t>> removed;
        // Rows of the program's own, as numbered after: new, or counting more.
        std::vector<std::size_t> made;
        std::vector<std::size_t> grown;
    };

    explicit ListLines(std::uint64_t budgetBytes);

    // A new last row; true when the rows now hold more than the budget.
    [[nodiscard]] bool Append(std::string_view utf8, std::uint32_t sender);
    // Removes lines until the rows hold at most three quarters of the budget.
    [[nodiscard]] Trim TrimToBudget();

    [[nodiscard]] std::size_t Count() const { return text_.Count(); }
    // A line's bytes (see LineStore::Line); nothing for a row of the program's own.
    [[nodiscard]] std::string_view Line(std::size_t row, std::string& joined) const;
    // What a row of the program's own says; nothing for a line that came.
    [[nodiscard]] std::optional<RemovedLines> Removed(std::size_t row) const;

    [[nodiscard]] std::uint64_t Bytes() const { return bytes_; }
    [[nodiscard]] std::uint64_t BudgetBytes() const { return budget_; }

private:
    // A row's tag in the store: its sender's number, or this.
    static constexpr std::uint16_t OwnRow = LineStore::MaxTag;

    struct Sender {
        std::uint32_t address;
        std::uint64_t bytes = 0; // of its rows, as counted against the budget
    };
    struct Notice {
        std::size_t row;
        std::uint16_t sender;
        std::size_t count;
    };
    static constexpr std::uint64_t NoticeBytes = RowBytes + sizeof(Notice);

    [[nodiscard]] std::uint16_t SenderId(std::uint32_t address);
    [[nodiscard]] std::vector<std::uint64_t> BytesToRemove() const;

    std::uint64_t budget_;
    std::uint64_t bytes_ = 0;
    LineStore text_;
    std::vector<Sender> table_;
    std::unordered_map<std::uint32_t, std::uint16_t> ids_;
    std::vector<Notice> notices_; // by row
};

} // namespace subnetchat
