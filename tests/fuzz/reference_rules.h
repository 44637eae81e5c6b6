#pragma once

// The rules restated in the plainest way, independently of the code under test, so
// that the fuzzers compare two formulations instead of checking the code against itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat::fuzz {

// The code points of well-formed UTF-8 (shortest form, no surrogates, at most
// U+10FFFF), or nothing when the bytes are not.
inline std::optional<std::vector<char32_t>> Utf8CodePoints(std::string_view bytes)
{
    std::vector<char32_t> points;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = std::uint8_t(bytes[i]);
        int length = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (bytes.size() - i < std::size_t(length))
            return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const auto next = std::uint8_t(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < shortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return std::nullopt;
        points.push_back(point);
        i += std::size_t(length);
    }
    return points;
}

// Strict dotted decimal: exactly four fields of one to three digits, each at most 255.
inline std::optional<std::uint32_t> DottedQuad(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t p = 0; p <= text.size(); ++p) {
        if (p == text.size() || text[p] == '.') {
            fields.push_back(text.substr(start, p - start));
            start = p + 1;
        }
    }
    if (fields.size() != 4)
        return std::nullopt;
    std::uint32_t address = 0;
    for (const auto field : fields) {
        if (field.empty() || field.size() > 3)
            return std::nullopt;
        std::uint32_t value = 0;
        for (const char c : field) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + std::uint32_t(c - '0');
        }
        if (value > 255)
            return std::nullopt;
        address = address << 8 | value;
    }
    return address;
}

inline bool SameSlash24AsAny(std::uint32_t source, const std::vector<std::string>& own)
{
    for (const auto& address : own) {
        const auto mine = DottedQuad(address);
        if (mine && (*mine & 0xFFFFFF00u) == (source & 0xFFFFFF00u))
            return true;
    }
    return false;
}

} // namespace subnetchat::fuzz
