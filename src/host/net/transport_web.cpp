// The page's stand-in for the duel's UDP connection and its socket layer: a browser gives a
// page no UDP socket, so hosting on a port and joining an address cannot be done there. Asked
// for either (?host, ?join=ADDRESS), the page says so in one line and ends as a program that
// reaches nobody does; the duel through a server (an invite code) is the page's way.
#include "host/net/socket.h"
#include "host/net/transport.h"

namespace net {

namespace {

constexpr char kNoUdp[] =
    "a page can open no UDP sockets: duel through a server with an invite code instead "
    "(Duel a friend)";

}  // namespace

bool SplitAddress(const std::string& text, std::string* pHost, uint16_t* pnPort, std::string*) {
    *pHost = text;
    *pnPort = kDefaultPort;
    return true;
}

std::vector<std::string> LocalAddresses() {
    return {};
}

void SetSendDelay(int) {}
void SendDelayed() {}

Transport::Transport() = default;
Transport::~Transport() = default;

bool Transport::Listen(uint16_t, std::string* pError) {
    *pError = kNoUdp;
    return false;
}

bool Transport::Connect(const std::string&, uint16_t, std::string* pError) {
    *pError = kNoUdp;
    return false;
}

Link::Event Transport::Service(int, std::vector<uint8_t>*) {
    return EV_CLOSED;
}

bool Transport::Connected() const {
    return false;
}

bool Transport::Send(const std::vector<uint8_t>&) {
    return false;
}

void Transport::Flush() {}
void Transport::Close(int) {}

uint16_t Transport::Port() const {
    return 0;
}

std::string Transport::PeerAddress() const {
    return "";
}

void Transport::SetDropPercent(int) {}
void Transport::SetFlipPercent(int) {}
void Transport::Cut(int) {}
void Transport::SetChecksum(bool) {}
void Transport::SetTimeout(int) {}

int64_t Transport::LastArrivalMs() const {
    return 0;
}

bool Transport::HeardSideWithoutChecksum() const {
    return false;
}

long long Transport::Flipped() const {
    return 0;
}

long long Transport::StrangersDropped() const {
    return 0;
}

long long Transport::Dropped() const {
    return 0;
}

int Transport::Intercept() {
    return 0;
}

}  // namespace net
