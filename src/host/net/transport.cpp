#include "host/net/transport.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "host/net/socket.h"

namespace net {

namespace {

// ENet's own time-out: a reliable packet unanswered this long ends the connection. The duel
// decides earlier from what it hears (host/net/duel.cpp); this is the floor under it.
constexpr enet_uint32 kTimeoutMs = 30000;
// Room ENet may give one peer's packets waiting to be gathered.
constexpr size_t kMaxWaitingBytes = 8 * kMaxMessageBytes;

std::mutex g_Mutex;
std::vector<std::pair<ENetHost*, Transport*>>& Transports() {
    static auto* p = new std::vector<std::pair<ENetHost*, Transport*>>;
    return *p;
}

int ENET_CALLBACK InterceptDatagram(ENetHost* pHost, ENetEvent*) {
    Transport* pTransport = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        for (const auto& entry : Transports()) {
            if (entry.first == pHost)
                pTransport = entry.second;
        }
    }
    return pTransport != nullptr ? pTransport->Intercept() : 0;
}

bool Started() {
    static const bool bStarted = [] {
        if (enet_initialize() != 0)
            return false;
        std::atexit(enet_deinitialize);
        return true;
    }();
    return bStarted;
}

}  // namespace

Transport::Transport() {
    m_nRandom =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
}

Transport::~Transport() {
    if (m_pHost == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        auto& v = Transports();
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i].second == this) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    if (m_pPeer != nullptr)
        PinAddress(m_pPeer->address, false);
    enet_host_destroy(m_pHost);
}

bool Transport::Create(bool bListen, uint16_t nPort, std::string* pError) {
    if (!Started()) {
        *pError = "the network library cannot start";
        return false;
    }
    ENetAddress address = {};
    address.host = ENET_HOST_ANY;
    address.port = nPort;
    m_pHost = enet_host_create(bListen ? &address : nullptr, 1, 1, 0, 0);
    if (m_pHost == nullptr) {
        *pError = bListen ? "cannot listen on port " + std::to_string(nPort) +
                                " (another program may be using it)"
                          : "cannot open a network socket";
        return false;
    }
    m_pHost->intercept = InterceptDatagram;
    m_pHost->maximumPacketSize = kMaxMessageBytes;
    m_pHost->maximumWaitingData = kMaxWaitingBytes;
    std::lock_guard<std::mutex> lock(g_Mutex);
    Transports().push_back({m_pHost, this});
    return true;
}

bool Transport::Listen(uint16_t nPort, std::string* pError) {
    return Create(true, nPort, pError);
}

bool Transport::Connect(const std::string& host, uint16_t nPort, std::string* pError) {
    ENetAddress address = {};
    if (!ResolveAddress(host, nPort, &address, pError) || !Create(false, 0, pError))
        return false;
    m_pPeer = enet_host_connect(m_pHost, &address, 1, 0);
    if (m_pPeer == nullptr) {
        *pError = "cannot connect to " + DescribeAddress(address);
        return false;
    }
    PinAddress(m_pPeer->address, true);
    enet_peer_timeout(m_pPeer, 0, kTimeoutMs, kTimeoutMs);
    return true;
}

int Transport::Intercept() {
    // Once the other side is known, nobody else is listened to.
    if (m_pPeer != nullptr && !SameAddress(m_pHost->receivedAddress, m_pPeer->address)) {
        ++m_nStrangers;
        return 1;
    }
    if (m_nDropPercent > 0) {
        // xorshift64: the drops need no quality, only no pattern tied to the packets.
        m_nRandom ^= m_nRandom << 13;
        m_nRandom ^= m_nRandom >> 7;
        m_nRandom ^= m_nRandom << 17;
        if (static_cast<int>(m_nRandom % 100) < m_nDropPercent) {
            ++m_nDropped;
            return 1;
        }
    }
    return 0;
}

Transport::Event Transport::Service(int nTimeoutMs, std::vector<uint8_t>* pMessage) {
    if (m_pHost == nullptr)
        return EV_CLOSED;
    SendDelayed();
    ENetEvent event = {};
    const int nResult = enet_host_service(
        m_pHost, &event, static_cast<enet_uint32>(nTimeoutMs > 0 ? nTimeoutMs : 0));
    if (nResult < 0)
        return m_bConnected ? EV_CLOSED : EV_NONE;
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (m_pPeer != nullptr && event.peer != m_pPeer) {
                enet_peer_reset(event.peer);
                return EV_NONE;
            }
            m_pPeer = event.peer;
            PinAddress(m_pPeer->address, true);
            enet_peer_timeout(m_pPeer, 0, kTimeoutMs, kTimeoutMs);
            m_bConnected = true;
            return EV_CONNECTED;
        case ENET_EVENT_TYPE_RECEIVE: {
            const bool bOurs = event.peer == m_pPeer && event.channelID == 0 &&
                               event.packet->dataLength <= kMaxMessageBytes;
            if (bOurs) {
                pMessage->assign(event.packet->data, event.packet->data + event.packet->dataLength);
            }
            enet_packet_destroy(event.packet);
            return bOurs ? EV_MESSAGE : EV_NONE;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            if (event.peer != m_pPeer)
                return EV_NONE;
            m_bConnected = false;
            return EV_CLOSED;
        default:
            return EV_NONE;
    }
}

bool Transport::Connected() const {
    return m_bConnected;
}

bool Transport::Send(const std::vector<uint8_t>& message) {
    if (!m_bConnected || m_pPeer == nullptr || message.size() > kMaxMessageBytes)
        return false;
    ENetPacket* pPacket =
        enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE);
    if (pPacket == nullptr)
        return false;
    if (enet_peer_send(m_pPeer, 0, pPacket) != 0) {
        enet_packet_destroy(pPacket);
        return false;
    }
    return true;
}

void Transport::Flush() {
    if (m_pHost != nullptr) {
        SendDelayed();
        enet_host_flush(m_pHost);
    }
}

void Transport::Close(int nWaitMs) {
    if (m_pHost == nullptr || m_pPeer == nullptr)
        return;
    if (m_bConnected) {
        // Everything queued goes first, then the goodbye.
        enet_peer_disconnect_later(m_pPeer, 0);
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const auto nWaited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
            if (nWaited >= nWaitMs)
                break;
            ENetEvent event = {};
            SendDelayed();
            const int nResult = enet_host_service(m_pHost, &event, 5);
            if (nResult < 0)
                break;
            if (nResult > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            if (nResult > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT)
                break;
        }
    }
    enet_peer_reset(m_pPeer);
    PinAddress(m_pPeer->address, false);
    m_pPeer = nullptr;
    m_bConnected = false;
}

uint16_t Transport::Port() const {
    if (m_pHost == nullptr)
        return 0;
    ENetAddress address = {};
    if (enet_socket_get_address(m_pHost->socket, &address) != 0)
        return 0;
    return address.port;
}

std::string Transport::PeerAddress() const {
    return m_pPeer != nullptr ? DescribeAddress(m_pPeer->address) : "";
}

void Transport::SetDropPercent(int nPercent) {
    m_nDropPercent = nPercent < 0 ? 0 : nPercent > 100 ? 100 : nPercent;
}

long long Transport::StrangersDropped() const {
    return m_nStrangers;
}

long long Transport::Dropped() const {
    return m_nDropped;
}

}  // namespace net
