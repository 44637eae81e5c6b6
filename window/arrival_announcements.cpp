/*
 * Limits spoken arrivals by passing a line on at once when the last announcement is at least Gap
 * old, and otherwise counting it until Due reports the batch.
 */
#include "window/arrival_announcements.h"

#include "window/texts.h"

namespace subnetchat {

ArrivalAnnouncements::ArrivalAnnouncements(Language language)
    : language_(language)
{
}

std::optional<std::string> ArrivalAnnouncements::Listed(std::string_view line, Clock::time_point now)
{
    if (waiting_ == 0 && (!lastSaid_ || now - *lastSaid_ >= Gap)) {
        lastSaid_ = now;
        return std::string(line);
    }
    // Just the first waiting line is kept; later ones only raise the count.
    if (waiting_++ == 0)
        firstWaiting_.assign(line);
    return std::nullopt;
}

std::optional<ArrivalAnnouncements::Clock::time_point> ArrivalAnnouncements::NextDue() const
{
    if (waiting_ == 0)
        return std::nullopt;
    // Lines wait only after something was said, so lastSaid_ is set here.
    return *lastSaid_ + Gap;
}

std::optional<std::string> ArrivalAnnouncements::Due(Clock::time_point now)
{
    if (waiting_ == 0 || now < *lastSaid_ + Gap)
        return std::nullopt;
    std::string said = waiting_ == 1 ? std::move(firstWaiting_) : NewLinesAnnouncement(language_, waiting_);
    waiting_ = 0;
    firstWaiting_.clear();
    // The batch starts a new Gap.
    lastSaid_ = now;
    return said;
}

std::string NewLinesAnnouncement(Language language, std::size_t lines)
{
    return SayCount(language, TextId::NewLines, lines);
}

} // namespace subnetchat
