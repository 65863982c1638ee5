// The connection between the two machines of a duel: one ENet host with room for one peer and
// one channel, its packets reliable and in order. The side that hosts waits for the other; the
// side that joins connects to it. Datagrams from any third address are dropped before ENet sees
// them, and every datagram carries ENet's checksum (CRC-32): one damaged on the way is dropped
// and sent again, never delivered. Every message that arrives is handed over as bytes, bounded
// in size; what they mean is the codec's business (host/net/message.h).
//
// ENet sends an unanswered packet again after a time that doubles at each try, without bound:
// after a cut of some seconds the next try could come as long after the link is back. Here no
// packet waits longer than kMaxResendMs for its next try (or twice its round trip, when that is
// longer), so the stream goes on within a fraction of a second of the link coming back. And
// for a while after a packet had to be sent again, every datagram goes out twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/net/link.h"

struct _ENetHost;
struct _ENetPeer;

namespace net {

// No message of the duel is longer; a longer one is refused by ENet before it is gathered.
constexpr size_t kMaxMessageBytes = 1 << 20;

class Transport : public Link {
public:
    Transport();
    ~Transport() override;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Listens on the port, on every address of this machine (IPv4 and IPv6). False with a
    // message when it cannot (the port is taken).
    bool Listen(uint16_t nPort, std::string* pError);
    // Starts connecting to the address ("ADDRESS[:PORT]" already split); the connection is
    // there at EV_CONNECTED.
    bool Connect(const std::string& host, uint16_t nPort, std::string* pError);

    // Waits at most nTimeoutMs for something to happen, sending what is queued meanwhile.
    Event Service(int nTimeoutMs, std::vector<uint8_t>* pMessage) override;
    bool Connected() const override;
    // Queues a message for the other side (sent at the next Service or Flush).
    bool Send(const std::vector<uint8_t>& message) override;
    void Flush() override;
    // Says goodbye and waits up to nWaitMs for the other side to hear it.
    void Close(int nWaitMs) override;

    // ENet's own time-out: nothing at all heard back for this long ends the connection
    // (EV_CLOSED). The duel decides before it, from what it hears.
    void SetTimeout(int nMs);
    // When the last datagram came from the other side, anything at all (a message, an
    // acknowledgement, a ping), in milliseconds of the monotonic clock; 0 before the first.
    int64_t LastArrivalMs() const override;
    // A side whose datagrams carry no checksum (an older Corvale) tried to connect: it cannot
    // play with this one.
    bool HeardSideWithoutChecksum() const;

    // The port listened on (after Listen), and the other side's address.
    uint16_t Port() const;
    std::string PeerAddress() const override;

    // For tests: drops this percentage of the datagrams that arrive (chosen at random); flips
    // a bit in this percentage of those delivered; cuts the link for nMs from now (nothing
    // arrives, nothing leaves); sends without checksums (as an older side would).
    void SetDropPercent(int nPercent);
    void SetFlipPercent(int nPercent);
    void Cut(int nMs);
    void SetChecksum(bool bOn);
    // Datagrams dropped so far because they came from a third address, or by SetDropPercent.
    long long StrangersDropped() const override;
    long long Dropped() const override;
    long long Flipped() const override;

    // Called by ENet for every datagram that arrives.
    int Intercept();

private:
    bool Create(bool bListen, uint16_t nPort, std::string* pError);
    void SetUpPeer(bool bConnected);
    void BoundResends();
    uint64_t Random();

    _ENetHost* m_pHost = nullptr;
    _ENetPeer* m_pPeer = nullptr;
    bool m_bConnected = false;
    bool m_bChecksum = true;
    bool m_bHeardNoChecksum = false;
    uint32_t m_nTimeoutMs = 0;
    int64_t m_nLastArrivalMs = 0;
    int64_t m_nLastResendMs = 0;
    bool m_bTwice = false;
    int m_nDropPercent = 0;
    int m_nFlipPercent = 0;
    int64_t m_nCutUntilMs = 0;
    uint64_t m_nRandom = 0;
    long long m_nStrangers = 0;
    long long m_nDropped = 0;
    long long m_nFlipped = 0;
};

}  // namespace net
