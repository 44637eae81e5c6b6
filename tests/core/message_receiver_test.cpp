#include "net/message_receiver.h"

#include "tests/support/fake_endpoint.h"

#include <gtest/gtest.h>

namespace subnetchat {
namespace {

using testing::FakeEndpoint;

class MessageReceiverTest : public ::testing::Test {
protected:
    MessageReceiverTest() { receiveEndpoint.DataArrival = [this] { receiver.OnDataArrival(); }; }

    FakeEndpoint receiveEndpoint;
    std::vector<std::string> items;
    MessageReceiver receiver{receiveEndpoint, receiveEndpoint, [this](const std::string& text, std::uint32_t) { items.push_back(text); }};
};

TEST_F(MessageReceiverTest, listsEachDatagramAsItCameInOrderOfArrival)
{
    receiveEndpoint.Arrive("", "10.77.0.20");
    receiveEndpoint.Arrive("hostb : one", "10.77.0.20");
    receiveEndpoint.Arrive("hostc : two", "10.77.0.30");
    receiveEndpoint.Arrive("not a chat line at all", "10.77.0.40");
    EXPECT_EQ(items, (std::vector<std::string>{"", "hostb : one", "hostc : two", "not a chat line at all"}));
}

TEST_F(MessageReceiverTest, dropsWhatComesFromOutsideTheOwnNetworks)
{
    receiveEndpoint.Arrive("from afar", "10.99.0.5");
    receiveEndpoint.Arrive("from a peer", "10.77.0.5");
    EXPECT_EQ(items, std::vector<std::string>{"from a peer"});
}

TEST_F(MessageReceiverTest, looksAgainAtTheOwnAddressesWhenTheyMayHaveChanged)
{
    receiveEndpoint.interfaces = {testing::Lan({"10.88.0.2"})}; // the host moved to another network
    receiveEndpoint.Arrive("new network", "10.88.0.9");
    EXPECT_EQ(items, std::vector<std::string>{"new network"});
}

TEST_F(MessageReceiverTest, readsInBoundedBatchesAndLeavesTheRestForTheNextNotification)
{
    receiveEndpoint.DataArrival = nullptr; // queue them all first
    for (std::size_t i = 0; i < MessageReceiver::BatchSize + 10; ++i)
        receiveEndpoint.Arrive(std::to_string(i), "10.77.0.20");
    receiver.OnDataArrival();
    EXPECT_EQ(items.size(), MessageReceiver::BatchSize);
    receiver.OnDataArrival();
    ASSERT_EQ(items.size(), MessageReceiver::BatchSize + 10);
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i], std::to_string(i));
}

TEST_F(MessageReceiverTest, readsTheOwnAddressesAtTheFirstArrivalNotBefore)
{
    EXPECT_EQ(receiveEndpoint.interfacesReads, 0);
    receiveEndpoint.Arrive("first", "10.77.0.20");
    receiveEndpoint.Arrive("second", "10.77.0.20");
    EXPECT_EQ(receiveEndpoint.interfacesReads, 1);
    EXPECT_EQ(items, (std::vector<std::string>{"first", "second"}));
}

TEST_F(MessageReceiverTest, aFloodFromOutsideCostsOneAddressLookupPerBatch)
{
    receiveEndpoint.DataArrival = nullptr;
    const int before = receiveEndpoint.interfacesReads;
    for (int i = 0; i < 100; ++i)
        receiveEndpoint.Arrive("noise", "192.0.2.1");
    receiver.OnDataArrival();
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(receiveEndpoint.interfacesReads - before, 1);
}

} // namespace
} // namespace subnetchat
