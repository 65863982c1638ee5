// The relay's connections by the ids the event loop gives them: socket descriptors, which the
// system hands out again as soon as one is closed. A reused descriptor is a new connection,
// never the old one's room or its other side; an id given twice while the first is open gets
// one of the relay's own; an id too large for the relay's index is found all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/net/relay_protocol.h"
#include "host/net/websocket.h"
#include "server/relay.h"

namespace {

const uint8_t kMask[4] = {9, 8, 7, 6};

// Drives the relay as the loop does, without sockets.
struct Fixture {
    std::vector<std::string> log;
    uint64_t nDraws = 0;
    server::Relay relay{server::Options(), [this](const std::string& l) { log.push_back(l); },
                        [this] { return 0x123456789aull + 977 * nDraws++; }, 0};
    std::vector<ws::FrameDecoder> decoders;

    // Upgraded to the duel's WebSocket: what was queued for it so far is taken.
    void Upgrade(server::ConnId id) {
        relay.Read(
            id,
            ws::UpgradeRequest("x", relay::kPath, "dGhlIHNhbXBsZSBub25jZQ==", relay::kSubprotocol),
            0);
        ASSERT_EQ(relay.Pending(id).rfind("HTTP/1.1 101", 0), 0u) << relay.Pending(id);
        relay.Sent(id, relay.Pending(id).find("\r\n\r\n") + 4, 0);
    }
    void Send(server::ConnId id, ws::Opcode op, const std::string& payload) {
        std::string frame;
        ws::AppendFrame(frame, op, payload, kMask);
        relay.Read(id, frame, 0);
    }
    // The messages queued for ID, taken as sent.
    std::vector<std::string> Take(server::ConnId id) {
        ws::FrameDecoder decoder(ws::FrameDecoder::Side::kClient, 1 << 20);
        decoder.Feed(relay.Pending(id));
        relay.Sent(id, relay.Pending(id).size(), 0);
        std::vector<std::string> out;
        ws::Message m;
        while (decoder.Next(m) == ws::FrameDecoder::Result::kMessage)
            out.push_back((m.op == ws::OP_BINARY ? "bin "
                           : m.op == ws::OP_TEXT ? "text "
                                                 : "ctl ") +
                          m.payload);
        return out;
    }
    // A duel made by MAKER and joined by JOINER.
    void Pair(server::ConnId maker, server::ConnId joiner) {
        Upgrade(maker);
        Send(maker, ws::OP_TEXT, "make");
        const std::vector<std::string> code = Take(maker);
        ASSERT_EQ(code.size(), 1u);
        ASSERT_EQ(code[0].rfind("text code ", 0), 0u) << code[0];
        Upgrade(joiner);
        Send(joiner, ws::OP_TEXT, "join " + code[0].substr(10));
        EXPECT_EQ(Take(maker), std::vector<std::string>{"text paired"});
        EXPECT_EQ(Take(joiner), std::vector<std::string>{"text paired"});
    }
};

TEST(ServerIds, AReusedDescriptorIsANewConnectionAndTheOldDuelIsNotItsOwn) {
    Fixture f;
    const server::ConnId kLarge = (server::ConnId(1) << 20) + 5;  // past the index
    for (server::ConnId id : {server::ConnId(5), server::ConnId(6), kLarge})
        ASSERT_EQ(f.relay.Open("192.0.2.1", 0, id), id);
    f.Pair(5, 6);
    f.Send(5, ws::OP_BINARY, "one");
    f.Send(6, ws::OP_BINARY, "two");
    EXPECT_EQ(f.Take(6), std::vector<std::string>{"bin one"});
    EXPECT_EQ(f.Take(5), std::vector<std::string>{"bin two"});

    // An id given again while it is open gets one of the relay's own; both are answered.
    const server::ConnId other = f.relay.Open("192.0.2.1", 0, 5);
    EXPECT_NE(other, 5u);
    f.Send(5, ws::OP_BINARY, "three");
    EXPECT_EQ(f.Take(6), std::vector<std::string>{"bin three"});
    f.relay.Read(other, "GET /status HTTP/1.1\r\nHost: x\r\n\r\n", 0);
    EXPECT_EQ(f.relay.Pending(other).rfind("HTTP/1.1 200", 0), 0u);

    // Descriptor 5 closes: its other side is told; the same number comes back as a stranger
    // who knows no room, and a new duel on it passes only its own messages.
    f.relay.Forget(5);
    EXPECT_EQ(f.Take(6), (std::vector<std::string>{"text gone", "ctl \x03\xe8"}));
    EXPECT_TRUE(f.relay.Finished(6));
    ASSERT_EQ(f.relay.Open("192.0.2.1", 0, 5), 5u);
    EXPECT_FALSE(f.relay.Finished(5));
    EXPECT_TRUE(f.relay.Pending(5).empty());
    f.Pair(kLarge, 5);
    f.Send(5, ws::OP_BINARY, "four");
    f.Send(kLarge, ws::OP_BINARY, "five");
    EXPECT_EQ(f.Take(kLarge), std::vector<std::string>{"bin four"});
    EXPECT_EQ(f.Take(5), std::vector<std::string>{"bin five"});
    EXPECT_TRUE(f.relay.Pending(6).empty());

    // Forgotten, an id is nobody's, even while a connection opened after it (which may live
    // where it lived) is open: reading it does nothing to either.
    f.relay.Forget(6);
    ASSERT_EQ(f.relay.Open("192.0.2.1", 0, 7), 7u);
    f.relay.Read(6, "GET /status HTTP/1.1\r\n\r\n", 0);
    EXPECT_TRUE(f.relay.Pending(6).empty());
    EXPECT_TRUE(f.relay.Pending(7).empty());
    EXPECT_TRUE(f.relay.Finished(6));
    EXPECT_FALSE(f.relay.Finished(7));
    const server::Counts n = f.relay.Count();
    EXPECT_EQ(n.nRoomsPlaying, 1u);
    EXPECT_EQ(n.nClients, 4u);  // 5, 7, the large one and the status request
}

}  // namespace
