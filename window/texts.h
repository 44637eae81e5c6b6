#pragma once

#include "window/language.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

// Every text the program writes itself, in English in texts.cpp and translated in
// po/<language>.po, where each is found by its name here (the msgctxt).
enum class TextId {
    SendFailed,
    NoPeerReached,
    TooLong,
    TooLongToAdd,
    NotConnected,
    NoIPv4Address,
    SendsTo,
    SendsToLinkLocal,
    SendsToNoHost,
    SendsNowhere,
    SendsNowhereWithoutIPv4,
    LineNotSent,
    GaveUpSending,
    Seconds,
    DisplayLostWhileSending,
    SendingAtSessionEnd,
    PortInUse,
    PermissionDenied,
    BindFailed,
    HowToAllowPortLinux,
    HowToAllowPortWindows,
    CannotStart,
    CapabilitiesUnreadable,
    CapabilitiesWithOtherThreads,
    CapabilitiesNotGivenUp,
    CapabilitiesStillHeld,
    NoDisplay,
    NewLines,
    InputBoxName,
    MessageListName,
    CopyRows,
    SelectAllRows,
    LinesRemoved,
    ProgramsOwnRow,
};
inline constexpr std::size_t TextCount = static_cast<std::size_t>(TextId::ProgramsOwnRow) + 1;

// A value for the placeholder {name} of a text. Values go in as they are: braces in
// them are not placeholders.
struct Fill {
    std::string_view name;
    std::string_view value;
};

// The text in the language, or in English when it has no usable translation there.
[[nodiscard]] std::string Say(Language language, TextId id, std::initializer_list<Fill> fills = {});
// A text that counts something, in the form the count takes; {count} is the count.
[[nodiscard]] std::string SayCount(Language language, TextId id, std::size_t count,
                                   std::initializer_list<Fill> fills = {});

[[nodiscard]] std::string_view English(TextId id);
[[nodiscard]] std::string_view EnglishPlural(TextId id); // empty for a text that counts nothing

// 65507 as "65,507": the figures in these texts are byte counts people compare.
[[nodiscard]] std::string GroupedDigits(std::size_t number);

// The placeholder names in a text, as often as they occur, sorted.
[[nodiscard]] std::vector<std::string_view> Placeholders(std::string_view text);

} // namespace subnetchat
