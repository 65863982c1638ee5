// The duel through corvale-server: both machines connect out to one server (GET /duel, a
// WebSocket, subprotocol corvale-duel.1), which pairs them by an invite code and passes every
// message of one side whole, in order, to the other. The side that makes the room hosts; the
// side that joins with its code joins. The duel's own messages go as binary frames, one message
// a frame, unchanged: the greeting, the digests and the goodbyes stay end to end.
//
// The server is trusted no more than the other machine: every frame is read by the bounded
// decoder (host/net/websocket.h), every text by the relay's reader (host/net/relay_protocol.h),
// and anything else ends the connection with one line.
//
// In a program the connection is a TCP socket of its own (relay_transport.cpp); in a page it is
// the browser's WebSocket (relay_web.cpp), which frames the messages itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/net/link.h"

namespace net {

// The port corvale-server listens on when none is given.
constexpr uint16_t kDefaultServerPort = 28732;

// "HOST", "HOST:PORT", "[IPV6]", "[IPV6]:PORT" or a bare IPv6 address: the server's name and
// port (kDefaultServerPort when none is written). False with a message when it cannot be read.
bool SplitServer(const std::string& text, std::string* pHost, uint16_t* pnPort,
                 std::string* pError);

// Whether what a person gave to --join is an invite code (XXXX-XXXX, either case, the dash
// optional) rather than an address; with its one written form.
bool IsInviteCode(const std::string& text, std::string* pNormal);

class RelayTransport : public Link {
public:
    RelayTransport();
    ~RelayTransport() override;
    RelayTransport(const RelayTransport&) = delete;
    RelayTransport& operator=(const RelayTransport&) = delete;

    // Reaches the server (HOST[:PORT], at most nConnectMs for the connection and the
    // handshake) and asks it for a new room (code empty) or to join the room of that code.
    // False with a line when the server cannot be reached or will not speak the relay.
    bool Open(const std::string& server, const std::string& code, int nConnectMs,
              std::string* pError);
    // The room's code: the one the server made (once said), or the one joined.
    const std::string& Code() const;

    Event Service(int nTimeoutMs, std::vector<uint8_t>* pMessage) override;
    bool Connected() const override;
    bool Send(const std::vector<uint8_t>& message) override;
    void Flush() override;
    void Close(int nWaitMs) override;
    std::string PeerAddress() const override;
    // LINK_REFUSED (an error before the pairing), LINK_SERVER_GONE (the server ended the
    // connection, went away or broke the protocol), LINK_NO_SERVER; LINK_UP when the other side
    // left.
    LinkEnd ClosedEnding(std::string* pLine) const override;

    struct State;

private:
    std::unique_ptr<State> m_p;
};

// A duel through a server.
struct RelaySetup {
    std::string server;      // HOST[:PORT]; empty: no server, the duel goes straight
    std::string code;        // the room to join; empty: make one
    int nConnectMs = 15000;  // to reach the server, and joining to be paired
    int nListenMs = 0;       // making: how long to wait for the other (0: as the server keeps it)
    // Called about every 50 ms while the side that made the room waits, with its code (empty
    // until the server gave it); false: the person stopped waiting.
    std::function<bool(const std::string& code)> wait;
};

// The duel's start through a server: opens the relay, says the code of a room it made ("invite
// code XXXX-XXXX") and waits until the other side is there. LINK_UP once it is; else why, with
// the line to show.
LinkEnd OpenRelay(RelayTransport* pRelay, const RelaySetup& setup,
                  const std::function<void(const std::string&)>& say, std::string* pLine);

}  // namespace net
