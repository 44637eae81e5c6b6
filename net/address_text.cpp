/*
 * Converts IPv4 addresses between dotted text and a 32-bit number that holds the first field in
 * its top byte.
 */
#include "net/address_text.h"

namespace subnetchat {

std::optional<std::uint32_t> ParseIPv4(std::string_view text)
{
    std::uint32_t address = 0;
    std::size_t p = 0;
    for (int field = 0; field < 4; ++field) {
        if (field > 0) {
            if (p == text.size() || text[p] != '.')
                return std::nullopt;
            ++p;
        }
        unsigned value = 0;
        int digits = 0;
        // Stops after a fourth digit, so value cannot overflow on long input; "1234" is then
        // refused below for having more than 3 digits.
        while (p < text.size() && text[p] >= '0' && text[p] <= '9' && digits < 4) {
            value = value * 10 + unsigned(text[p++] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        address = (address << 8) | value;
    }
    if (p != text.size())
        return std::nullopt;
    return address;
}

std::string FormatIPv4(std::uint32_t address)
{
    // Digit by digit: every datagram's source goes through here.
    char text[16];
    char* at = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned field = (address >> shift) & 0xffu;
        if (field >= 100) {
            *at++ = char('0' + field / 100);
            // For 205 the remainder is 5, and its tens digit is written even though it is 0.
            field %= 100;
            *at++ = char('0' + field / 10);
            field %= 10;
        } else if (field >= 10) {
            *at++ = char('0' + field / 10);
            field %= 10;
        }
        *at++ = char('0' + field);
        if (shift > 0)
            *at++ = '.';
    }
    return std::string(text, at);
}

} // namespace subnetchat
