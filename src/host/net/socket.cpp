/*
 * Carries ENet's datagrams over IPv6 as well as IPv4, though ENet's address has only a 32-bit
 * host. That host holds a key into a small book: KeyOf enters an address and gives its key, and
 * AddressOfKey turns the key back when a datagram is sent, a socket bound or an address shown. The
 * enet_socket functions are ENet's way to the system; the net functions read and resolve typed
 * addresses, pin entries and set how sending is delayed, doubled or cut. Both halves share one
 * book and its mutex, which a thread must not lock twice.
 */
#include "host/net/socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

// Enough for the opponent and a few strays; a flood of strays only turns the book over.
constexpr int kBookSize = 64;
// ENet hands over at most this many buffers in one datagram.
constexpr size_t kMaxBuffers = 256;
// Datagrams held back for a test's delay, at most.
constexpr size_t kMaxDelayed = 16384;
// Truncated or refused datagrams skipped in one receive before it gives up for now.
constexpr int kMaxSkipped = 64;
// ENet's keys avoid its "any" (0) and "broadcast" (all ones) hosts.
constexpr uint32_t kFirstKey = 0x0A000001u;
// With kFirstKey this leaves 16777214 keys before the numbers start again, so a key dropped from
// the book is not given out anew for a long time.
constexpr uint32_t kLastKey = 0x0AFFFFFEu;

// Sending and receiving cast ENet's buffer arrays to iovec without copying. The cast also needs
// the same order of fields, pointer then length, which a comparison of sizes does not show.
static_assert(sizeof(ENetBuffer) == sizeof(iovec), "ENet's buffers are the system's iovecs");

// One host and the key that stands for it. ToEnet and ResolveAddress both enter addresses with
// port 0, so a host has one entry whatever port it uses.
struct Entry {
    bool bUsed = false;
    // A pinned entry is never given up for a new address when the book is full.
    bool bPinned = false;
    uint32_t nKey = 0;
    // The book's count of KeyOf calls when this entry was last asked for: an order, not a time.
    uint64_t nLastUse = 0;
    sockaddr_in6 address = {};
};

// A datagram with its own copy of the bytes, because ENet may reuse its buffers once the send
// returns. The socket is only named by its number, not owned.
struct Delayed {
    int64_t nDueMs = 0;
    int fd = -1;
    sockaddr_storage to = {};
    socklen_t nTo = 0;
    std::vector<uint8_t> bytes;
};

// Everything beside the mutex is read and changed with the mutex held. Functions ending in Locked
// expect the caller to hold it; the others that use the book take it themselves, so they must not
// be called under it.
struct Book {
    std::mutex mutex;
    Entry entries[kBookSize];
    uint32_t nNextKey = kFirstKey;
    uint64_t nUses = 0;
    int nDelayMs = 0;
    int64_t nCutUntilMs = 0;
    std::vector<int> twice;  // the sockets whose datagrams go out twice
    // Only the front is checked for being due, so datagrams leave in the order they came, even if
    // the delay was shortened in between.
    std::deque<Delayed> delayed;
};

Book& TheBook() {
    static Book* p = new Book;  // kept: ENet may send while globals are destroyed
    return *p;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The scope counts because the same link-local address on two interfaces means two different
// hosts.
bool SameSocketAddress(const sockaddr_in6& a, const sockaddr_in6& b) {
    return a.sin6_port == b.sin6_port &&
           std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0 &&
           a.sin6_scope_id == b.sin6_scope_id;
}

// Every address as IPv6; IPv4 as ::ffff:a.b.c.d.
sockaddr_in6 AsIpv6(const sockaddr* p) {
    sockaddr_in6 a = {};
    a.sin6_family = AF_INET6;
    if (p->sa_family == AF_INET6) {
        const sockaddr_in6* p6 = reinterpret_cast<const sockaddr_in6*>(p);
        a.sin6_port = p6->sin6_port;
        a.sin6_addr = p6->sin6_addr;
        a.sin6_scope_id = p6->sin6_scope_id;
    } else if (p->sa_family == AF_INET) {
        const sockaddr_in* p4 = reinterpret_cast<const sockaddr_in*>(p);
        a.sin6_port = p4->sin_port;
        // Bytes 0 to 9 are still zero, 10 and 11 become FF and 12 to 15 take the IPv4 address,
        // already in network order. IsMappedIpv4 knows the form by this, and Destination takes the
        // last four bytes back out.
        a.sin6_addr.s6_addr[10] = 0xFF;
        a.sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&a.sin6_addr.s6_addr[12], &p4->sin_addr, 4);
    }
    return a;
}

