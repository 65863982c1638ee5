#include "host/net/transport.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "host/net/socket.h"

namespace net {

namespace {

// ENet's own time-out, unless told otherwise: nothing heard back this long ends the connection.
// The duel decides earlier from what it hears (host/net/duel.cpp); this is the floor under it.
constexpr enet_uint32 kTimeoutMs = 30000;
// The longest wait for the next try of an unanswered packet (a longer round trip is waited for
// twice over instead).
constexpr enet_uint32 kMaxResendMs = 250;
// Once a packet had to be sent again, every datagram goes out twice for this long: a datagram
// lost on the way then costs nothing, as long as its copy arrives. The stream is small.
constexpr int64_t kTwiceForMs = 10000;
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

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
    SetSendTwice(m_pHost->socket, false);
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
    if (m_bChecksum)
        m_pHost->checksum = enet_crc32;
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
    SetUpPeer(false);
    return true;
}

void Transport::SetUpPeer(bool bConnected) {
    const enet_uint32 nTimeout = m_nTimeoutMs != 0 ? m_nTimeoutMs : kTimeoutMs;
    enet_peer_timeout(m_pPeer, 0, nTimeout, nTimeout);
    if (!bConnected)
        return;
    // Lost datagrams do not narrow what may be on its way: a lossy link stays as fast as a
    // clean one, and the stream is small.
    enet_peer_throttle_configure(m_pPeer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

void Transport::BoundResends() {
    if (m_pHost == nullptr)
        return;
    // Every peer of the host: the one connecting is not the other side yet, and its handshake's
    // packets are tried again as often.
    bool bResent = false;
    for (size_t i = 0; i < m_pHost->peerCount; ++i) {
        ENetPeer* pPeer = &m_pHost->peers[i];
        if (pPeer->state == ENET_PEER_STATE_DISCONNECTED)
            continue;
        enet_uint32 nBound = 2 * (pPeer->roundTripTime + 4 * pPeer->roundTripTimeVariance);
        if (nBound < kMaxResendMs)
            nBound = kMaxResendMs;
        for (ENetListIterator it = enet_list_begin(&pPeer->sentReliableCommands);
             it != enet_list_end(&pPeer->sentReliableCommands); it = enet_list_next(it)) {
            ENetOutgoingCommand* pCommand = reinterpret_cast<ENetOutgoingCommand*>(it);
            if (pCommand->roundTripTimeout > nBound)
                pCommand->roundTripTimeout = nBound;
            bResent = bResent || pCommand->sendAttempts > 1;
        }
    }
    const int64_t nNow = NowMs();
    if (bResent)
        m_nLastResendMs = nNow;
    const bool bTwice = m_nLastResendMs != 0 && nNow - m_nLastResendMs < kTwiceForMs;
    if (bTwice != m_bTwice) {
        m_bTwice = bTwice;
        SetSendTwice(m_pHost->socket, bTwice);
    }
}

uint64_t Transport::Random() {
    // xorshift64: the faults need no quality, only no pattern tied to the packets.
    m_nRandom ^= m_nRandom << 13;
    m_nRandom ^= m_nRandom >> 7;
    m_nRandom ^= m_nRandom << 17;
    return m_nRandom;
}

int Transport::Intercept() {
    // Once the other side is known, nobody else is listened to.
    if (m_pPeer != nullptr && !SameAddress(m_pHost->receivedAddress, m_pPeer->address)) {
        ++m_nStrangers;
        return 1;
    }
    const int64_t nNow = NowMs();
    if (nNow < m_nCutUntilMs ||
        (m_nDropPercent > 0 && static_cast<int>(Random() % 100) < m_nDropPercent)) {
        ++m_nDropped;
        return 1;
    }
    uint8_t* pData = m_pHost->receivedData;
    const size_t nLength = m_pHost->receivedDataLength;
    // Before anyone is connected: a connect without a checksum comes from a side that does not
    // check its datagrams. Its header (a peer id, and a sent time when its flag says so) is
    // followed at once by the connect command, where this side expects the checksum.
    if (m_bChecksum && !m_bConnected && nLength >= 2) {
        const size_t nHeader = (pData[0] & 0x80) != 0 ? 4 : 2;
        if (nLength == nHeader + sizeof(ENetProtocolConnect) &&
            pData[nHeader] ==
                (ENET_PROTOCOL_COMMAND_CONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) &&
            pData[nHeader + 1] == 0xFF) {
            m_bHeardNoChecksum = true;
            return 1;
        }
    }
    if (m_pPeer != nullptr)
        m_nLastArrivalMs = nNow;
    if (m_nFlipPercent > 0 && nLength > 0 && static_cast<int>(Random() % 100) < m_nFlipPercent) {
        const uint64_t n = Random();
        pData[(n >> 8) % nLength] ^= static_cast<uint8_t>(1u << (n % 8));
        ++m_nFlipped;
    }
    return 0;
}

Transport::Event Transport::Service(int nTimeoutMs, std::vector<uint8_t>* pMessage) {
    if (m_pHost == nullptr)
        return EV_CLOSED;
    SendDelayed();
    BoundResends();
    ENetEvent event = {};
    const int nResult = enet_host_service(
        m_pHost, &event, static_cast<enet_uint32>(nTimeoutMs > 0 ? nTimeoutMs : 0));
    BoundResends();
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
            SetUpPeer(true);
            m_bConnected = true;
            m_nLastArrivalMs = NowMs();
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
        BoundResends();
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
            BoundResends();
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

void Transport::SetTimeout(int nMs) {
    m_nTimeoutMs = nMs > 0 ? static_cast<uint32_t>(nMs) : 0;
    if (m_pPeer != nullptr) {
        const enet_uint32 nTimeout = m_nTimeoutMs != 0 ? m_nTimeoutMs : kTimeoutMs;
        enet_peer_timeout(m_pPeer, 0, nTimeout, nTimeout);
    }
}

int64_t Transport::LastArrivalMs() const {
    return m_nLastArrivalMs;
}

bool Transport::HeardSideWithoutChecksum() const {
    return m_bHeardNoChecksum;
}

void Transport::SetDropPercent(int nPercent) {
    m_nDropPercent = nPercent < 0 ? 0 : nPercent > 100 ? 100 : nPercent;
}

void Transport::SetFlipPercent(int nPercent) {
    m_nFlipPercent = nPercent < 0 ? 0 : nPercent > 100 ? 100 : nPercent;
}

void Transport::Cut(int nMs) {
    m_nCutUntilMs = NowMs() + nMs;
    CutSending(m_nCutUntilMs);
}

void Transport::SetChecksum(bool bOn) {
    m_bChecksum = bOn;
    if (m_pHost != nullptr)
        m_pHost->checksum = bOn ? enet_crc32 : nullptr;
}

long long Transport::StrangersDropped() const {
    return m_nStrangers;
}

long long Transport::Dropped() const {
    return m_nDropped;
}

long long Transport::Flipped() const {
    return m_nFlipped;
}

}  // namespace net
