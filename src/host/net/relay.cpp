// The relay's client in a program: one TCP socket to corvale-server, the WebSocket handshake
// and frames over it (host/net/websocket.h), never blocking longer than the duel asks.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/net/relay_protocol.h"
#include "host/net/relay_text.h"
#include "host/net/relay_transport.h"
#include "host/net/transport.h"
#include "host/net/websocket.h"
#include "host/text/printable.h"

namespace net {

namespace {

// Milliseconds on the steady clock. Deadlines below are points on it, so setting the wall clock
// neither cuts a wait short nor stretches it.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A frame is one duel message and its header; the server's texts are far shorter.
constexpr size_t kMaxFrameBytes = kMaxMessageBytes + 16;
// What may wait to be sent: a server that takes nothing for this long is not relaying.
constexpr size_t kMaxOutBytes = 16 * kMaxMessageBytes;
constexpr size_t kReadBytes = 64 * 1024;

// Fills p with n bytes from the kernel, asking again after a short read. When the kernel gives no
// more, the mixing below fills the rest.
void RandomBytes(uint8_t* p, size_t n) {
    size_t nGot = 0;
    while (nGot < n) {
        const ssize_t r = getrandom(p + nGot, n - nGot, 0);
        if (r <= 0)
            break;
        nGot += static_cast<size_t>(r);
    }
    // Never short in practice; the masks then still differ from frame to frame.
    static uint64_t s_nMix = static_cast<uint64_t>(NowMs()) * 0x9e3779b97f4a7c15ULL | 1;
    // A xorshift state of zero would stay zero for ever, so the seed has its lowest bit set. The
    // state is static: a later call goes on from where the last one stopped instead of repeating
    // its bytes.
    for (size_t i = nGot; i < n; ++i) {
        s_nMix ^= s_nMix << 13;
        s_nMix ^= s_nMix >> 7;
        s_nMix ^= s_nMix << 17;
        p[i] = static_cast<uint8_t>(s_nMix);
    }
}

}  // namespace

// What the connection keeps between calls. After the handshake, outgoing bytes are framed into out
// and leave through Write, while incoming ones go through Read into decoder and come out as whole
// messages in Service.
struct RelayTransport::State {
    int fd = -1;
    std::string server;  // as a person writes it
    // When joining, the caller's code; when making a room, empty until the server has said it.
    std::string code;
    bool bMaking = true;
    bool bPaired = false;
    bool bClosed = false;  // nothing more comes
    bool bSentClose = false;
    // The stream is over, but messages already in the decoder may still be waiting. Service hands
    // those out before it turns this into an ending.
    bool bEof = false;
    LinkEnd nEnding = LINK_UP;  // why it closed, when not the other side's doing
    std::string line;
    ws::FrameDecoder decoder{ws::FrameDecoder::Side::kClient, kMaxFrameBytes};
    std::string out;
    // How much of the front of out has been sent already; a partial send moves this on instead of
    // shifting the whole string.
    size_t nOutSent = 0;

