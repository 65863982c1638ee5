// The connection under a duel, two ends in one process on this machine's loopback: a packet
// sent into a cut link is tried again often enough that it arrives soon after the link is back
// (ENet alone waits twice as long at every try, so after a cut of seconds its next try may come
// seconds after the link is back); damaged datagrams are refused by the checksum and sent again,
// never delivered; a side that sends without checksums is heard as such and never connected.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "free_port.h"
#include "host/net/transport.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A host and a side that joins it, connected.
struct Pair {
    net::Transport host;
    net::Transport join;

    bool Connect(bool bJoinChecksum = true) {
        std::string error;
        const uint16_t nPort = FreePort();
        join.SetChecksum(bJoinChecksum);
        if (!host.Listen(nPort, &error) || !join.Connect("127.0.0.1", nPort, &error))
            return false;
        std::vector<uint8_t> bytes;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while ((!host.Connected() || !join.Connected()) && !host.HeardSideWithoutChecksum() &&
               Clock::now() < deadline) {
            host.Service(5, &bytes);
            join.Service(5, &bytes);
        }
        return host.Connected() && join.Connected();
    }
};

TEST(NetTransportTest, APacketSentIntoACutIsTriedAgainOftenAndArrivesSoonAfter) {
    Pair p;
    ASSERT_TRUE(p.Connect());
    // Everything that comes to the host is lost for 3 s: the joining side's packet goes unanswered.
    p.host.SetDropPercent(100);
    const auto cut = Clock::now();
    ASSERT_TRUE(p.join.Send({7, 7, 7}));
    p.join.Flush();
    std::vector<uint8_t> bytes;
    long long nDropped = p.host.Dropped();
    double dLastTry = 0;
    double dLongestGap = 0;  // between two tries, in the cut's last two seconds
    while (SecondsSince(cut) < 3.0) {
        ASSERT_NE(p.join.Service(5, &bytes), net::Transport::EV_CLOSED);
        ASSERT_NE(p.host.Service(5, &bytes), net::Transport::EV_MESSAGE);
        const double dNow = SecondsSince(cut);
        if (p.host.Dropped() != nDropped) {
            nDropped = p.host.Dropped();
            if (dLastTry >= 1.0 && dNow - dLastTry > dLongestGap)
                dLongestGap = dNow - dLastTry;
            dLastTry = dNow;
        }
    }
    // Tried again about every quarter second, to the end of the cut (a try that doubled its
    // wait each time would have waited more than a second by then).
    EXPECT_GT(dLastTry, 2.0);
    EXPECT_LT(dLongestGap, 0.9);
    p.host.SetDropPercent(0);
    const auto back = Clock::now();
    bool bArrived = false;
    while (!bArrived && SecondsSince(back) < 5.0) {
        p.join.Service(5, &bytes);
        bArrived = p.host.Service(5, &bytes) == net::Transport::EV_MESSAGE;
    }
    ASSERT_TRUE(bArrived);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_LT(SecondsSince(back), 1.0);
    // The joining side heard the host all along the way back, and counts it.
    EXPECT_GE(p.join.LastArrivalMs(), 0);
}

TEST(NetTransportTest, DamagedDatagramsAreNeverDelivered) {
    Pair p;
    ASSERT_TRUE(p.Connect());
    // One datagram in five that reaches either side has a bit flipped on the way.
    p.host.SetFlipPercent(20);
    p.join.SetFlipPercent(20);
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::vector<uint8_t>> got;
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> m(1 + i * 7 % 900);
        for (size_t k = 0; k < m.size(); ++k)
            m[k] = static_cast<uint8_t>(i * 31 + k);
        ASSERT_TRUE(p.join.Send(m));
        sent.push_back(m);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (got.size() < sent.size() && Clock::now() < deadline) {
        p.join.Service(2, &bytes);
        for (int i = 0; i < 16; ++i) {
            if (p.host.Service(i == 0 ? 2 : 0, &bytes) == net::Transport::EV_MESSAGE)
                got.push_back(bytes);
        }
    }
    EXPECT_GT(p.host.Flipped() + p.join.Flipped(), 10);
    // All of them, each as it was sent, in order.
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_TRUE(got[i] == sent[i]) << "message " << i << " came damaged";
}

TEST(NetTransportTest, ASideWithoutChecksumsIsHeardAndNeverConnected) {
    Pair p;
    EXPECT_FALSE(p.Connect(false));
    EXPECT_TRUE(p.host.HeardSideWithoutChecksum());
    EXPECT_FALSE(p.host.Connected());
}

}  // namespace
