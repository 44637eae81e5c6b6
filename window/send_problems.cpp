/*
 * Builds the messages for lines that cannot be sent, each by filling a translated text with
 * already formatted values.
 */
#include "window/send_problems.h"

#include "net/endpoint.h"
#include "window/texts.h"

#include <algorithm>

namespace subnetchat {

std::string SendFailedMessage(Language language, const std::string& reason)
{
    // An empty reason gets a translated one, so that {reason} is never left blank.
    const std::string why = reason.empty() ? Say(language, TextId::NoPeerReached) : reason;
    return Say(language, TextId::SendFailed, {{"reason", why}});
}

std::string TooLongMessage(Language language, std::size_t lineBytes)
{
    // The grouped numbers are temporaries seen through Fill's views; they last until the return
    // statement is done.
    return Say(language, TextId::TooLong,
               {{"bytes", GroupedDigits(lineBytes)}, {"limit", GroupedDigits(MaxDatagramBytes)}});
}

std::string NotConnectedMessage(Language language)
{
    return Say(language, TextId::NotConnected);
}

std::string NoIPv4AddressMessage(Language language)
{
    return Say(language, TextId::NoIPv4Address);
}

std::string TooLongToAddMessage(Language language, std::size_t lineBytes)
{
    return Say(language, TextId::TooLongToAdd,
               {{"bytes", GroupedDigits(lineBytes)}, {"limit", GroupedDigits(MaxDatagramBytes)}});
}

std::string LineNotSentMessage(Language language, const std::string& input, const std::string& reason)
{
    // The whole send failure becomes one value here. Braces the user typed in the line stay as
    // typed, since values are not searched for placeholders.
    return Say(language, TextId::LineNotSent, {{"line", input}, {"problem", SendFailedMessage(language, reason)}});
}

std::string GaveUpSendingMessage(Language language, std::size_t linesWaiting, int seconds)
{
    // Two counts need two plural choices, so the seconds are worded first and go in as a value. A
    // negative time is raised to 0 before the cast, which would otherwise turn -1 into a huge
    // number.
    const std::string wait = SayCount(language, TextId::Seconds, std::size_t(std::max(seconds, 0)));
    return SayCount(language, TextId::GaveUpSending, linesWaiting, {{"seconds", wait}});
}

std::string DisplayLostMessage(Language language, std::size_t linesWaiting, int seconds)
{
    const std::string wait = SayCount(language, TextId::Seconds, std::size_t(std::max(seconds, 0)));
    return SayCount(language, TextId::DisplayLostWhileSending, linesWaiting, {{"seconds", wait}});
}

} // namespace subnetchat