    // Only queues the frame; nothing is sent until Write. WebSocket requires a client to mask its
    // frames, each with a new unpredictable mask.
    void Frame(ws::Opcode op, const std::string& payload) {
        uint8_t mask[4];
        RandomBytes(mask, sizeof mask);
        ws::AppendFrame(out, op, payload, mask);
    }
    // Ends the relay for a reason of the server's (or the network's): one line, the ending.
    void Fail(LinkEnd nWhy, const std::string& why) {
        // The first ending stands: a later failure, often just a result of the first, must not
        // replace its line.
        if (bClosed)
            return;
        bClosed = true;
        nEnding = nWhy;
        line = why;
    }
    // The ending for a broken connection: before the pairing there was no usable server, after it
    // a running duel lost one.
    LinkEnd BrokenEnding() const { return bPaired ? LINK_SERVER_GONE : LINK_NO_SERVER; }
    // Sends what it can now; false when the connection is broken.
    bool Write() {
        while (fd >= 0 && nOutSent < out.size()) {
            const ssize_t n =
                send(fd, out.data() + nOutSent, out.size() - nOutSent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                nOutSent += static_cast<size_t>(n);
                continue;
            }
            // A full socket buffer is no failure: the rest stays in out for the next call. An
            // interrupted send is left for then too.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return true;
            return false;
        }
        if (nOutSent == out.size()) {
            out.clear();
            nOutSent = 0;
        } else if (nOutSent > (1 << 16)) {
            // Sent bytes are cut off only once more than 65536 have gathered, so a slow connection
            // does not move the queue's remainder after each small send.
            out.erase(0, nOutSent);
            nOutSent = 0;
        }
        return true;
    }
    // Reads what has come; false at the stream's end or an error.
    bool Read() {
        // One recv a call, at most 64 KiB; what is left makes the next poll return at once.
        char buffer[kReadBytes];
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)));
            return true;
        }
        // Zero bytes means that the server has ended its side, so only "nothing there yet" and an
        // interruption count as still open.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    // May be called again: fd goes back to -1, which Write, Service and Close all test.
    void CloseSocket() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

RelayTransport::RelayTransport() : m_p(new State) {}

// Frees the socket without a goodbye; the close frame is sent by Close, which has to be called
// first if it is wanted.
RelayTransport::~RelayTransport() {
    m_p->CloseSocket();
}

