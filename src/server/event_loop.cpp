#include "server/event_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "corvale_version.h"
#include "server/relay.h"

namespace server {

namespace {

// What one read takes, and how many reads one connection gets per turn of the loop (so one
// busy client cannot hold the others).
constexpr size_t kReadBytes = 64 * 1024;
constexpr int kReadsPerTurn = 4;
constexpr int kMaxEvents = 1024;
// The loop wakes at least this often for the time limits.
constexpr int kTickMs = 100;
// A connection to be closed gets this long for its last bytes to go, and then to say goodbye
// (its own close, or its end of the stream) before it is cut.
constexpr int64_t kLingerMs = 5000;
constexpr int64_t kDrainMs = 2000;
// After a shutdown is asked, the last bytes get this long.
constexpr int64_t kShutdownMs = 2000;
// Connections beyond the client limit are still accepted up to this many more, to be told so;
// past that they are answered at once, without reading.
constexpr int kRefusalSlots = 64;
// The kernel's send buffer for each client: small, so a slow reader shows in the relay's queue
// (its limit) rather than in buffers no limit counts.
constexpr int kSendBuffer = 64 * 1024;
// What the listening sockets let wait to be accepted.
constexpr int kBacklog = 512;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LogLine(const std::string& line) {
    std::string out = "corvale-server: " + line + "\n";
    (void)!write(STDERR_FILENO, out.data(), out.size());
}

uint64_t RandomBits() {
    uint64_t n = 0;
    uint8_t bytes[5];
    size_t nGot = 0;
    while (nGot < sizeof bytes) {
        const ssize_t r = getrandom(bytes + nGot, sizeof bytes - nGot, 0);
        if (r > 0)
            nGot += static_cast<size_t>(r);
        else if (errno != EINTR)
            break;
    }
    for (uint8_t b : bytes)
        n = (n << 8) | b;
    return n;
}

std::string AddressText(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    } else if (a.ss_family == AF_INET6) {
        const auto& a6 = reinterpret_cast<const sockaddr_in6&>(a);
        // An IPv4 client of the IPv6 socket is shown as itself.
        if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr))
            inet_ntop(AF_INET, &a6.sin6_addr.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
    }
    return text;
}

uint16_t PortOf(int fd) {
    sockaddr_storage a = {};
    socklen_t n = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return 0;
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port);
}

// One socket per address the listen option resolves to; by default the IPv6 wildcard taking
// IPv4 too, or the IPv4 wildcard where the machine has no IPv6.
bool Listen(const Options& options, std::vector<int>& fds, std::string& error) {
    std::vector<std::pair<std::vector<uint8_t>, bool>> addresses;  // sockaddr bytes, is-v6-any
    uint16_t nPort = options.nPort;
    auto open = [&](const sockaddr* a, socklen_t n, bool bDual) -> int {
        const int fd = socket(a->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        const int one = 1, zero = 0;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (a->sa_family == AF_INET6)
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, bDual ? &zero : &one, sizeof one);
        if (bind(fd, a, n) != 0 || listen(fd, kBacklog) != 0) {
            const int e = errno;
            close(fd);
            errno = e;
            return -1;
        }
        return fd;
    };
    if (options.listen.empty()) {
        sockaddr_in6 a6 = {};
        a6.sin6_family = AF_INET6;
        a6.sin6_port = htons(nPort);
        a6.sin6_addr = in6addr_any;
        int fd = open(reinterpret_cast<sockaddr*>(&a6), sizeof a6, true);
        if (fd < 0 && (errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL)) {
            sockaddr_in a4 = {};
            a4.sin_family = AF_INET;
            a4.sin_port = htons(nPort);
            a4.sin_addr.s_addr = htonl(INADDR_ANY);
            fd = open(reinterpret_cast<sockaddr*>(&a4), sizeof a4, false);
        }
        if (fd < 0) {
            error = "cannot listen on port " + std::to_string(nPort) + ": " + std::strerror(errno);
            return false;
        }
        fds.push_back(fd);
        return true;
    }
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string host = options.listen;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string port = std::to_string(nPort);
    const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        error = "cannot listen on " + options.listen + ": " + gai_strerror(rc);
        return false;
    }
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        // A port the system picks is the same for every address.
        if (nPort == 0 && !fds.empty()) {
            const uint16_t nPicked = PortOf(fds[0]);
            if (ai->ai_family == AF_INET)
                reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_port = htons(nPicked);
            else
                reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_port = htons(nPicked);
        }
        const int fd = open(ai->ai_addr, ai->ai_addrlen, false);
        if (fd < 0) {
            error = "cannot listen on " + options.listen + " port " + port + ": " +
                    std::strerror(errno);
            continue;
        }
        fds.push_back(fd);
    }
    freeaddrinfo(found);
    if (fds.empty())
        return false;
    error.clear();
    return true;
}

