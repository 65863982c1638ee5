// What the duel needs of a connection to the other machine, whichever way it goes: straight
// over UDP (host/net/transport.h, ENet) or through a server that both sides reached over a
// WebSocket (host/net/relay_transport.h). Either delivers every message whole, in order, and
// says when the other side is there and when it is gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// Why a connection ended on its own account rather than the other side's.
enum LinkEnd {
    LINK_UP = 0,       // it did not: it is up, or the other side left
    LINK_NO_SERVER,    // the server could not be reached, or does not speak the relay
    LINK_REFUSED,      // the server refused: no room has that code, it is full, a limit
    LINK_SERVER_GONE,  // the server went away, or broke the relay
    LINK_NOBODY_CAME,  // nobody joined in the time given
    LINK_STOPPED,      // the person stopped waiting
};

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
    // the other side's: why, and its line; else LINK_UP.
    virtual LinkEnd ClosedEnding(std::string* /*pLine*/) const { return LINK_UP; }

    // When anything last came from the other side (a message, or below it a datagram), in
    // milliseconds of the monotonic clock; 0 when only its messages say.
    virtual int64_t LastArrivalMs() const { return 0; }

    // Datagrams dropped because they came from a third address, or for a test; datagrams whose
    // bit a test flipped.
    virtual long long StrangersDropped() const { return 0; }
    virtual long long Dropped() const { return 0; }
    virtual long long Flipped() const { return 0; }
};

}  // namespace net
