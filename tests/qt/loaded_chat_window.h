#pragma once

#include "tests/support/fake_endpoint.h"
#include "window/qt/chat_window.h"

#include <memory>

namespace subnetchat::testing {

// A chat window on two fake endpoints, loaded but not shown; receiveEndpoint is set to
// the one datagrams arrive on. Null when loading fails.
inline std::unique_ptr<linux_qt::ChatWindow> LoadedChatWindow(FakeEndpoint*& receiveEndpoint)
{
    auto receiver = std::make_unique<FakeEndpoint>();
    receiveEndpoint = receiver.get();
    auto window = std::make_unique<linux_qt::ChatWindow>(std::make_unique<FakeEndpoint>(), std::move(receiver));
    if (window->Load())
        return nullptr;
    return window;
}

} // namespace subnetchat::testing
