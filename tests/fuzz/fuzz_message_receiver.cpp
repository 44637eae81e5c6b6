// From datagram bytes to list items: the receiver with a fake endpoint, no socket.
//
// Input layout, so that hand-written seeds stay readable:
//   byte 0   setting: bits 0-1 pick this host's addresses (OwnAddressSets), bit 2 moves
//            the host to the next set once the first batch is read, bit 3 queues every
//            datagram before the first notification instead of notifying each one.
//   records, each:
//     control  bits 0-1 the source: 0 10.77.0.<byte>, 1 192.168.<byte>.<byte>,
//              2 four bytes as an address, 3 a text of <byte> bytes read as dotted
//              decimal (0.0.0.0 when it is not);
//              bit 7: the datagram is the next <byte> bytes and another record follows,
//              otherwise it is all the rest of the input.
//     source bytes, then the datagram.

#include "net/address_text.h"
#include "net/message_receiver.h"
#include "net/text_decoding.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference_rules.h"
#include "tests/support/fake_endpoint.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace subnetchat;
using namespace subnetchat::fuzz;

const std::array<std::vector<std::string>, 4> OwnAddressSets = {{
    {"10.77.0.10"},
    {"10.77.0.10", "192.168.5.3"},
    {},
    {"not an address", "192.168.005.003"},
}};

class Reader {
public:
    explicit Reader(std::string_view input) : rest_(input) {}

    [[nodiscard]] bool Empty() const { return rest_.empty(); }
    std::uint8_t Byte()
    {
        if (rest_.empty())
            return 0;
        const auto b = std::uint8_t(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    std::string_view Bytes(std::size_t count)
    {
        const std::string_view taken = rest_.substr(0, count);
        rest_.remove_prefix(taken.size());
        return taken;
    }
    std::string_view All() { return Bytes(rest_.size()); }

private:
    std::string_view rest_;
};

std::uint32_t Source(Reader& in, std::uint8_t control)
{
    switch (control & 3) {
    case 0:
        return 0x0A4D0000u | in.Byte();
    case 1: {
        const std::uint32_t third = in.Byte();
        return 0xC0A80000u | third << 8 | in.Byte();
    }
    case 2: {
        std::uint32_t address = 0;
        for (int k = 0; k < 4; ++k)
            address = address << 8 | in.Byte();
        return address;
    }
    default:
        return DottedQuad(in.Bytes(in.Byte())).value_or(0);
    }
}

// Windows-1256 read backwards: the code point each single byte decodes to, and back.
std::map<char32_t, std::uint8_t> ByteOfCodePoint()
{
    std::map<char32_t, std::uint8_t> table;
    for (int b = 0; b < 256; ++b) {
        const auto points = Utf8CodePoints(DecodeDatagram(std::string(1, char(b))));
        FUZZ_CHECK(points && points->size() == 1);
        FUZZ_CHECK(b >= 0x80 || (*points)[0] == char32_t(b));
        FUZZ_CHECK(table.emplace((*points)[0], std::uint8_t(b)).second); // no two bytes alike
    }
    return table;
}

// The item tells exactly which bytes arrived.
void CheckItem(std::string_view bytes, const std::string& item)
{
    static const std::map<char32_t, std::uint8_t> byteOf = ByteOfCodePoint();
    const auto points = Utf8CodePoints(bytes);
    FUZZ_CHECK(IsValidUtf8(bytes) == points.has_value());
    FUZZ_CHECK(IsValidUtf8(item));
    if (points) {
        FUZZ_CHECK(item == bytes);
        return;
    }
    const auto itemPoints = Utf8CodePoints(item);
    FUZZ_CHECK(itemPoints);
    FUZZ_CHECK(itemPoints->size() == bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto found = byteOf.find((*itemPoints)[i]);
        FUZZ_CHECK(found != byteOf.end());
        FUZZ_CHECK(found->second == std::uint8_t(bytes[i]));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::uint8_t setting = in.Byte();
    const auto& before = OwnAddressSets[setting & 3];
    const auto& after = (setting & 4) ? OwnAddressSets[(setting + 1) & 3] : before;
    const bool queued = (setting & 8) != 0;

    std::vector<Datagram> arrivals;
    while (!in.Empty()) {
        const std::uint8_t control = in.Byte();
        const std::uint32_t source = Source(in, control);
        const std::string_view bytes = (control & 0x80) ? in.Bytes(in.Byte()) : in.All();
        arrivals.push_back({std::string(bytes), source});
    }

    testing::FakeEndpoint receiveEndpoint;
    receiveEndpoint.interfaces = {testing::Lan(before)};
    std::vector<std::string> items;
    MessageReceiver receiver(receiveEndpoint, receiveEndpoint, [&items](const std::string& text, std::uint32_t) { items.push_back(text); });
    receiveEndpoint.DataArrival = [&receiver] { receiver.OnDataArrival(); };

    // What should be listed: nothing is known before the first arrival, and the addresses
    // are looked at again at most once a batch, as they are at that moment.
    std::vector<const Datagram*> expected;
    const std::vector<std::string> none;
    const std::vector<std::string>* known = &none;
    std::size_t batches = 0;
    auto batch = [&](std::size_t first, std::size_t count) {
        const auto& current = batches == 0 ? before : after;
        ++batches;
        bool refreshed = false;
        for (std::size_t i = first; i < first + count; ++i) {
            bool listed = SameSlash24AsAny(arrivals[i].source, *known);
            if (!listed && !refreshed) {
                refreshed = true;
                known = &current;
                listed = SameSlash24AsAny(arrivals[i].source, *known);
            }
            if (listed)
                expected.push_back(&arrivals[i]);
        }
        receiveEndpoint.interfaces = {testing::Lan(after)};
    };

    if (queued) {
        for (const auto& datagram : arrivals)
            receiveEndpoint.waiting.push_back(datagram);
        std::size_t done = 0;
        while (done < arrivals.size()) {
            const std::size_t count = std::min(MessageReceiver::BatchSize, arrivals.size() - done);
            receiver.OnDataArrival();
            FUZZ_CHECK(receiveEndpoint.waiting.size() == arrivals.size() - done - count); // bounded batches
            batch(done, count);
            done += count;
        }
    } else {
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            receiveEndpoint.waiting.push_back(arrivals[i]);
            if (receiveEndpoint.DataArrival)
                receiveEndpoint.DataArrival();
            FUZZ_CHECK(receiveEndpoint.waiting.empty());
            batch(i, 1);
        }
    }

    FUZZ_CHECK(items.size() == expected.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        CheckItem(expected[i]->bytes, items[i]);
    FUZZ_CHECK(std::size_t(receiveEndpoint.interfacesReads) <= batches);
    return 0;
}