class Loop {
public:
    Loop(const Options& options, int epollFd, int signalFd, std::vector<int> listeners)
        : m_options(options),
          m_epoll(epollFd),
          m_signal(signalFd),
          m_listeners(std::move(listeners)),
          m_relay(options, LogLine, RandomBits, NowMs()) {}

    int Run();

private:
    struct Socket {
        int fd = -1;
        ConnId id = 0;  // 0: forgotten by the relay, draining or lingering to its close
        bool bWantOut = false;
        bool bDraining = false;  // our end shut; reading what comes until the client's end
        int64_t nCloseByMs = 0;  // cut at this time (0: not yet being closed)
    };

    void Accept(int listener, int64_t nowMs);
    void OnReadable(Socket& s, int64_t nowMs);
    void Flush(Socket& s, int64_t nowMs);
    void Settle(int64_t nowMs);
    void Close(int fd);
    void Watch(Socket& s, bool bOut);

    const Options& m_options;
    int m_epoll;
    int m_signal;
    std::vector<int> m_listeners;
    Relay m_relay;
    // By descriptor (a Socket of fd -1 is none); a connection's id in the relay is its fd.
    std::vector<Socket> m_sockets;
    size_t m_nSockets = 0;
    // Connections with more to read than one turn took: read again before the loop sleeps.
    std::vector<int> m_readAgain;
    std::vector<int> m_readNow;
    // The connections one turn touched (kept: its capacity serves every turn).
    std::vector<ConnId> m_touched;

    Socket* SocketOf(int fd) {
        return fd >= 0 && static_cast<size_t>(fd) < m_sockets.size() && m_sockets[fd].fd == fd
                   ? &m_sockets[fd]
                   : nullptr;
    }
    bool m_bStopping = false;
    std::vector<char> m_buffer = std::vector<char>(kReadBytes);
};

void Loop::Watch(Socket& s, bool bOut) {
    if (bOut == s.bWantOut)
        return;
    s.bWantOut = bOut;
    epoll_event ev = {};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET | (bOut ? uint32_t(EPOLLOUT) : 0u);
    ev.data.fd = s.fd;
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, s.fd, &ev);
}

void Loop::Close(int fd) {
    Socket* s = SocketOf(fd);
    if (!s)
        return;
    if (s->id != 0)
        m_relay.Forget(s->id);
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    *s = Socket();
    --m_nSockets;
}

