// The relay's client in a page: the browser's own WebSocket (a page opens no socket of its
// own), which frames, masks and answers pings itself. What comes from it waits in a queue on
// the page's side until the program takes it, one message at a time; the program's waits
// yield to the browser until something comes or their time is up. The server's texts are read
// here, as the program reads them.
#include <emscripten.h>

#include <chrono>

#include "host/net/relay_protocol.h"
#include "host/net/relay_text.h"
#include "host/net/relay_transport.h"
#include "host/net/transport.h"
#include "host/text/printable.h"

namespace {

// clang-format off
// Opens the WebSocket: Module.corvaleRelayUrl when the page chose it (the server it came from,
// or its ?server=), else ws(s)://SERVER/duel. 0 when the browser refuses the address at once.
EM_JS(int, corvale_relay_open, (const char* szServer), {
    const server = UTF8ToString(szServer);
    const secure = location.protocol === "https:";
    const url = Module["corvaleRelayUrl"] || ((secure ? "wss://" : "ws://") + server + "/duel");
    const relay = { queue: [], wake: null, socket: null };
    Module["corvaleRelay"] = relay;
    const push = (item) => {
        relay.queue.push(item);
        if (relay.wake) { const wake = relay.wake; relay.wake = null; wake(); }
    };
    try {
        relay.socket = new WebSocket(url, "corvale-duel.1");
    } catch (e) {
        return 0;
    }
    relay.socket.binaryType = "arraybuffer";
    relay.socket.onopen = () => push({ kind: 1, bytes: new Uint8Array(0) });
    relay.socket.onmessage = (e) => {
        if (typeof e.data === "string") push({ kind: 2, bytes: new TextEncoder().encode(e.data) });
        else push({ kind: 3, bytes: new Uint8Array(e.data) });
    };
    relay.socket.onclose = (e) => push({ kind: 4, code: e.code,
        bytes: new TextEncoder().encode(e.reason || "") });
    return 1;
});

// The next item's kind (0: none yet, 1 open, 2 text, 3 binary, 4 closed) and its size.
EM_JS(int, corvale_relay_peek, (int* pnBytes), {
    const relay = Module["corvaleRelay"];
    if (!relay || relay.queue.length === 0) return 0;
    HEAP32[pnBytes >> 2] = relay.queue[0].bytes.length;
    return relay.queue[0].kind;
});

// Takes the next item into pBytes (room for its size, as peeked); a closing's code.
EM_JS(int, corvale_relay_take, (unsigned char* pBytes), {
    const item = Module["corvaleRelay"].queue.shift();
    HEAPU8.set(item.bytes, pBytes);
    return item.code || 0;
});

EM_JS(int, corvale_relay_send, (const unsigned char* pBytes, int nBytes, int bText), {
    const relay = Module["corvaleRelay"];
    if (!relay || !relay.socket || relay.socket.readyState !== 1) return 0;
    const bytes = HEAPU8.slice(pBytes, pBytes + nBytes);
    relay.socket.send(bText ? new TextDecoder().decode(bytes) : bytes);
    return 1;
});

// Bytes the browser still holds to send.
EM_JS(double, corvale_relay_buffered, (), {
    const relay = Module["corvaleRelay"];
    return relay && relay.socket ? relay.socket.bufferedAmount : 0;
});

EM_JS(void, corvale_relay_close, (), {
    const relay = Module["corvaleRelay"];
    if (relay && relay.socket && relay.socket.readyState <= 1) relay.socket.close(1000);
});

// Yields to the browser for at most fMs, waking as soon as something comes (an import that
// may pause: web/web.cmake lists it for ASYNCIFY).
EM_JS(void, corvale_relay_wait, (double fMs), {
    const relay = Module["corvaleRelay"];
    Asyncify.handleSleep((wakeUp) => {
        if (!relay || relay.queue.length > 0) { setTimeout(wakeUp, 0); return; }
        let woken = false;
        const once = () => { if (!woken) { woken = true; relay.wake = null; wakeUp(); } };
        relay.wake = once;
        setTimeout(once, fMs);
    });
});

// The page hears of the room's code (to show it with its link) and of the pairing.
EM_JS(void, corvale_relay_tell_page, (const char* szWhat, const char* szCode), {
    const hook = Module["corvaleRelayHeard"];
    if (hook) hook(UTF8ToString(szWhat), UTF8ToString(szCode));
});
// clang-format on

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What may wait in the browser to be sent: a server that takes nothing is not relaying.
constexpr double kMaxBufferedBytes = 16.0 * net::kMaxMessageBytes;

}  // namespace

namespace net {

struct RelayTransport::State {
    std::string server;
    std::string code;
    bool bMaking = true;
    bool bOpen = false;
    bool bPaired = false;
    bool bClosed = false;
    LinkEnd nEnding = LINK_UP;
    std::string line;