bool IsMappedIpv4(const sockaddr_in6& a) {
    return IN6_IS_ADDR_V4MAPPED(&a.sin6_addr);
}

// The key of an address, entered in the book if it is new there.
uint32_t KeyOf(const sockaddr_in6& address) {
    // One pass looks for the address, the first free slot and the unpinned entry unused for
    // longest. With all 64 slots taken, a new address pushes out that last one, whose key then
    // leads nowhere.
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    ++book.nUses;
    Entry* pFree = nullptr;
    Entry* pOldest = nullptr;
    for (Entry& e : book.entries) {
        if (e.bUsed && SameSocketAddress(e.address, address)) {
            // Only KeyOf renews an entry. Sending goes through AddressOfKey and does not, so a
            // host that is sent to but not heard from grows old unless it is pinned.
            e.nLastUse = book.nUses;
            return e.nKey;
        }
        if (!e.bUsed && pFree == nullptr)
            pFree = &e;
        if (e.bUsed && !e.bPinned && (pOldest == nullptr || e.nLastUse < pOldest->nLastUse))
            pOldest = &e;
    }
    Entry* p = pFree != nullptr ? pFree : pOldest;
    // Every slot is pinned. 0 is no key of the book, and ResolveAddress reports it as an error.
    if (p == nullptr)
        return 0;
    p->bUsed = true;
    p->bPinned = false;
    p->address = address;
    p->nLastUse = book.nUses;
    // A slot taken over gets a fresh key, so an ENet address still holding the old one fails to
    // resolve instead of reaching the new host.
    p->nKey = book.nNextKey;
    book.nNextKey = book.nNextKey >= kLastKey ? kFirstKey : book.nNextKey + 1;
    return p->nKey;
}

bool AddressOfKey(uint32_t nKey, sockaddr_in6* pAddress) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    for (Entry& e : book.entries) {
        if (e.bUsed && e.nKey == nKey) {
            *pAddress = e.address;
            return true;
        }
    }
    return false;
}

// AF_UNSPEC on failure is not AF_INET6, so Destination and enet_socket_bind then go on as for an
// IPv4 socket.
int SocketFamily(int fd) {
    int nFamily = AF_UNSPEC;
    socklen_t n = sizeof nFamily;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &nFamily, &n) != 0)
        return AF_UNSPEC;
    return nFamily;
}

// Where a datagram to an ENet address goes, in the socket's own family.
bool Destination(int fd, const ENetAddress& address, sockaddr_storage* pTo, socklen_t* pnTo) {
    sockaddr_in6 a = {};
    if (!AddressOfKey(address.host, &a))
        return false;
    // The book keeps port 0, so the port comes from ENet's address, turned to network order.
    a.sin6_port = htons(address.port);
    std::memset(pTo, 0, sizeof *pTo);
    if (SocketFamily(fd) == AF_INET6) {
        std::memcpy(pTo, &a, sizeof a);
        *pnTo = sizeof a;
        return true;
    }
    // An IPv4 socket, made when the machine has no IPv6, cannot reach a true IPv6 address.
    if (!IsMappedIpv4(a))
        return false;
    sockaddr_in v4 = {};
    v4.sin_family = AF_INET;
    v4.sin_port = a.sin6_port;
    std::memcpy(&v4.sin_addr, &a.sin6_addr.s6_addr[12], 4);
    std::memcpy(pTo, &v4, sizeof v4);
    *pnTo = sizeof v4;
    return true;
}

void ToEnet(const sockaddr* p, ENetAddress* pAddress) {
    const sockaddr_in6 a = AsIpv6(p);
    pAddress->port = ntohs(a.sin6_port);
    sockaddr_in6 keyed = a;
    keyed.sin6_port = 0;  // one key for every port of a host: ENet compares ports itself
    pAddress->host = KeyOf(keyed);
}

bool SendsTwiceLocked(const Book& book, int fd) {
    for (int n : book.twice) {
        if (n == fd)
            return true;
    }
    return false;
}

bool SendsTwice(int fd) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    return SendsTwiceLocked(book, fd);
}

