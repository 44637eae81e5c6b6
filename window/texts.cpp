/*
 * Holds the English texts and turns a TextId into a finished sentence. Say and SayCount get a
 * wording from Form, which prefers a translation and falls back to the English table, and pass it
 * to Filled, which puts the caller's values in. SayCount also picks the plural form and supplies
 * {count}. The table is indexed directly by TextId, so its order has to match the enum, which is
 * checked at compile time. Filled and Placeholders both rely on PlaceholderEnd, so they agree on
 * what counts as a placeholder.
 */
#include "window/texts.h"

#include "window/translations.h"

#include <algorithm>
#include <array>
#include <optional>

namespace subnetchat {

namespace {

// For a text that counts nothing, other stays empty, which EnglishPlural passes on to its callers.
struct EnglishText {
    TextId id;
    std::string_view one;
    std::string_view other = {}; // the plural, for a text that counts
};

// Placeholders: {name}, filled by the caller. A translation must keep every one of them.
constexpr std::array<EnglishText, TextCount> Texts{{
    {TextId::SendFailed, "The line was not sent: {reason}. Check that this computer is connected to the network, "
                         "then press Send again."},
    {TextId::NoPeerReached, "no peer could be reached"},
    {TextId::TooLong, "This line is too long to send: with the host name it holds {bytes} bytes, and one message "
                      "can carry at most {limit}. Shorten it, then press Send again."},
    {TextId::TooLongToAdd, "The text was not put in the box: the line would then hold {bytes} bytes with the host "
                           "name, and one message can carry at most {limit}. Nothing of it was added. Paste a "
                           "shorter text, or send the line in parts."},
    {TextId::NotConnected, "This computer is not connected to a network: check the cable or Wi-Fi. The line was "
                           "not sent; press Send again once the network is there."},
    {TextId::NoIPv4Address, "This computer is connected, but has no IPv4 address: the network gives it only IPv6, "
                            "or no DHCP server has answered yet. The line was not sent; press Send again once it "
                            "has one."},
    {TextId::SendsTo, "Sends to {first} to {last} ({interface})"},
    {TextId::SendsToLinkLocal,
     "Sends to {first} to {last} ({interface}). This computer gave itself an address (169.254...) because no DHCP "
     "server answered: only computers whose address begins with {network} get the lines."},
    {TextId::SendsToNoHost, "Sends to no host ({interface})"},
    {TextId::SendsNowhere, "Not connected to a network: a line stays in the box until Send is pressed again once "
                           "this computer is on one"},
    {TextId::SendsNowhereWithoutIPv4, "Connected, but without an IPv4 address: a line stays in the box until Send "
                                      "is pressed again once this computer has one"},
    {TextId::LineNotSent, "This line was not sent:\n\n{line}\n\n{problem}"},
    {TextId::GaveUpSending,
     "The window was closed while {count} line was still being sent; after {seconds} it ends anyway, and some "
     "hosts may not have got it.",
     "The window was closed while {count} lines were still being sent; after {seconds} it ends anyway, and some "
     "hosts may not have got them."},
    {TextId::Seconds, "{count} second", "{count} seconds"},
    {TextId::DisplayLostWhileSending,
     "The connection to the display broke while {count} line was still being sent; after {seconds} it ends anyway, "
     "and some hosts may not have got it.",
     "The connection to the display broke while {count} lines were still being sent; after {seconds} it ends "
     "anyway, and some hosts may not have got them."},
    {TextId::SendingAtSessionEnd, "Sending a line to the network"},
    {TextId::PortInUse, "subnetchat cannot start: UDP port 25 is already in use on this computer, by another copy "
                        "of subnetchat or by another program. Close that program, then start subnetchat again."},
    {TextId::PermissionDenied, "subnetchat cannot start: this user may not use UDP port 25. {advice}"},
    {TextId::BindFailed, "subnetchat cannot start: UDP port 25 could not be opened ({detail})."},
    {TextId::HowToAllowPortLinux, "Linux lets ordinary users bind only ports from 1024 up. To allow subnetchat to "
                                  "use port 25, run:\nsudo setcap cap_net_bind_service=+ep {program}\nthen start "
                                  "subnetchat again."},
    {TextId::HowToAllowPortWindows,
     "Windows needs no special privilege for port 25, so another program is most likely holding it (\"netstat -a "
     "-n -p UDP\" lists the ports in use), or Windows has reserved it (\"netsh interface ipv4 show "
     "excludedportrange protocol=udp\"). Free the port, then start subnetchat again."},
    {TextId::CannotStart, "subnetchat cannot start: {problem}"},
    {TextId::CapabilitiesUnreadable, "could not read its capabilities: {reason}"},
    {TextId::CapabilitiesWithOtherThreads, "capabilities can be given up only before other threads start"},
    {TextId::CapabilitiesNotGivenUp, "could not give up its capabilities: {reason}"},
    {TextId::CapabilitiesStillHeld, "still holds capabilities after giving them up"},
    {TextId::NoDisplay, "subnetchat cannot start: it needs a graphical desktop, and neither DISPLAY (an X display) "
                        "nor WAYLAND_DISPLAY (a Wayland compositor) is set. Start it from a desktop session, or set "
                        "one of them to the display to use."},
    {TextId::NewLines, "{count} new line", "{count} new lines"},
    {TextId::InputBoxName, "Message"},
    {TextId::MessageListName, "Messages"},
    {TextId::CopyRows, "&Copy"},
    {TextId::SelectAllRows, "Select &All"},
    {TextId::LinesRemoved,
     "{count} line from {address} was removed here: the list holds at most {megabytes} MB, and that host's lines "
     "took the most room.",
     "{count} lines from {address} were removed here, the oldest first: the list holds at most {megabytes} MB, and "
     "that host's lines took the most room."},
    {TextId::ProgramsOwnRow, "Written by subnetchat, not received"},
}};

constexpr bool InOrder()
{
    // An entry in the wrong place has an id unlike its index: TooLong, which is 2, placed at index
    // 1 returns false.
    for (std::size_t i = 0; i < Texts.size(); ++i) {
        if (static_cast<std::size_t>(Texts[i].id) != i)
            return false;
    }
    return true;
}
// A forgotten last entry is caught too: the array fills the gap with a zeroed id, which equals
// SendFailed and so fits only index 0. Too many entries do not compile at all.
static_assert(InOrder(), "one English text for each TextId, in its order");

const EnglishText& Of(TextId id)
{
    // No search and no range check: this relies on the order asserted above and on id being a real
    // enumerator.
    return Texts[static_cast<std::size_t>(id)];
}

// {name} is a placeholder when name is letters and underscores.
std::size_t PlaceholderEnd(std::string_view text, std::size_t open)
{
    // Only lowercase ASCII letters and underscores count. For "{name}" with open at 0, at stops at
    // 5 on the closing brace and 5 is returned.
    std::size_t at = open + 1;
    while (at < text.size() && ((text[at] >= 'a' && text[at] <= 'z') || text[at] == '_'))
        ++at;
    // The first test refuses "{}", the second a name that runs to the end of the text; "{a1}"
    // fails the third, as the scan stops at the digit.
    return at > open + 1 && at < text.size() && text[at] == '}' ? at : std::string_view::npos;
}

// One pass, so that a value holding "{name}" is never filled in turn.
std::string Filled(std::string_view text, std::initializer_list<Fill> fills, std::optional<std::string_view> count)
{
    // from marks the start of the text not yet copied. In "Sends to {first} to {last}", open is 9
    // and close 15, so "Sends to " and the value are appended and from becomes 16.
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = PlaceholderEnd(text, open);
        // Not a placeholder: the search resumes just after this brace, so in "{a{b}" the inner {b}
        // is still found. from does not move, so the skipped brace is copied with the next
        // stretch.
        if (close == std::string_view::npos)
            continue;
        const std::string_view name = text.substr(open + 1, close - open - 1);
        // The pointer refers to the count parameter or to an element of fills, both of which
        // outlive the loop.
        const std::string_view* value = name == "count" && count ? &*count : nullptr;
        // There is no break, so the last fill of a given name wins, and a fill named "count"
        // overrides the count itself.
        for (const Fill& fill : fills) {
            if (fill.name == name)
                value = &fill.value;
        }
        // A placeholder nobody gave a value for stays in the output with its braces.
        if (!value)
            continue;
        out.append(text.substr(from, open - from)).append(*value);
        from = close + 1;
        // Continues the search after the placeholder in text, never in out, so inserted values are
        // not scanned.
        open = close;
    }
    // Copies what follows the last filled placeholder, or the entire text when none was filled.
    return out.append(text.substr(from));
}

std::string_view Form(Language language, TextId id, std::size_t form, std::size_t englishForm)
{
    // An empty result means there is no translation to use. Otherwise form must be below the
    // number of forms returned, as the index is not checked.
    const auto translated = TranslatedForms(language, id);
    if (!translated.empty())
        return translated[form];
    // English has its own index because another language may number its plurals differently: a
    // third form, 2, would have no meaning of its own here. Any nonzero value selects the plural,
    // which is empty for a text that counts nothing.
    return englishForm == 0 ? Of(id).one : Of(id).other;
}

} // namespace