    void Fail(LinkEnd nWhy, const std::string& why) {
        if (bClosed)
            return;
        bClosed = true;
        nEnding = nWhy;
        line = why;
        corvale_relay_close();
    }
    void SendText(const std::string& text) {
        corvale_relay_send(reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<int>(text.size()), 1);
    }
};

RelayTransport::RelayTransport() : m_p(new State) {}

RelayTransport::~RelayTransport() {
    corvale_relay_close();
}

bool RelayTransport::Open(const std::string& server, const std::string& code, int nConnectMs,
                          std::string* pError) {
    State& s = *m_p;
    std::string host;
    uint16_t nPort = 0;
    if (!SplitServer(server, &host, &nPort, pError)) {
        s.Fail(LINK_NO_SERVER, *pError);
        return false;
    }
    s.server = text::Printable(server);
    s.bMaking = code.empty();
    s.code = code;
    if (corvale_relay_open(server.c_str()) == 0) {
        *pError = "the browser will not connect to the server " + s.server;
        s.Fail(LINK_NO_SERVER, *pError);
        return false;
    }
    // The browser's handshake: open, or closed without ever opening.
    const int64_t nDeadline = NowMs() + (nConnectMs > 0 ? nConnectMs : 15000);
    while (!s.bOpen) {
        int nBytes = 0;
        const int nKind = corvale_relay_peek(&nBytes);
        if (nKind == 1) {
            std::vector<unsigned char> none(1);
            corvale_relay_take(none.data());
            s.bOpen = true;
        } else if (nKind != 0) {
            // A browser says no more than that it could not (it hides the reason from a page).
            *pError = "cannot reach the server " + s.server + " (or it refuses the relay)";
            s.Fail(LINK_NO_SERVER, *pError);
            return false;
        } else if (NowMs() >= nDeadline) {
            *pError = "the server " + s.server + " did not answer in time";
            s.Fail(LINK_NO_SERVER, *pError);
            return false;
        } else {
            corvale_relay_wait(50);
        }
    }
    s.SendText(s.bMaking ? relay::Make() : relay::Join(code));
    return true;
}

const std::string& RelayTransport::Code() const {
    return m_p->code;
}

Link::Event RelayTransport::Service(int nTimeoutMs, std::vector<uint8_t>* pMessage) {
    State& s = *m_p;
    const int64_t nDeadline = NowMs() + (nTimeoutMs > 0 ? nTimeoutMs : 0);
    for (;;) {
        if (s.bClosed)
            return EV_CLOSED;
        int nBytes = 0;
        const int nKind = corvale_relay_peek(&nBytes);
        if (nKind == 0) {
            const int64_t nLeft = nDeadline - NowMs();
            if (nLeft <= 0)
                return EV_NONE;
            corvale_relay_wait(static_cast<double>(nLeft));
            continue;
        }
        // The browser bounds nothing: a message longer than the duel's is refused here.
        std::vector<unsigned char> bytes(static_cast<size_t>(nBytes) + 1);
        const int nCode = corvale_relay_take(bytes.data());
        bytes.resize(static_cast<size_t>(nBytes));
        if (nKind == 3) {
            if (!s.bPaired) {
                s.Fail(LINK_NO_SERVER, "the server sent the duel's data before the pairing");
                return EV_CLOSED;
            }
            if (bytes.size() > kMaxMessageBytes) {
                s.Fail(LINK_SERVER_GONE, "the server sent a message too long for the duel");
                return EV_CLOSED;
            }
            pMessage->assign(bytes.begin(), bytes.end());
            return EV_MESSAGE;
        }
        if (nKind == 2) {
            std::string line;
            const ServerSaid said =
                ReadServerText(std::string(bytes.begin(), bytes.end()), s.bMaking, !s.code.empty(),
                               s.bPaired, &s.code, &line);
            if (said == SAID_CODE) {
                corvale_relay_tell_page("code", s.code.c_str());
                return EV_NONE;
            }
            if (said == SAID_PAIRED) {
                s.bPaired = true;
                corvale_relay_tell_page("paired", s.code.c_str());
                return EV_CONNECTED;
            }
            if (said == SAID_GONE) {
                s.Fail(LINK_UP, "");
                return EV_CLOSED;
            }
            s.Fail(said == SAID_ERROR ? (s.bPaired ? LINK_SERVER_GONE : LINK_REFUSED)
                                      : (s.bPaired ? LINK_SERVER_GONE : LINK_NO_SERVER),
                   line);
            return EV_CLOSED;
        }
        if (nKind == 4) {
            const std::string reason(bytes.begin(), bytes.end());
            s.Fail(s.bPaired ? LINK_SERVER_GONE : LINK_REFUSED,
                   std::string(s.bPaired ? "the connection to the server was lost: the duel ends"
                                         : "the server closed the connection") +
                       (reason.empty() ? "" : " (" + text::Printable(reason) + ")") +
                       (nCode != 0 && nCode != 1000 && nCode != 1005
                            ? " [" + std::to_string(nCode) + "]"
                            : ""));
            return EV_CLOSED;
        }
    }
}

bool RelayTransport::Connected() const {
    return m_p->bPaired && !m_p->bClosed;
}

bool RelayTransport::Send(const std::vector<uint8_t>& message) {
    State& s = *m_p;
    if (!Connected() || message.size() > kMaxMessageBytes)
        return false;
    if (corvale_relay_buffered() > kMaxBufferedBytes) {
        s.Fail(LINK_SERVER_GONE, "the server " + s.server + " takes nothing more: the duel ends");
        return false;
    }
    return corvale_relay_send(message.data(), static_cast<int>(message.size()), 0) != 0;
}

void RelayTransport::Flush() {
    // The browser sends at once.
}

void RelayTransport::Close(int nWaitMs) {
    State& s = *m_p;
    // What is queued goes first: the browser sends its close after it.
    const int64_t nDeadline = NowMs() + (nWaitMs > 0 ? nWaitMs : 0);
    while (!s.bClosed && corvale_relay_buffered() > 0 && NowMs() < nDeadline)
        corvale_relay_wait(10);
    if (!s.bClosed) {
        s.bClosed = true;
        s.nEnding = LINK_UP;
    }
    corvale_relay_close();
}

std::string RelayTransport::PeerAddress() const {
    return "through the server " + m_p->server;
}

LinkEnd RelayTransport::ClosedEnding(std::string* pLine) const {
    if (pLine != nullptr)
        *pLine = m_p->line;
    return m_p->bClosed ? m_p->nEnding : LINK_UP;
}

}  // namespace net