// Results of sendto are ignored: a failed send counts as a lost datagram. Whether to send twice is
// decided now, not when the datagram was queued. No timer calls this; it runs on ENet's sends and
// receives and through SendDelayed.
void SendDelayedLocked(Book& book, int64_t nNow) {
    while (!book.delayed.empty() && book.delayed.front().nDueMs <= nNow) {
        const Delayed& d = book.delayed.front();
        for (int i = SendsTwiceLocked(book, d.fd) ? 2 : 1; i > 0; --i) {
            sendto(d.fd, d.bytes.data(), d.bytes.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&d.to), d.nTo);
        }
        // Removed only after the sends, since d refers to the element in the queue.
        book.delayed.pop_front();
    }
}

}  // namespace

// ---- ENet's socket layer ---------------------------------------------------------------------

extern "C" {

ENetSocket enet_socket_create(ENetSocketType type) {
    if (type != ENET_SOCKET_TYPE_DATAGRAM)
        return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        const int nOff = 0;
        // With this option off, one IPv6 socket also carries IPv4 in its mapped form. If it cannot
        // be turned off, the socket is given up for a plain IPv4 one.
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &nOff, sizeof nOff) != 0) {
            close(fd);
            fd = -1;
        }
    }
    // A machine without IPv6 still plays over IPv4.
    if (fd < 0)
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd;
}

int enet_socket_bind(ENetSocket fd, const ENetAddress* pAddress) {
    sockaddr_in6 a = {};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    if (pAddress != nullptr && pAddress->host != ENET_HOST_ANY && !AddressOfKey(pAddress->host, &a))
        return -1;
    // Set after the lookup, because AddressOfKey overwrites the whole of a, its port included.
    a.sin6_port = htons(pAddress != nullptr ? pAddress->port : 0);
    if (SocketFamily(fd) == AF_INET6)
        return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    sockaddr_in v4 = {};
    v4.sin_family = AF_INET;
    v4.sin_port = a.sin6_port;
    // On an IPv4 socket "any" stays as the zero address v4 began with, a mapped address gives its
    // four bytes, and any other IPv6 address cannot be bound.
    if (IsMappedIpv4(a))
        std::memcpy(&v4.sin_addr, &a.sin6_addr.s6_addr[12], 4);
    else if (!IN6_IS_ADDR_UNSPECIFIED(&a.sin6_addr))
        return -1;
    return bind(fd, reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
}

int enet_socket_get_address(ENetSocket fd, ENetAddress* pAddress) {
    sockaddr_storage s = {};
    socklen_t n = sizeof s;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&s), &n) != 0)
        return -1;
    // The socket's own address is entered in the book too, so even a socket bound to "any" reports
    // an ordinary key here, not ENET_HOST_ANY.
    ToEnet(reinterpret_cast<const sockaddr*>(&s), pAddress);
    return 0;
}

int enet_socket_send(ENetSocket fd, const ENetAddress* pAddress, const ENetBuffer* pBuffers,
                     size_t nBuffers) {
    sockaddr_storage to = {};
    socklen_t nTo = 0;
    if (pAddress == nullptr || nBuffers > kMaxBuffers || !Destination(fd, *pAddress, &to, &nTo))
        return -1;
    Book& book = TheBook();
    {
        std::lock_guard<std::mutex> lock(book.mutex);
        // Datagrams already due go out ahead of this one, and they do so even while sending is
        // cut.
        SendDelayedLocked(book, NowMs());
        // During a cut the datagram is dropped but its full size is returned, so to ENet it looks
        // sent and then lost: buffers of 10 and 90 bytes give 100.
        if (NowMs() < book.nCutUntilMs) {
            int nBytes = 0;
            for (size_t i = 0; i < nBuffers; ++i)
                nBytes += static_cast<int>(pBuffers[i].dataLength);
            return nBytes;
        }
        if (book.nDelayMs > 0) {
            Delayed d;
            d.nDueMs = NowMs() + book.nDelayMs;
            d.fd = fd;
            d.to = to;
            d.nTo = nTo;
            for (size_t i = 0; i < nBuffers; ++i) {
                const uint8_t* p = static_cast<const uint8_t*>(pBuffers[i].data);
                d.bytes.insert(d.bytes.end(), p, p + pBuffers[i].dataLength);
            }
            // Taken before the move empties d. When the queue is full the datagram is dropped, yet
            // the same size is returned, as for a loss on the way.
            const int nBytes = static_cast<int>(d.bytes.size());
            if (book.delayed.size() < kMaxDelayed)
                book.delayed.push_back(std::move(d));
            return nBytes;
        }
    }
    msghdr msg = {};
    msg.msg_name = &to;
    msg.msg_namelen = nTo;
    msg.msg_iov = reinterpret_cast<iovec*>(const_cast<ENetBuffer*>(pBuffers));
    msg.msg_iovlen = nBuffers;
    const ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    // The second copy's result does not matter. After a failed first send SendsTwice is not called
    // at all, so errno below is still the one that sendmsg left.
    if (n >= 0 && SendsTwice(fd))
        sendmsg(fd, &msg, MSG_NOSIGNAL);
    // A full send buffer or an interruption is no failure of the socket: 0 says that nothing was
    // sent this time.
    if (n < 0)
        return errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR ? 0 : -1;
    return static_cast<int>(n);
}

