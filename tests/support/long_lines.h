#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace subnetchat::testing {

// part again and again, cut to so many bytes.
inline std::string Repeated(std::string_view part, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += part;
    text.resize(bytes);
    return text;
}

// Lines as a flood sender's: of one length, 64 of them in turn.
inline std::vector<std::string> Flood(int lines, int from = 0)
{
    std::vector<std::string> flood;
    for (int i = from; i < from + lines; ++i)
        flood.push_back("hostb : a line of the flood, number " + std::to_string(10 + i % 64));
    return flood;
}

} // namespace subnetchat::testing
