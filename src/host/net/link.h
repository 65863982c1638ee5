// What the duel needs of a connection to the other machine, whichever way it goes: straight
// over UDP (host/net/transport.h, ENet) or through a server that both sides reached over a
// WebSocket (host/net/relay_transport.h). Either delivers every message whole, in order, and
// says when the other side is there and when it is gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

class Link {
public:
    enum Event {
        EV_NONE,       // nothing within the time given
        EV_CONNECTED,  // the other side is there
        EV_MESSAGE,    // a message arrived
        EV_CLOSED,     // the other side disconnected, or could not be reached any longer
    };

    virtual ~Link() = default;

    // Waits at most nTimeoutMs for something to happen, sending what is queued meanwhile.
    virtual Event Service(int nTimeoutMs, std::vector<uint8_t>* pMessage) = 0;
    virtual bool Connected() const = 0;
    // Queues a message for the other side (sent at the next Service or Flush).
    virtual bool Send(const std::vector<uint8_t>& message) = 0;
    virtual void Flush() = 0;
    // Says goodbye and waits up to nWaitMs for the other side to hear it.
    virtual void Close(int nWaitMs) = 0;
    // The other side, as a person reads it.
    virtual std::string PeerAddress() const = 0;

    // When the connection ended for a reason of its own (a server that went away) rather than
    // the other side's: the duel's ending for it (host/net/duel.h) and its line; else 0.
    virtual int ClosedEnding(std::string* /*pLine*/) const { return 0; }

    // Datagrams dropped because they came from a third address, or for a test.
    virtual long long StrangersDropped() const { return 0; }
    virtual long long Dropped() const { return 0; }
};

}  // namespace net