int enet_socket_receive(ENetSocket fd, ENetAddress* pAddress, ENetBuffer* pBuffers,
                        size_t nBuffers) {
    if (nBuffers > kMaxBuffers)
        return -1;
    // Receiving also moves the delayed queue on, so datagrams held back still leave when ENet has
    // nothing new to send.
    net::SendDelayed();
    for (int nSkipped = 0; nSkipped < kMaxSkipped; ++nSkipped) {
        // Made afresh on each turn, because recvmsg overwrites the name's length and the flags.
        sockaddr_storage from = {};
        msghdr msg = {};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = reinterpret_cast<iovec*>(pBuffers);
        msg.msg_iovlen = nBuffers;
        const ssize_t n = recvmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            // A refusal reported by the system (an ICMP answer to an earlier datagram) is no
            // datagram; the next one may be.
            if (errno == ECONNREFUSED)
                continue;
            return errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR ? 0 : -1;
        }
        // Too long for ENet (a stranger's): skipped, as ENet itself would refuse it.
        if ((msg.msg_flags & MSG_TRUNC) != 0)
            continue;
        if (pAddress != nullptr)
            ToEnet(reinterpret_cast<const sockaddr*>(&from), pAddress);
        return static_cast<int>(n);
    }
    // The socket may still hold datagrams after so many skipped ones; the next call goes on with
    // them.
    return 0;
}

}  // extern "C"

namespace net {

// *pHost and *pnPort are written only once everything has been read, so a failure leaves both as
// they were. kDefaultPort stands when no port is written.
bool SplitAddress(const std::string& text, std::string* pHost, uint16_t* pnPort,
                  std::string* pError) {
    std::string host = text;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const size_t nClose = text.find(']');
        if (nClose == std::string::npos) {
            *pError = "'" + text + "' has no closing ]";
            return false;
        }
        host = text.substr(1, nClose - 1);
        const std::string rest = text.substr(nClose + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                *pError = "'" + text + "' is not ADDRESS[:PORT]";
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                *pError = "'" + text + "' has no port after the colon";
                return false;
            }
        }
    } else {
        const size_t nColon = text.find(':');
        // One colon: a port follows; more: a bare IPv6 address.
        if (nColon != std::string::npos && text.find(':', nColon + 1) == std::string::npos) {
            host = text.substr(0, nColon);
            port = text.substr(nColon + 1);
            if (port.empty()) {
                *pError = "'" + text + "' has no port after the colon";
                return false;
            }
        }
    }
    if (host.empty()) {
        *pError = "'" + text + "' names no address";
        return false;
    }
    uint16_t nPort = kDefaultPort;
    if (!port.empty()) {
        long n = 0;
        for (char c : port) {
            // Testing n before it grows keeps it small however long the text is: "700001" has
            // reached 70000 at its sixth digit and stops with -1. A plain "70000" ends the loop
            // and fails the range check below.
            if (c < '0' || c > '9' || n > 65535) {
                n = -1;
                break;
            }
            n = n * 10 + (c - '0');
        }
        if (n < 1 || n > 65535) {
            *pError = "'" + port + "' is not a port (1 to 65535)";
            return false;
        }
        nPort = static_cast<uint16_t>(n);
    }
    *pHost = host;
    *pnPort = nPort;
    return true;
}

