#include "window/send_problems.h"

#include "net/endpoint.h"

namespace subnetchat {

std::string SendFailedMessage(const std::string& reason)
{
    return "The line was not sent: " + (reason.empty() ? std::string("no peer could be reached") : reason)
        + ". Check that this computer is connected to the network, then press Send again.";
}

std::string TooLongMessage(std::size_t lineBytes)
{
    return "This line is too long to send: with the host name it holds " + GroupedDigits(lineBytes)
        + " bytes, and one message can carry at most " + GroupedDigits(MaxDatagramBytes)
        + ". Shorten it, then press Send again.";
}

std::string TooLongToAddMessage(std::size_t lineBytes)
{
    return "The text was not put in the box: the line would then hold " + GroupedDigits(lineBytes)
        + " bytes with the host name, and one message can carry at most " + GroupedDigits(MaxDatagramBytes)
        + ". Nothing of it was added. Paste a shorter text, or send the line in parts.";
}

std::string LineNotSentMessage(const std::string& input, const std::string& reason)
{
    return "This line was not sent:\n\n" + input + "\n\n" + SendFailedMessage(reason);
}

std::string GaveUpSendingMessage(std::size_t linesWaiting, int seconds)
{
    return "The window was closed while " + GroupedDigits(linesWaiting)
        + (linesWaiting == 1 ? " line was" : " lines were") + " still being sent; after " + std::to_string(seconds)
        + " seconds it ends anyway, and some hosts may not have got "
        + (linesWaiting == 1 ? "it." : "them.");
}

std::string GroupedDigits(std::size_t number)
{
    std::string digits = std::to_string(number);
    for (auto at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

} // namespace subnetchat