namespace {

// A TCP connection to one of the name's addresses within the deadline; -1 with a line.
int ConnectTcp(const std::string& host, uint16_t nPort, int64_t nDeadlineMs, std::string* pError) {
    addrinfo hints = {};
    // Both IPv4 and IPv6 addresses are asked for, and the loop below tries them in the order given
    // until one connects.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    const int nLookup = getaddrinfo(host.c_str(), std::to_string(nPort).c_str(), &hints, &pList);
    const std::string where = ServerForPeople(text::Printable(host), nPort);
    if (nLookup != 0) {
        *pError = "cannot find the server " + where + ": " + gai_strerror(nLookup);
        return -1;
    }
    std::string why = "no address";
    int fd = -1;
    for (addrinfo* p = pList; p != nullptr && fd < 0; p = p->ai_next) {
        // Non-blocking, so that connect returns at once and the wait for it can be bounded by
        // poll. The socket stays so for its whole life.
        fd = socket(p->ai_family, p->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, p->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        int nError = 0;
        if (connect(fd, p->ai_addr, p->ai_addrlen) != 0) {
            nError = errno;
            if (nError == EINPROGRESS) {
                // The socket becomes writable when the attempt is over, whether it worked or not,
                // so SO_ERROR has to be read for the result: 0 means connected. The deadline is
                // one for the whole list, not one for each address.
                pollfd pfd = {fd, POLLOUT, 0};
                const int64_t nLeft = nDeadlineMs - NowMs();
                const int nReady = nLeft > 0 ? poll(&pfd, 1, static_cast<int>(nLeft)) : 0;
                socklen_t nLength = sizeof nError;
                if (nReady <= 0)
                    nError = ETIMEDOUT;
                else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0)
                    nError = errno;
            }
        }
        if (nError != 0) {
            why = nError == ETIMEDOUT ? "nobody answers in time" : std::strerror(nError);
            // The reason was put in words from the saved nError, so close may change errno here.
            // With fd at -1 the loop goes on to the next address.
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(pList);
    if (fd < 0) {
        *pError = "cannot reach the server " + where + ": " + why;
        return -1;
    }
    const int nOn = 1;
    // Duel messages are small and wanted at once; without this the kernel may hold one back until
    // earlier data is acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
    return fd;
}

}  // namespace

// Connects, upgrades to WebSocket and sends the first request; an empty code makes a room, any
// other joins it. True does not mean paired: that comes later from Service. Each failure gives the
// same line in pError and, through Fail, in ClosedEnding. After a failed handshake the socket
// stays open until Close or the destructor.
bool RelayTransport::Open(const std::string& server, const std::string& code, int nConnectMs,
                          std::string* pError) {
    State& s = *m_p;
    std::string host;
    uint16_t nPort = 0;
    if (!SplitServer(server, &host, &nPort, pError)) {
        s.Fail(LINK_NO_SERVER, *pError);
        return false;
    }
    s.server = ServerForPeople(text::Printable(host), nPort);
    s.bMaking = code.empty();
    s.code = code;
    // One deadline for connecting and handshake together, 15 seconds when the caller gives no
    // positive time.
    const int64_t nDeadline = NowMs() + (nConnectMs > 0 ? nConnectMs : 15000);
    s.fd = ConnectTcp(host, nPort, nDeadline, pError);
    if (s.fd < 0) {
        s.Fail(LINK_NO_SERVER, *pError);
        return false;
    }
    // The handshake: the upgrade asked, the answer read whole within the deadline.
    uint8_t key[16];
    RandomBytes(key, sizeof key);
    const std::string clientKey = ws::ClientKey(key);
    s.out = ws::UpgradeRequest(ServerForPeople(host, nPort), relay::kPath, clientKey,
                               relay::kSubprotocol);
    std::string head;
    size_t nHeadBytes = 0;
    ws::HttpResponse response;
    std::string why;
    bool bHead = false;
    for (;;) {
        if (!s.Write()) {
            *pError = "the server " + s.server + " closed the connection at once";
            break;
        }
        // Parsed before the next recv, so an answer that came whole is used even if the server
        // closed right after it.
        const ws::HeadResult result = ws::ParseResponseHead(head, response, nHeadBytes, why);
        if (result == ws::HeadResult::kDone) {
            bHead = true;
            break;
        }
        if (result != ws::HeadResult::kIncomplete) {
            *pError =
                "the server " + s.server + " does not answer as a relay: " + text::Printable(why);
            break;
        }
        const int64_t nLeft = nDeadline - NowMs();
        // POLLOUT is asked for only while bytes are waiting. A socket is writable nearly all the
        // time, so asking without need would make poll return at once and the loop spin.
        pollfd pfd = {s.fd, static_cast<short>(POLLIN | (s.out.empty() ? 0 : POLLOUT)), 0};
        if (nLeft <= 0 || poll(&pfd, 1, static_cast<int>(nLeft)) <= 0) {
            *pError = "the server " + s.server + " did not answer in time";
            break;
        }
        char buffer[4096];
        const ssize_t n = recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            *pError = "the server " + s.server + " closed the connection without an answer";
            break;
        }
        if (n > 0)
            head.append(buffer, static_cast<size_t>(n));
    }
    if (!bHead) {
        s.Fail(LINK_NO_SERVER, *pError);
        return false;
    }
    if (response.nStatus != 101) {
        // Refused over HTTP (a limit, or no relay there): the body's first line says why.
        std::string body = head.substr(nHeadBytes);
        // Only the part of the body that came along with the head is looked at. If that gives no
        // text, the status line's reason is shown instead.
        body = body.substr(0, body.find_first_of("\r\n")).substr(0, relay::kMaxTextBytes);
        *pError =
            "the server " + s.server + " refuses: HTTP " + std::to_string(response.nStatus) +
            (body.empty() ? " " + text::Printable(response.reason) : ", " + text::Printable(body));
        s.Fail(LINK_REFUSED, *pError);
        return false;
    }
    if (!ws::CheckUpgradeResponse(response, clientKey, relay::kSubprotocol, why)) {
        *pError = "the server " + s.server + " does not speak the relay: " + text::Printable(why);
        s.Fail(LINK_NO_SERVER, *pError);
        return false;
    }
    // Frames may follow the head in the same read.
    s.decoder.Feed(std::string_view(head).substr(nHeadBytes));
    // The first frame on the connection asks for the room. What this Write cannot send stays
    // queued for Service or Flush.
    s.Frame(ws::OP_TEXT, s.bMaking ? relay::Make() : relay::Join(code));
    if (!s.Write()) {
        *pError = "the connection to the server " + s.server + " was lost";
        s.Fail(LINK_NO_SERVER, *pError);
        return false;
    }
    return true;
}

const std::string& RelayTransport::Code() const {
    return m_p->code;
}

// Gives at most one event a call. Each pass first takes a message from the decoder, and only when
// none is whole does it look at the stream's end, send the queue and wait for more. pMessage is
// filled only with EV_MESSAGE.
Link::Event RelayTransport::Service(int nTimeoutMs, std::vector<uint8_t>* pMessage) {
    State& s = *m_p;
    const int64_t nDeadline = NowMs() + (nTimeoutMs > 0 ? nTimeoutMs : 0);
    for (;;) {
        if (s.bClosed || s.fd < 0)
            return EV_CLOSED;
        // What has come first, in order, then the stream's end.
        ws::Message m;
        const ws::FrameDecoder::Result result = s.decoder.Next(m);
        if (result == ws::FrameDecoder::Result::kError) {
            s.Frame(ws::OP_CLOSE, ws::ClosePayload(s.decoder.CloseCode(), ""));
            s.Write();
            s.Fail(s.BrokenEnding(), "the server sent " + text::Printable(s.decoder.Why()) +
                                         (s.bPaired ? ": the duel ends" : ""));
            return EV_CLOSED;
        }
        if (result == ws::FrameDecoder::Result::kMessage) {
            switch (m.op) {
                case ws::OP_BINARY:
                    // Binary frames belong to the duel and have no meaning until both sides are
                    // in, so one that comes earlier ends the link.
                    if (!s.bPaired) {
                        s.Fail(LINK_NO_SERVER,
                               "the server sent the duel's data before the pairing");
                        return EV_CLOSED;
                    }
                    pMessage->assign(m.payload.begin(), m.payload.end());
                    return EV_MESSAGE;
                case ws::OP_TEXT: {
                    std::string line;
                    const ServerSaid said = ReadServerText(m.payload, s.bMaking, !s.code.empty(),
                                                           s.bPaired, &s.code, &line);
                    // Returns before the timeout is used up, so the caller can show Code()
                    // straight away.
                    if (said == SAID_CODE)
                        return EV_NONE;
                    if (said == SAID_PAIRED) {
                        s.bPaired = true;
                        return EV_CONNECTED;
                    }
                    if (said == SAID_GONE) {
                        // The other side's leaving: the duel says what that means.
                        s.Fail(LINK_UP, "");
                        return EV_CLOSED;
                    }
                    // The server's own error is a refusal before the pairing and the loss of the
                    // server after it. Junk is judged like a broken connection.
                    s.Fail(said == SAID_ERROR ? (s.bPaired ? LINK_SERVER_GONE : LINK_REFUSED)
                                              : s.BrokenEnding(),
                           line);
                    return EV_CLOSED;
                }
                case ws::OP_PING:
                    // The answer carries the ping's payload back, as WebSocket asks. It is queued
                    // here and goes out with a later Write.
                    s.Frame(ws::OP_PONG, m.payload);
                    continue;
                case ws::OP_CLOSE: {
                    uint16_t nCode = 0;
                    std::string reason;
                    ws::ReadClosePayload(m.payload, nCode, reason);
                    if (!s.bSentClose) {
                        // 1005 stands for "no code was given" and must never be sent itself, so it
                        // is answered with 1000, a normal close. Other codes are sent back as they
                        // came.
                        s.Frame(ws::OP_CLOSE, ws::ClosePayload(nCode == 1005 ? 1000 : nCode, ""));
                        s.bSentClose = true;
                        s.Write();
                    }
                    s.Fail(s.bPaired ? LINK_SERVER_GONE : LINK_REFUSED,
                           std::string(s.bPaired ? "the server ended the duel"
                                                 : "the server closed the connection") +
                               (reason.empty() ? "" : ": " + text::Printable(reason)));
                    return EV_CLOSED;
                }
                default:
                    continue;
            }
        }
        // Reached only when the decoder has no whole message left, so what the server sent before
        // the end is not lost.
        if (s.bEof) {
            s.Fail(s.bPaired ? LINK_SERVER_GONE : LINK_NO_SERVER,
                   "the connection to the server " + s.server + " was lost" +
                       (s.bPaired ? ": the duel ends" : ""));
            return EV_CLOSED;
        }
        if (!s.Write()) {
            s.bEof = true;
            continue;
        }
        const int64_t nLeft = nDeadline - NowMs();
        pollfd pfd = {s.fd, static_cast<short>(POLLIN | (s.out.empty() ? 0 : POLLOUT)), 0};
        // Once the time is up this only looks, without waiting. With a timeout of 5 ms and a
        // silent server, the first pass waits 5 ms, and the second finds nLeft at 0, polls once
        // more and returns EV_NONE.
        const int nReady = poll(&pfd, 1, nLeft > 0 ? static_cast<int>(nLeft) : 0);
        if (nReady < 0 && errno != EINTR)
            s.bEof = true;
        else if (nReady > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !s.Read())
            s.bEof = true;
        else if (nReady <= 0 && nLeft <= 0)
            return EV_NONE;
    }
}

bool RelayTransport::Connected() const {
    return m_p->bPaired && !m_p->bClosed;
}

// Queues a duel message; Flush or Service sends it. True says only that it was taken into the
// queue.
bool RelayTransport::Send(const std::vector<uint8_t>& message) {
    State& s = *m_p;
    if (!Connected() || message.size() > kMaxMessageBytes)
        return false;
    // Counts only unsent bytes, and does so before adding, so the queue can pass the bound by one
    // message.
    if (s.out.size() - s.nOutSent > kMaxOutBytes) {
        s.Fail(LINK_SERVER_GONE, "the server " + s.server + " takes nothing more: the duel ends");
        return false;
    }
    s.Frame(ws::OP_BINARY, std::string(message.begin(), message.end()));
    return true;
}

// Sends without waiting. A failure is only noted here, and the next Service reports it after the
// messages still in the decoder.
void RelayTransport::Flush() {
    State& s = *m_p;
    if (!s.Write())
        s.bEof = true;
}

// Waits up to nWaitMs for the server to close, throwing away what still arrives. With 0 the queue
// gets a single attempt. A second call does nothing, as fd is then -1.
void RelayTransport::Close(int nWaitMs) {
    State& s = *m_p;
    if (s.fd < 0)
        return;
    // What is queued goes first, then the goodbye; the server answers it and closes.
    if (!s.bSentClose) {
        // Skipped when Service has already answered the server's close: a side sends one close
        // frame only.
        s.Frame(ws::OP_CLOSE, ws::ClosePayload(ws::kCloseNormal, ""));
        s.bSentClose = true;
    }
    const int64_t nDeadline = NowMs() + (nWaitMs > 0 ? nWaitMs : 0);
    bool bOpen = s.Write();
    while (bOpen) {
        const int64_t nLeft = nDeadline - NowMs();
        if (nLeft <= 0)
            break;
        pollfd pfd = {s.fd, static_cast<short>(POLLIN | (s.out.empty() ? 0 : POLLOUT)), 0};
        if (poll(&pfd, 1, static_cast<int>(nLeft)) <= 0)
            break;
        char buffer[4096];
        if ((pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0)
            break;
        bOpen = s.Write();
    }
    // An ending found earlier keeps its reason and line; a plain close by this side counts as
    // LINK_UP.
    if (!s.bClosed) {
        s.bClosed = true;
        s.nEnding = LINK_UP;
    }
    s.CloseSocket();
}

// The socket's far end is the server, not the other player, so the server is what gets named.
std::string RelayTransport::PeerAddress() const {
    return "through the server " + m_p->server;
}

// Until the link has closed this gives LINK_UP and an empty line. pLine may be null when only the
// ending is wanted.
LinkEnd RelayTransport::ClosedEnding(std::string* pLine) const {
    if (pLine != nullptr)
        *pLine = m_p->line;
    return m_p->bClosed ? m_p->nEnding : LINK_UP;
}

}  // namespace net