void Loop::Accept(int listener, int64_t nowMs) {
    for (int i = 0; i < kMaxEvents; ++i) {
        sockaddr_storage a = {};
        socklen_t n = sizeof a;
        const int fd =
            accept4(listener, reinterpret_cast<sockaddr*>(&a), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                LogLine("refused a connection: no file descriptor left (" +
                        std::string(std::strerror(errno)) + ")");
            }
            return;
        }
        const std::string address = AddressText(a);
        if (static_cast<int>(m_nSockets) >= m_options.limits.nMaxClients + kRefusalSlots) {
            static const char kFull[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 36\r\nConnection: close\r\n"
                "\r\nthe server is full: try again later\n";
            (void)!send(fd, kFull, sizeof kFull - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            LogLine("refused " + address + ": the server is full: try again later");
            close(fd);
            continue;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
        Socket s;
        s.fd = fd;
        s.id = m_relay.Open(address, nowMs, static_cast<ConnId>(fd));
        // Edge-triggered: a connection is read until it has no more (or its turn is over), so
        // the kernel need not look at it again until new bytes come.
        epoll_event ev = {};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        ev.data.fd = fd;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
        if (static_cast<size_t>(fd) >= m_sockets.size())
            m_sockets.resize(static_cast<size_t>(fd) + 1);
        m_sockets[fd] = s;
        ++m_nSockets;
    }
}

void Loop::OnReadable(Socket& s, int64_t nowMs) {
    for (int i = 0; i < kReadsPerTurn; ++i) {
        const ssize_t n = recv(s.fd, m_buffer.data(), m_buffer.size(), 0);
        if (n > 0) {
            if (s.id != 0 && !s.bDraining)
                m_relay.Read(s.id, std::string_view(m_buffer.data(), static_cast<size_t>(n)),
                             nowMs);
            if (static_cast<size_t>(n) < m_buffer.size())
                return;
            if (i + 1 == kReadsPerTurn)
                m_readAgain.push_back(s.fd);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // The client's end: lost, or closed after its goodbye.
        if (s.id != 0) {
            m_relay.Hangup(s.id, nowMs);
            m_relay.Forget(s.id);
            s.id = 0;
        }
        Close(s.fd);
        return;
    }
}

void Loop::Flush(Socket& s, int64_t nowMs) {
    if (s.id == 0)
        return;
    for (;;) {
        const std::string_view pending = m_relay.Pending(s.id);
        if (pending.empty())
            break;
        const ssize_t n = send(s.fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            m_relay.Hangup(s.id, nowMs);
            m_relay.Sent(s.id, pending.size(), nowMs);
            break;
        }
        m_relay.Sent(s.id, static_cast<size_t>(n), nowMs);
    }
    const bool bEmpty = m_relay.Pending(s.id).empty();
    if (m_relay.Finished(s.id)) {
        if (s.nCloseByMs == 0)
            s.nCloseByMs = nowMs + kLingerMs;
        if (bEmpty) {
            // All said: our end is shut, and the client's own end awaited a moment, so the last
            // bytes are not lost to a reset.
            m_relay.Forget(s.id);
            s.id = 0;
            shutdown(s.fd, SHUT_WR);
            s.bDraining = true;
            s.nCloseByMs = nowMs + kDrainMs;
        }
    }
    Watch(s, !bEmpty);
}

// Sends what the relay queued on every connection it touched.
void Loop::Settle(int64_t nowMs) {
    for (int pass = 0; pass < 4; ++pass) {
        m_relay.TakeTouched(m_touched);
        if (m_touched.empty())
            return;
        for (ConnId id : m_touched) {
            Socket* s = SocketOf(static_cast<int>(id));
            if (s && s->id == id)
                Flush(*s, nowMs);
        }
    }
}

int Loop::Run() {
    std::vector<epoll_event> events(kMaxEvents);
    int64_t nLastTickMs = NowMs();
    int64_t nStopByMs = 0;
    for (;;) {
        const int n =
            epoll_wait(m_epoll, events.data(), kMaxEvents, m_readAgain.empty() ? kTickMs : 0);
        const int64_t nowMs = NowMs();
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_signal) {
                signalfd_siginfo info;
                if (read(m_signal, &info, sizeof info) == sizeof info && !m_bStopping) {
                    LogLine(std::string("asked to end (") + strsignal(info.ssi_signo) + ")");
                    m_bStopping = true;
                    nStopByMs = nowMs + kShutdownMs;
                    for (int l : m_listeners) {
                        epoll_ctl(m_epoll, EPOLL_CTL_DEL, l, nullptr);
                        close(l);
                    }
                    m_listeners.clear();
                    m_relay.ShutDown(nowMs);
                }
                continue;
            }
            bool bListener = false;
            for (int l : m_listeners)
                if (fd == l) {
                    Accept(l, nowMs);
                    bListener = true;
                }
            if (bListener)
                continue;
            Socket* s = SocketOf(fd);
            if (!s)
                continue;
            if (events[i].events & EPOLLOUT)
                Flush(*s, nowMs);
            if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
                OnReadable(*s, nowMs);
        }
        // Those whose turn ended with bytes left.
        m_readNow.clear();
        m_readNow.swap(m_readAgain);
        for (int fd : m_readNow)
            if (Socket* s = SocketOf(fd))
                OnReadable(*s, nowMs);
        // What the batch queued goes out once for each connection it touched.
        Settle(nowMs);
        if (nowMs - nLastTickMs >= kTickMs / 2) {
            nLastTickMs = nowMs;
            m_relay.Tick(nowMs);
            Settle(nowMs);
            // Connections past their time to close.
            std::vector<int> cut;
            for (const Socket& s : m_sockets)
                if (s.fd >= 0 && s.nCloseByMs != 0 && nowMs >= s.nCloseByMs)
                    cut.push_back(s.fd);
            for (int fd : cut)
                Close(fd);
        }
        if (m_bStopping && (m_nSockets == 0 || nowMs >= nStopByMs)) {
            std::vector<int> left;
            for (const Socket& s : m_sockets)
                if (s.fd >= 0)
                    left.push_back(s.fd);
            for (int fd : left)
                Close(fd);
            LogLine("ended");
            return 0;
        }
    }
}

}  // namespace

int RunServer(const Options& options, std::string& error) {
    // A relay of many clients needs a descriptor each: the soft limit is raised to the hard one.
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    signal(SIGPIPE, SIG_IGN);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    const int signalFd = signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
    std::vector<int> listeners;
    if (!Listen(options, listeners, error))
        return 1;
    if (!options.webDir.empty()) {
        // Checked here so a mistyped folder is said at once.
        char real[4096];
        if (!realpath(options.webDir.c_str(), real)) {
            error = "cannot serve " + options.webDir + ": " + std::strerror(errno);
            return 1;
        }
    }
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.fd = signalFd;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, signalFd, &ev);
    std::string where;
    for (int fd : listeners) {
        ev.data.fd = fd;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
        sockaddr_storage a = {};
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        const std::string text = AddressText(a);
        where += (where.empty() ? "" : ", ") +
                 (text.find(':') != std::string::npos ? "[" + text + "]" : text) + ":" +
                 std::to_string(PortOf(fd));
    }
    LogLine("corvale-server " CORVALE_VERSION " listening on " + where +
            (options.webDir.empty() ? std::string() : ", serving " + options.webDir));
    Loop loop(options, epollFd, signalFd, listeners);
    const int rc = loop.Run();
    close(epollFd);
    close(signalFd);
    return rc;
}

}  // namespace server
