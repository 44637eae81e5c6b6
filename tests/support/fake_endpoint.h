#pragma once

#include "net/endpoint.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace subnetchat::testing {

// An endpoint that records what is sent and serves scripted arrivals.
class FakeEndpoint final : public DatagramEndpoint {
public:
    struct Sent {
        std::string host;
        std::int32_t port;
        std::string bytes;
    };

    BindResult Bind(std::uint16_t localPort) override
    {
        calls.push_back("Bind");
        boundPort = localPort;
        return bindResult;
    }
    std::string LocalIP() const override
    {
        calls.push_back("LocalIP");
        return localIP;
    }
    std::vector<std::string> LocalIPs() const override
    {
        ++localIPsReads;
        return localIPs;
    }
    std::string LocalHostName() const override { return hostName; }

    SendResult SendData(std::string_view bytes) override
    {
        ++attempts;
        if (decide) {
            SendResult result = decide(RemoteHost());
            if (result.status != SendStatus::Sent)
                return result;
        }
        sent.push_back({RemoteHost(), RemotePort(), std::string(bytes)});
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

    void Arrive(std::string bytes, std::string source)
    {
        waiting.push_back({std::move(bytes), std::move(source)});
        if (DataArrival)
            DataArrival();
    }

    // Decides the fate of each send, by destination, before it is recorded.
    std::function<SendResult(const std::string& host)> decide;
    BindResult bindResult;
    std::string localIP = "10.77.0.10";
    std::vector<std::string> localIPs{"10.77.0.10"};
    std::string hostName = "hosta";
    std::vector<Sent> sent;
    std::deque<Datagram> waiting;
    std::uint16_t boundPort = 0;
    int attempts = 0;
    mutable int localIPsReads = 0;
    mutable std::vector<std::string> calls;
};

} // namespace subnetchat::testing
