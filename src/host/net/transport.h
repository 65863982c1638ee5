// The connection between the two machines of a duel: one ENet host with room for one peer and
// one channel, its packets reliable and in order. The side that hosts waits for the other; the
// side that joins connects to it. Datagrams from any third address are dropped before ENet sees
// them. Every message that arrives is handed over as bytes, bounded in size; what they mean is
// the codec's business (host/net/message.h).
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

    // The port listened on (after Listen), and the other side's address.
    uint16_t Port() const;
    std::string PeerAddress() const override;

    // For tests: drops this percentage of the datagrams that arrive (chosen at random).
    void SetDropPercent(int nPercent);
    // Datagrams dropped so far because they came from a third address, or by SetDropPercent.
    long long StrangersDropped() const override;
    long long Dropped() const override;

    // Called by ENet for every datagram that arrives.
    int Intercept();

private:
    bool Create(bool bListen, uint16_t nPort, std::string* pError);

    _ENetHost* m_pHost = nullptr;
    _ENetPeer* m_pPeer = nullptr;
    bool m_bConnected = false;
    int m_nDropPercent = 0;
    uint64_t m_nRandom = 0;
    long long m_nStrangers = 0;
    long long m_nDropped = 0;
};

}  // namespace net
