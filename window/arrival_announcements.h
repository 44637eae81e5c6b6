#pragma once

#include "window/language.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace subnetchat {

// What screen readers are told of the lines others write, as they are listed: a line
// that comes alone is read out; of a flood, at most one announcement every Gap says how
// many lines came meanwhile, so that a thousand lines do not queue a thousand utterances.
class ArrivalAnnouncements {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Gap{3000};

    // How many lines came is said in this language.
    explicit ArrivalAnnouncements(Language language = Language::English);

    // Someone else's line was listed at now: what to say at once, if anything.
    [[nodiscard]] std::optional<std::string> Listed(std::string_view line, Clock::time_point now);
    // When Due has something to say, while lines wait to be told of.
    [[nodiscard]] std::optional<Clock::time_point> NextDue() const;
    // What to say of the lines that waited, once NextDue has come.
    [[nodiscard]] std::optional<std::string> Due(Clock::time_point now);

private:
    Language language_;
    std::optional<Clock::time_point> lastSaid_;
    std::size_t waiting_ = 0;
    std::string firstWaiting_; // said as it is when no other came after it
};

// How an announcement of so many new lines reads.
[[nodiscard]] std::string NewLinesAnnouncement(Language language, std::size_t lines);

} // namespace subnetchat