bool ResolveAddress(const std::string& host, uint16_t nPort, ENetAddress* pAddress,
                    std::string* pError) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    // Asking for one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* pList = nullptr;
    const int nResult = getaddrinfo(host.c_str(), nullptr, &hints, &pList);
    if (nResult != 0 || pList == nullptr) {
        *pError = "cannot find " + host + ": " + gai_strerror(nResult);
        return false;
    }
    // IPv4 first when a name has both: a dual-stack socket reaches it either way.
    const addrinfo* pChosen = pList;
    for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
        if (p->ai_family == AF_INET) {
            pChosen = p;
            break;
        }
    }
    // Copied out before the list is freed, as ai_addr belongs to it.
    sockaddr_in6 a = AsIpv6(pChosen->ai_addr);
    freeaddrinfo(pList);
    // Port 0 as in ToEnet, so datagrams arriving from this host get the very key entered here.
    a.sin6_port = 0;
    pAddress->host = KeyOf(a);
    pAddress->port = nPort;
    if (pAddress->host == 0) {
        *pError = "no room for the address of " + host;
        return false;
    }
    return true;
}

std::string DescribeAddress(const ENetAddress& address) {
    sockaddr_in6 a = {};
    if (!AddressOfKey(address.host, &a))
        return "an unknown address";
    char sz[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
    // A mapped address is shown in its plain IPv4 form, without brackets, so that people see the
    // address they know.
    if (IsMappedIpv4(a)) {
        inet_ntop(AF_INET, &a.sin6_addr.s6_addr[12], sz, sizeof sz);
        return std::string(sz) + ":" + std::to_string(address.port);
    }
    inet_ntop(AF_INET6, &a.sin6_addr, sz, sizeof sz);
    return "[" + std::string(sz) + "]:" + std::to_string(address.port);
}

// Compares keys, not the addresses behind them. A host dropped from the book and entered again has
// a new key and no longer equals its earlier self; pinning prevents that.
bool SameAddress(const ENetAddress& a, const ENetAddress& b) {
    return a.host == b.host && a.port == b.port;
}

// Works on the host's entry, so the port plays no part. Pins are not counted: one call with false
// undoes any number with true. An unknown key changes nothing.
void PinAddress(const ENetAddress& address, bool bPinned) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    for (Entry& e : book.entries) {
        if (e.bUsed && e.nKey == address.host)
            e.bPinned = bPinned;
    }
}

std::vector<std::string> LocalAddresses() {
    std::vector<std::string> v4;
    std::vector<std::string> v6;
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0)
        return {};
    for (const ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
        // An interface may be listed without an address, so the pointer is tested before its
        // family is read.
        if (p->ifa_addr == nullptr || (p->ifa_flags & IFF_UP) == 0)
            continue;
        char sz[INET6_ADDRSTRLEN] = {};
        if (p->ifa_addr->sa_family == AF_INET) {
            const sockaddr_in* p4 = reinterpret_cast<const sockaddr_in*>(p->ifa_addr);
            inet_ntop(AF_INET, &p4->sin_addr, sz, sizeof sz);
            v4.push_back(sz);
        } else if (p->ifa_addr->sa_family == AF_INET6) {
            const sockaddr_in6* p6 = reinterpret_cast<const sockaddr_in6*>(p->ifa_addr);
            inet_ntop(AF_INET6, &p6->sin6_addr, sz, sizeof sz);
            std::string s = sz;
            // A link-local address needs its interface to be reached.
            if (IN6_IS_ADDR_LINKLOCAL(&p6->sin6_addr))
                s += std::string("%") + p->ifa_name;
            v6.push_back(s);
        }
    }
    freeifaddrs(pList);
    // IPv4 addresses come first, then IPv6, each in the system's order.
    v4.insert(v4.end(), v6.begin(), v6.end());
    return v4;
}

void SetSendDelay(int nMs) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    // Datagrams already queued keep the due time they were given.
    book.nDelayMs = nMs > 0 ? nMs : 0;
}

// A socket stands in the list at most once. Take it out before closing it, since the system may
// give its number to another socket.
void SetSendTwice(int fd, bool bTwice) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    std::vector<int>& v = book.twice;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == fd) {
            if (!bTwice)
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
    if (bTwice)
        v.push_back(fd);
}

// nUntilMs is a time on the steady clock in milliseconds, as NowMs counts it, not a duration; a
// time already past ends the cut.
void CutSending(int64_t nUntilMs) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    book.nCutUntilMs = nUntilMs;
}

void SendDelayed() {
    Book& book = TheBook();
    std::lock_guard<std::mutex> lock(book.mutex);
    SendDelayedLocked(book, NowMs());
}

}  // namespace net