std::string Say(Language language, TextId id, std::initializer_list<Fill> fills)
{
    // Form 0 is the first form in either source. With no count given, a {count} in the text stays
    // as it is unless a fill has that name.
    return Filled(Form(language, id, 0, 0), fills, std::nullopt);
}

std::string SayCount(Language language, TextId id, std::size_t count, std::initializer_list<Fill> fills)
{
    // Kept in a variable because Filled receives only a view of the digits.
    const std::string digits = GroupedDigits(count);
    // Both plural indices are computed up front, since only Form finds out whether the translation
    // or the English text is used.
    return Filled(Form(language, id, PluralForm(language, count), PluralForm(Language::English, count)), fills,
                  digits);
}

std::string_view English(TextId id)
{
    // The view points into a string literal, so it stays valid for the whole run.
    return Of(id).one;
}

std::string_view EnglishPlural(TextId id)
{
    return Of(id).other;
}

std::vector<std::string_view> Placeholders(std::string_view text)
{
    // The names are views into text, so the caller has to keep text alive while using them.
    std::vector<std::string_view> names;
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = PlaceholderEnd(text, open);
        if (close != std::string_view::npos)
            names.push_back(text.substr(open + 1, close - open - 1));
    }
    // Sorted without removing duplicates, so two texts can be compared whatever order their
    // placeholders come in, and one used twice still differs from one used once.
    std::ranges::sort(names);
    return names;
}

std::string GroupedDigits(std::size_t number)
{
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        // A comma goes in where the digits left are a multiple of three: 1234567 has seven, so
        // commas come before indices 1 and 4, giving "1,234,567". The at > 0 test stops 123456
        // from starting with a comma.
        if (at > 0 && (digits.size() - at) % 3 == 0)
            grouped += ',';
        grouped += digits[at];
    }
    return grouped;
}

} // namespace subnetchat
