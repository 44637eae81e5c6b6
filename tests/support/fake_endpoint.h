#pragma once

#include "net/address_text.h"
#include "net/endpoint.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat::testing {

// An Ethernet interface with a carrier and those of these addresses that are one, the
// first primary.
inline NetworkInterface Lan(const std::vector<std::string>& addresses, std::string name = "eth0",
                            int prefixLength = 24)
{
    NetworkInterface lan{std::move(name), 2, true, true, true, InterfaceKind::Physical, {}, std::nullopt};
    for (const auto& text : addresses) {
        if (const auto address = ParseIPv4(text))
            lan.addresses.push_back({*address, prefixLength, !lan.addresses.empty()});
    }
    return lan;
}

// An endpoint that records what is sent and serves scripted arrivals.
class FakeEndpoint final : public DatagramEndpoint {
public:
    struct Sent {
        std::string host; // dotted decimal
        std::int32_t port;
        std::string bytes;
    };

    BindResult Bind(std::uint16_t localPort) override
    {
        calls.push_back("Bind");
        boundPort = localPort;
        return bindResult;
    }
    const std::vector<NetworkInterface>& Interfaces() const override
    {
        calls.push_back("Interfaces");
        ++interfacesReads;
        return interfaces;
    }
    void SendThrough(unsigned interfaceIndex) override { sendThrough.push_back(interfaceIndex); }

    // The system tells of a change: the interfaces are these now.
    void ChangeInterfaces(std::vector<NetworkInterface> now)
    {
        interfaces = std::move(now);
        if (InterfacesChanged)
            InterfacesChanged();
    }
    std::string LocalHostName() const override
    {
        ++hostNameReads;
        return hostName;
    }

    SendResult SendTo(const Destination& to, std::string_view bytes) override
    {
        ++attempts;
        const std::string host = FormatIPv4(to.address);
        if (decide) {
            SendResult result = decide(host);
            if (result.status != SendStatus::Sent)
                return result;
        }
        sent.push_back({host, to.port, std::string(bytes)});
        return {};
    }

    std::optional<Datagram> GetData() override
    {
        if (waiting.empty())
            return std::nullopt;
        Datagram next = std::move(waiting.front());
        waiting.pop_front();
        return next;
    }

    void WaitForRoom(std::chrono::milliseconds longest) override
    {
        waits.push_back(longest);
        if (waited)
            waited(longest);
    }

    void Arrive(std::string bytes, std::string_view source)
    {
        // Queued before the event is raised, so a handler that calls GetData at once finds it. A
        // source that is not an address becomes 0.
        waiting.push_back({std::move(bytes), ParseIPv4(source).value_or(0)});
        if (DataArrival)
            DataArrival();
    }

    // Decides the fate of each send, by destination, before it is recorded.
    std::function<SendResult(const std::string& host)> decide;
    // What a wait for room in the socket does, such as make room or let time pass.
    std::function<void(std::chrono::milliseconds longest)> waited;
    std::vector<std::chrono::milliseconds> waits;
    BindResult bindResult;
    std::vector<NetworkInterface> interfaces{Lan({"10.77.0.10"})};
    std::string hostName = "hosta";
    std::vector<Sent> sent;
    std::vector<unsigned> sendThrough; // each interface the sends were bound to, in order
    std::deque<Datagram> waiting;
    std::uint16_t boundPort = 0;
    int attempts = 0;
    mutable int interfacesReads = 0;
    mutable int hostNameReads = 0;
    mutable std::vector<std::string> calls;
};

} // namespace subnetchat::testing
