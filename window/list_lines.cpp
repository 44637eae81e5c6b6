#include "window/list_lines.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace subnetchat {

ListLines::ListLines(std::uint64_t budgetBytes)
    : budget_(budgetBytes)
{
}

std::uint16_t ListLines::SenderId(std::uint32_t address)
{
    if (const auto found = ids_.find(address); found != ids_.end())
        return found->second;
    // More senders than ids only on a computer in more than sixteen whole /24 networks:
    // the last id is shared then.
    if (table_.size() == OwnRow)
        return std::uint16_t(OwnRow - 1);
    const auto id = std::uint16_t(table_.size());
    table_.push_back({address});
    ids_.emplace(address, id);
    return id;
}

bool ListLines::Append(std::string_view utf8, std::uint32_t sender)
{
    const std::uint16_t id = SenderId(sender);
    text_.Append(utf8.substr(0, LineStore::MaxLineBytes), id); // a datagram is far shorter
    const std::uint64_t cost = std::min(utf8.size(), LineStore::MaxLineBytes) + RowBytes;
    table_[id].bytes += cost;
    bytes_ += cost;
    return bytes_ > budget_;
}

std::string_view ListLines::Line(std::size_t row, std::string& joined) const
{
    return text_.Line(row, joined);
}

std::optional<RemovedLines> ListLines::Removed(std::size_t row) const
{
    if (row >= text_.Count() || text_.Tag(row) != OwnRow)
        return std::nullopt;
    const auto found = std::lower_bound(notices_.begin(), notices_.end(), row,
                                        [](const Notice& notice, std::size_t r) { return notice.row < r; });
    if (found == notices_.end() || found->row != row)
        return std::nullopt;
    return RemovedLines{table_[found->sender].address, found->count};
}

std::vector<std::uint64_t> ListLines::BytesToRemove() const
{
    // Every sender above a level is cut down to it, the level as high as the target lets
    // it be: the heaviest lose lines first, and no one loses any while a heavier sender
    // holds more.
    const std::uint64_t target = budget_ - budget_ / 4;
    std::uint64_t senderBytes = 0;
    std::vector<std::uint64_t> sorted;
    sorted.reserve(table_.size());
    for (const Sender& sender : table_) {
        senderBytes += sender.bytes;
        sorted.push_back(sender.bytes);
    }
    // The rows of the program's own, and room for one more a sender.
    const std::uint64_t own = bytes_ - senderBytes + NoticeBytes * table_.size();
    const std::uint64_t allowed = target > own ? target - own : 0;
    std::vector<std::uint64_t> remove(table_.size(), 0);
    if (senderBytes <= allowed)
        return remove;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    std::uint64_t level = 0;
    std::uint64_t below = senderBytes; // of the senders not cut
    for (std::size_t cut = 1; cut <= sorted.size(); ++cut) {
        below -= sorted[cut - 1];
        const std::uint64_t next = cut < sorted.size() ? sorted[cut] : 0;
        if (allowed >= below && (allowed - below) / cut >= next) {
            level = (allowed - below) / cut;
            break;
        }
    }
    for (std::size_t id = 0; id < table_.size(); ++id)
        remove[id] = table_[id].bytes > level ? table_[id].bytes - level : 0;
    return remove;
}

ListLines::Trim ListLines::TrimToBudget()
{
    Trim trim;
    std::vector<std::uint64_t> remove = BytesToRemove();
    constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> noticeOf(table_.size(), None); // into notices
    std::vector<Notice> notices;
    std::vector<bool> grown;
    notices.reserve(notices_.size());
    std::size_t nextNotice = 0;
    std::size_t kept = 0;
    text_.Rewrite([&](std::size_t row, std::size_t size) {
        const std::uint16_t id = text_.Tag(row);
        if (id == OwnRow) {
            Notice notice = notices_[nextNotice++];
            notice.row = kept;
            if (notice.sender < noticeOf.size())
                noticeOf[notice.sender] = notices.size();
            notices.push_back(notice);
            grown.push_back(false);
            ++kept;
            return LineStore::Fate::Keep;
        }
        if (remove[id] == 0) {
            ++kept;
            return LineStore::Fate::Keep;
        }
        const std::uint64_t cost = size + RowBytes;
        remove[id] -= std::min(remove[id], cost);
        table_[id].bytes -= cost;
        bytes_ -= cost;
        if (const std::size_t at = noticeOf[id]; at != None) {
            ++notices[at].count;
            grown[at] = true;
            if (!trim.removed.empty() && trim.removed.back().second + 1 == row)
                trim.removed.back().second = row;
            else
                trim.removed.emplace_back(row, row);
            return LineStore::Fate::Drop;
        }
        // The first line of this sender to go: here its removal is told.
        noticeOf[id] = notices.size();
        notices.push_back({kept, id, 1});
        grown.push_back(false);
        trim.made.push_back(kept);
        bytes_ += NoticeBytes;
        ++kept;
        return LineStore::Fate::Empty;
    });
    for (const std::size_t row : trim.made)
        text_.SetTag(row, OwnRow);
    notices_ = std::move(notices);
    for (std::size_t at = 0; at < notices_.size(); ++at) {
        if (grown[at] && std::find(trim.made.begin(), trim.made.end(), notices_[at].row) == trim.made.end())
            trim.grown.push_back(notices_[at].row);
    }
    return trim;
}

} // namespace subnetchat
