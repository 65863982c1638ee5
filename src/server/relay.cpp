/*
 * Holds the connections and rooms of the server and decides what each client is sent, without
 * touching a socket itself. The caller opens a connection, gives its bytes to Read, then takes the
 * touched ids, sends what Pending shows and reports it with Sent; once a connection is Finished
 * and drained it is closed and forgotten. A connection starts as HTTP and is either answered once
 * or upgraded to a WebSocket that makes or joins a room, after which binary messages go straight
 * to its peer. Only Forget destroys a connection, so references stay good while handlers refuse or
 * finish either side. Time comes in as an argument, and Tick applies the deadlines.
 */
#include "server/relay.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "corvale_version.h"
#include "host/net/relay_protocol.h"
#include "host/text/printable.h"
#include "server/web_files.h"

namespace server {

namespace {

// A file goes out in pieces of this size, the next read when what is pending falls below it.
constexpr size_t kFileChunk = 64 * 1024;
// A buffer larger than this is given back once it is empty (a room's memory stays small
// between the duel's rare large messages).
constexpr size_t kKeepCapacity = 16 * 1024;
// Ids below this are found by index (the loop's are descriptors, which stay small).
constexpr ConnId kIndexedIds = 1 << 20;

// A connection moves down this list and does not come back. A maker passes through kWaiting, while
// a joiner goes from kHello straight to kPaired. Being finished is a separate flag, since it can
// happen in any of these states.
enum class State {
    kHead,     // reading the HTTP head
    kHttpOut,  // answering it (a body or a file); closed when sent
    kHello,    // a WebSocket that has not said its room yet
    kWaiting,  // made a room, waits for the second side
    kPaired,   // in a duel
};

// A status missing here still makes a valid answer, with "Error" as its phrase.
const char* ReasonPhrase(int nStatus) {
    switch (nStatus) {
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 414:
            return "URI Too Long";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

// Whole seconds print without a fraction and others with one digit: 10000 gives "10" and 1500
// gives "1.5".
std::string Seconds(int64_t nMs) {
    char text[32];
    if (nMs % 1000 == 0)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(nMs / 1000));
    else
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(nMs) / 1000);
    return text;
}

}  // namespace

// Owned by m_connections. The index m_byId and the peer fields hold plain pointers to it, so both
// must be cleared before it is destroyed; Forget does this, through Leave for the peer.
struct Relay::Connection {
    Connection(ConnId nId, size_t nMaxMessage)
        : id(nId), decoder(ws::FrameDecoder::Side::kServer, nMaxMessage) {}
    ConnId id;
    std::string address;
    std::string addressKey;
    // It decides how Refuse speaks: an HTTP answer, or a WebSocket frame.
    State state = State::kHead;
    std::string head;
    ws::FrameDecoder decoder;
    // The bytes from nOutAt on are still to be sent. A partial send only moves nOutAt, so the rest
    // need not be copied down.
    std::string out;
    size_t nOutAt = 0;
    // Owned while it is not negative: whoever closes it must set it back to -1, or the next one to
    // look would close it again.
    int fileFd = -1;
    uint64_t nFileLeft = 0;
    // Over a limit when it came: said as soon as its head is read.
    std::string refusal;
    uint16_t nRefusalClose = ws::kCloseTryLater;
    int nRefusalStatus = 503;
    int64_t nOpenedMs = 0;
    int64_t nHeardMs = 0;   // the last bytes from it
    int64_t nActiveMs = 0;  // the last bytes either way
    // Set when Tick has pinged during the present silence, so that one silence brings one ping;
    // any bytes from the client clear it.
    bool bPinged = false;
    double tokens = 0;  // the byte-rate bucket
    int64_t nTokensMs = 0;
    std::string room;            // its room's code
    Connection* peer = nullptr;  // its other side, once paired
    bool bMaker = false;
    uint64_t nBytesPassed = 0;  // its messages passed to its other side
    // Nothing more is read from it, but what is queued may still be sent. It stays in the maps
    // until Forget.
    bool bFinished = false;
    // Its id is already in m_touched, which keeps the id from being listed twice.
    bool bTouched = false;
};

// The sides are kept by id and looked up when needed. A joiner of 0 means nobody has joined, which
// works because Open does not give out 0 as an id.
struct Relay::Room {
    std::string code;
    ConnId maker = 0;
    ConnId joiner = 0;
    // Copied from the maker so that EndRoom takes the room off the same address count it was added
    // to.
    std::string makerKey;
    int64_t nMadeMs = 0;
    int64_t nPairedMs = 0;
    uint64_t nBytes = 0;
};

// Clearing the last 8 of the 16 bytes puts the addresses of one /64 network under one key, so
// moving about within it gains no extra connections or rooms. An IPv4 address, or text that does
// not parse, is its own key.
std::string AddressKey(const std::string& address) {
    in6_addr a6;
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &a6) != 1)
        return address;
    for (int i = 8; i < 16; ++i)
        a6.s6_addr[i] = 0;
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &a6, text, sizeof text);
    return std::string(text) + "/64";
}

Relay::Relay(const Options& options, LogFn log, RandomFn random, int64_t nStartMs)
    : m_options(options), m_log(std::move(log)), m_random(std::move(random)), m_nStartMs(nStartMs) {
    if (!m_options.webDir.empty())
        m_webRoot = WebRoot(m_options.webDir);
}

// Only the files being sent need closing by hand; the rest frees itself.
Relay::~Relay() {
    for (auto& [id, c] : m_connections)
        if (c->fileFd >= 0)
            close(c->fileFd);
}

// Gives null for an id that is unknown or already forgotten, and the callers take that as a
// connection that is gone. Larger ids, such as those Open makes up, go through the map.
Relay::Connection* Relay::Find(ConnId id) const {
    if (id < kIndexedIds)
        return id < m_byId.size() ? m_byId[id] : nullptr;
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void Relay::Log(const std::string& line) const {
    if (m_log)
        m_log(line);
}

void Relay::Touch(Connection& c) {
    if (!c.bTouched) {
        c.bTouched = true;
        m_touched.push_back(c.id);
    }
}

// The flags are cleared as the list is handed over, so a connection touched again later is listed
// again. An id forgotten in the meantime may still be in the list, hence the test.
void Relay::TakeTouched(std::vector<ConnId>& out) {
    out.clear();
    out.swap(m_touched);
    for (ConnId id : out)
        if (Connection* c = Find(id))
            c->bTouched = false;
}

// For raw HTTP bytes; after the upgrade everything must go through QueueFrame, or the client would
// lose track of where frames begin.
void Relay::Queue(Connection& c, std::string_view bytes) {
    c.out.append(bytes);
    Touch(c);
}

void Relay::QueueFrame(Connection& c, ws::Opcode op, std::string_view payload) {
    ws::AppendFrame(c.out, op, payload);
    Touch(c);
}

// A connection over a limit is still opened, with the refusal kept for later: until its head is
// read it is not known whether to answer in HTTP or in a frame. Only the first reason that applies
// is kept.
ConnId Relay::Open(const std::string& address, int64_t nowMs, ConnId id) {
    // An id of 0 or one in use is replaced by a made-up one. Its top bit keeps it apart from
    // descriptors and out of the index.
    if (id == 0 || m_connections.count(id))
        id = m_nNextId++ | (ConnId(1) << 63);
    auto c = std::make_unique<Connection>(id, m_options.limits.nMaxMessageBytes);
    c->address = address;
    c->addressKey = AddressKey(address);
    c->nOpenedMs = c->nHeardMs = c->nActiveMs = c->nTokensMs = nowMs;
    c->tokens = static_cast<double>(m_options.limits.nBurstBytes);
    // This count already includes the new connection while m_connections.size() below does not,
    // hence > in one test and >= in the other: with a limit of 16 the 17th from an address is
    // refused. The proxy's own address is exempt, and its clients are counted in Answer.
    const int nFrom = ++m_connectionsFrom[c->addressKey];
    if (m_bShuttingDown) {
        c->refusal = "the server is shutting down";
        c->nRefusalClose = ws::kCloseGoingAway;
    } else if (static_cast<int>(m_connections.size()) >= m_options.limits.nMaxClients) {
        c->refusal = "the server is full: try again later";
    } else if (nFrom > m_options.limits.nMaxConnectionsPerAddress && address != m_options.proxy) {
        c->refusal = "too many connections from your address";
        c->nRefusalStatus = 429;
    }
    if (id < kIndexedIds) {
        if (id >= m_byId.size())
            m_byId.resize(static_cast<size_t>(id) + 1, nullptr);
        // The plain pointer stays right after the move below, because moving a unique_ptr leaves
        // the object where it is.
        m_byId[id] = c.get();
    }
    m_connections.emplace(id, std::move(c));
    return id;
}

// Touched so that the caller comes to look at it even when nothing new was queued.
void Relay::Finish(Connection& c) {
    c.bFinished = true;
    Touch(c);
}

// Leave must run first, while the connection can still be found: it ends the room and clears the
// peer's pointer to this one. After that the id may be used again for a new connection.
void Relay::Forget(ConnId id) {
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    Leave(c, "its side's connection closed");
    if (c.fileFd >= 0)
        close(c.fileFd);
    // An address with nothing left is erased, so the map does not grow with each address ever
    // seen.
    if (--m_connectionsFrom[c.addressKey] <= 0)
        m_connectionsFrom.erase(c.addressKey);
    if (id < m_byId.size())
        m_byId[id] = nullptr;
    m_connections.erase(it);
}

// The view points into the connection's own buffer: anything that queues, and Sent too, may make
// it invalid, so take it anew each time.
std::string_view Relay::Pending(ConnId id) const {
    const Connection* c = Find(id);
    if (!c)
        return {};
    return std::string_view(c->out).substr(c->nOutAt);
}

void Relay::Sent(ConnId id, size_t nBytes, int64_t nowMs) {
    Connection* c = Find(id);
    if (!c)
        return;
    // With 100 bytes queued and 60 sent, nOutAt becomes 60 and Pending shows the last 40.
    c->nOutAt = std::min(c->out.size(), c->nOutAt + nBytes);
    if (nBytes > 0)
        c->nActiveMs = nowMs;
    // clear() would keep the memory, so a large buffer is swapped with an empty string to free it.
    if (c->nOutAt == c->out.size()) {
        c->nOutAt = 0;
        if (c->out.capacity() > kKeepCapacity)
            std::string().swap(c->out);
        else
            c->out.clear();
    }
    // Comes after the reset so that the next piece of a file starts at the front of an empty
    // buffer.
    RefillFile(*c);
}

// True for an unknown id as well. It does not mean that all is sent: Pending may still hold the
// last words.
bool Relay::Finished(ConnId id) const {
    const Connection* c = Find(id);
    return !c || c->bFinished;
}

void Relay::Read(ConnId id, std::string_view bytes, int64_t nowMs) {
    Connection* c = Find(id);
    if (!c || c->bFinished || bytes.empty())
        return;
    c->nHeardMs = c->nActiveMs = nowMs;
    // The silence is over, so a later one may be pinged again.
    c->bPinged = false;
    // 1. The byte rate: the bucket fills at the rate, up to the burst; a client that empties it
    // is flooding.
    const Limits& limits = m_options.limits;
    // With the defaults, 500 ms add 131072 tokens, and an empty bucket is full again after 4
    // seconds. Time beyond that adds nothing because of the cap.
    c->tokens = std::min(static_cast<double>(limits.nBurstBytes),
                         c->tokens + static_cast<double>(limits.nBytesPerSecond) *
                                         static_cast<double>(nowMs - c->nTokensMs) / 1000.0);
    c->nTokensMs = nowMs;
    c->tokens -= static_cast<double>(bytes.size());
    // The read that overdraws the bucket is dropped whole, before any of it is parsed. Using the
    // bucket up to exactly 0 is allowed.
    if (c->tokens < 0) {
        Refuse(*c,
               "you are sending more than " + std::to_string(limits.nBytesPerSecond) +
                   " bytes a second",
               ws::kClosePolicy, 429);
        return;
    }
    switch (c->state) {
        case State::kHead:
            ReadHead(*c, bytes, nowMs);
            break;
        case State::kHttpOut:
            // One request a connection: what follows it is not read.
            break;
        case State::kHello:
        case State::kWaiting:
        case State::kPaired:
            c->decoder.Feed(bytes);
            // One read may complete several messages or none; what is incomplete waits in the
            // decoder.
            ReadFrames(*c, nowMs);
            break;
    }
}

void Relay::ReadHead(Connection& c, std::string_view bytes, int64_t nowMs) {
    // The head may come in pieces, so it is collected and parsed again from its start each time.
    // Waiting does not go on forever: Tick ends it by the time since the connection opened.
    c.head.append(bytes);
    ws::HttpRequest request;
    size_t nHead = 0;
    std::string why;
    switch (ws::ParseRequestHead(c.head, request, nHead, why)) {
        case ws::HeadResult::kIncomplete:
            return;
        case ws::HeadResult::kBad:
            Refuse(c, "bad request: " + why, ws::kCloseProtocolError, 400);
            return;
        case ws::HeadResult::kTargetTooLong:
            Refuse(c, why, ws::kCloseProtocolError, 414);
            return;
        case ws::HeadResult::kHeadTooLarge:
            Refuse(c, why, ws::kCloseProtocolError, 431);
            return;
        case ws::HeadResult::kDone:
            break;
    }
    std::string head;
    // Moved into a local, which frees the connection's copy and outlives the call below. The view
    // handed to Answer, of the bytes after the head, points into it.
    head.swap(c.head);
    Answer(c, request, std::string_view(head).substr(nHead), nowMs);
}

// Sends a whole short answer and finishes the connection. Callers that give extraFields must
// include Content-Type among them, each field ended by CRLF, since the plain-text default is then
// left out. For HEAD the length is still the body's, as it would be for GET.
void Relay::Respond(Connection& c, int nStatus, std::string_view body, bool bHeadOnly,
                    std::string_view extraFields) {
    std::string out = "HTTP/1.1 " + std::to_string(nStatus) + " " + ReasonPhrase(nStatus) +
                      "\r\nServer: corvale-server/" CORVALE_VERSION "\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n";
    if (extraFields.empty())
        out += "Content-Type: text/plain; charset=utf-8\r\n";
    out.append(extraFields);
    out += "\r\n";
    if (!bHeadOnly)
        out.append(body);
    Queue(c, out);
    c.state = State::kHttpOut;
    Finish(c);
}

void Relay::Answer(Connection& c, const ws::HttpRequest& request, std::string_view rest,
                   int64_t nowMs) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    const bool bHead = request.method == "HEAD";
    const bool bGet = request.method == "GET" || bHead;
    const bool bDuel = path == relay::kPath;
    std::string key, why;
    // Worked out before the refusals below, because they need to know whether the client can be
    // answered in a frame. For other paths the check is not run.
    const bool bUpgrade = bDuel && ws::CheckUpgradeRequest(request, relay::kSubprotocol, key, why);
    // 1. Through the proxy: the client counts by its own address from here.
    const std::string* realIp = request.Field("X-Real-IP");
    in6_addr parsed;
    // The field counts only when the connection comes from the proxy's address and holds a numeric
    // address. Otherwise the client stays counted by the address it connected from.
    if (!m_options.proxy.empty() && c.address == m_options.proxy && realIp &&
        (inet_pton(AF_INET, realIp->c_str(), &parsed) == 1 ||
         inet_pton(AF_INET6, realIp->c_str(), &parsed) == 1)) {
        // The count moves from the old key to the new one together with addressKey. If the two
        // fell out of step, Forget would later take this connection off the wrong address.
        if (--m_connectionsFrom[c.addressKey] <= 0)
            m_connectionsFrom.erase(c.addressKey);
        c.address = *realIp;
        c.addressKey = AddressKey(c.address);
        // Open left the proxy out of the per-address limit, so this is where its clients meet it.
        // A refusal already set, such as a full server, is kept.
        if (++m_connectionsFrom[c.addressKey] > m_options.limits.nMaxConnectionsPerAddress &&
            c.refusal.empty()) {
            c.refusal = "too many connections from your address";
            c.nRefusalStatus = 429;
        }
    }
    // 2. Over a limit since it came: said now, as a frame where the client asked for the duel.
    if (!c.refusal.empty()) {
        // The upgrade is completed just to refuse: a browser's page cannot read the HTTP answer to
        // a failed WebSocket handshake, but it can read a frame. Setting kHello makes Refuse
        // choose the frame.
        if (bUpgrade) {
            Queue(c, ws::UpgradeResponse(key, relay::kSubprotocol));
            c.state = State::kHello;
        }
        Refuse(c, c.refusal, c.nRefusalClose, c.nRefusalStatus);
        return;
    }
    // 3. The duel's WebSocket.
    if (bDuel) {
        if (!bUpgrade) {
            Refuse(c, "bad request: " + why, ws::kCloseProtocolError, 400);
            return;
        }
        Queue(c, ws::UpgradeResponse(key, relay::kSubprotocol));
        c.state = State::kHello;
        // A client may send its first frame right behind the head, in the same read; those bytes
        // would be lost if they were not fed here.
        c.decoder.Feed(rest);
        ReadFrames(c, nowMs);
        return;
    }
    if (!bGet) {
        Refuse(c, "only GET and HEAD are answered here", ws::kCloseProtocolError, 405);
        return;
    }
    // 4. The counts, and the page's files.
    if (path == "/status") {
        Respond(c, 200, StatusJson(nowMs), bHead,
                "Content-Type: application/json\r\nCache-Control: no-store\r\n");
        return;
    }
    if (m_webRoot.empty()) {
        Respond(c, 404, "no such page here\n", bHead);
        return;
    }
    ServeFile(c, request, bHead);
}

// A descriptor opened here is either closed in this method or handed to the connection. The head
// is queued before the first piece of the file so that the bytes go out in that order.
void Relay::ServeFile(Connection& c, const ws::HttpRequest& request, bool bHeadOnly) {
    WebFile file = OpenWebFile(m_webRoot, request.target);
    if (file.nStatus != 200) {
        Respond(c, file.nStatus, file.nStatus == 404 ? "no such file here\n" : "bad path\n",
                bHeadOnly);
        return;
    }
    std::string out = "HTTP/1.1 200 OK\r\nServer: corvale-server/" CORVALE_VERSION
                      "\r\nContent-Type: " +
                      file.contentType + "\r\nContent-Length: " + std::to_string(file.nSize) +
                      "\r\nCache-Control: " + CacheControlOf(request.target) +
                      "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    Queue(c, out);
    c.state = State::kHttpOut;
    if (bHeadOnly || file.nSize == 0) {
        close(file.fd);
    } else {
        // From here RefillFile owns the ending: it closes the file and finishes the connection at
        // the last byte, for a short file already in this first call.
        c.fileFd = file.fd;
        c.nFileLeft = file.nSize;
        RefillFile(c);
    }
    // For HEAD and empty files there is no descriptor, so nothing else would finish them. After a
    // short file this is a harmless second call.
    if (c.fileFd < 0)
        Finish(c);
}

// Tops up the buffer whenever less than one chunk is waiting, so a large file is read as the
// client takes it. A file of 150000 bytes comes in pieces of 65536, 65536 and 18928.
void Relay::RefillFile(Connection& c) {
    if (c.fileFd < 0)
        return;
    const size_t nPending = c.out.size() - c.nOutAt;
    if (nPending >= kFileChunk)
        return;
    // Bounded by what is left of the promised Content-Length, so a file that grows meanwhile does
    // not send more than was announced.
    const size_t nWant = static_cast<size_t>(std::min<uint64_t>(kFileChunk, c.nFileLeft));
    const size_t nOld = c.out.size();
    // The buffer is made larger for read to fill in place, then cut back to what really arrived;
    // without the cut, zero bytes would be sent after a short read.
    c.out.resize(nOld + nWant);
    const ssize_t n = read(c.fileFd, &c.out[nOld], nWant);
    c.out.resize(nOld + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n > 0)
        c.nFileLeft -= static_cast<uint64_t>(n);
    // A file cut short while it was sent ends the answer where it stands.
    if (n <= 0 || c.nFileLeft == 0) {
        close(c.fileFd);
        c.fileFd = -1;
        Finish(c);
    }
    Touch(c);
}

// Takes messages until the decoder has no whole one left. The handlers may finish this connection,
// even by refusing its peer, so the flag is tested before each message and the remaining ones are
// then dropped.
void Relay::ReadFrames(Connection& c, int64_t nowMs) {
    ws::Message m;
    while (!c.bFinished) {
        switch (c.decoder.Next(m)) {
            case ws::FrameDecoder::Result::kNone:
                return;
            case ws::FrameDecoder::Result::kError:
                Refuse(c, c.decoder.Why(), c.decoder.CloseCode(), 400);
                return;
            case ws::FrameDecoder::Result::kMessage:
                break;
        }
        switch (m.op) {
            case ws::OP_PING:
                QueueFrame(c, ws::OP_PONG, m.payload);
                break;
            case ws::OP_PONG:
                // Nothing to do: Read has already noted that the client was heard.
                break;
            case ws::OP_CLOSE: {
                // Answered with its own code, and ended.
                uint16_t nCode = ws::kCloseNormal;
                std::string reason;
                ws::ReadClosePayload(m.payload, nCode, reason);
                // 1005 stands for a close that carried no code and must not itself be sent in a
                // frame, so the answer uses the normal code.
                if (nCode == 1005)
                    nCode = ws::kCloseNormal;
                QueueFrame(c, ws::OP_CLOSE, ws::ClosePayload(nCode, ""));
                Leave(c, "a side closed");
                Finish(c);
                return;
            }
            case ws::OP_TEXT:
                OnText(c, m.payload, nowMs);
                break;
            default:
                OnBinary(c, m.payload, nowMs);
                break;
        }
    }
}

// A connection has one text message to say, make or join, and it must come first. Both outcomes
// move it out of kHello, so a second text is refused by the tests at the top.
void Relay::OnText(Connection& c, const std::string& text, int64_t nowMs) {
    if (c.state == State::kWaiting) {
        Refuse(c, "wait for the second side: the room is not paired yet", ws::kClosePolicy, 400);
        return;
    }
    if (c.state == State::kPaired) {
        Refuse(c, "a text message after paired: the duel speaks in binary messages",
               ws::kClosePolicy, 400);
        return;
    }
    relay::Message m;
    std::string why;
    if (!relay::ParseMessage(text, m, why) ||
        (m.kind != relay::Kind::kMake && m.kind != relay::Kind::kJoin)) {
        // A message that parses but is of another kind leaves no reason behind, so the general
        // line is used.
        Refuse(c, why.empty() ? "say make or join first" : why, ws::kClosePolicy, 400);
        return;
    }
    if (m.kind == relay::Kind::kMake) {
        // Rooms are counted apart from connections and until they end, so with the default of 8
        // the ninth open room from an address is refused.
        if (m_roomsFrom[c.addressKey] >= m_options.limits.nMaxRoomsPerAddress) {
            Refuse(c, "too many rooms from your address", ws::kCloseTryLater, 429);
            return;
        }
        // A fresh code: drawn again in the rare case it is taken.
        std::string code;
        do
            code = relay::CodeFromBits(m_random());
        while (m_rooms.count(code));
        auto room = std::make_unique<Room>();
        room->code = code;
        room->maker = c.id;
        room->makerKey = c.addressKey;
        room->nMadeMs = nowMs;
        m_rooms.emplace(code, std::move(room));
        ++m_roomsFrom[c.addressKey];
        ++m_counts.nRoomsMade;
        c.room = code;
        c.bMaker = true;
        c.state = State::kWaiting;
        QueueFrame(c, ws::OP_TEXT, relay::Code(code));
        Log("room " + relay::CodeForLog(code) + " made by " + c.address);
        return;
    }
    const auto it = m_rooms.find(m.code);
    if (it == m_rooms.end()) {
        Refuse(c, "no room has that code", ws::kClosePolicy, 404);
        return;
    }
    Room& room = *it->second;
    if (room.joiner != 0) {
        Refuse(c, "that room is already full", ws::kClosePolicy, 400);
        return;
    }
    Connection* maker = Find(room.maker);
    // A maker that is gone or finished is answered like an unknown code, as there is nobody to
    // pair with.
    if (!maker || maker->bFinished) {
        Refuse(c, "no room has that code", ws::kClosePolicy, 404);
        return;
    }
    room.joiner = c.id;
    room.nPairedMs = nowMs;
    c.room = room.code;
    c.state = State::kPaired;
    // The pointers are set on both sides together, and Leave clears both together. OnBinary relies
    // on this to reach the peer without a look-up.
    c.peer = maker;
    maker->peer = &c;
    maker->state = State::kPaired;
    // The maker may have been silent for long while it waited; its idle time starts anew with the
    // duel.
    maker->nHeardMs = nowMs;
    // Queued before any binary message can be passed, and the queue keeps its order, so each side
    // learns it is paired before it sees the other's first move.
    QueueFrame(*maker, ws::OP_TEXT, relay::Paired());
    QueueFrame(c, ws::OP_TEXT, relay::Paired());
    Log("room " + relay::CodeForLog(room.code) + " joined by " + c.address + " after " +
        Seconds(nowMs - room.nMadeMs) + " s");
}

// Passes the payload on unread, in a new frame on the peer's queue.
void Relay::OnBinary(Connection& c, std::string_view payload, int64_t nowMs) {
    (void)nowMs;
    if (c.state != State::kPaired) {
        Refuse(c,
               c.state == State::kHello ? "say make or join first"
                                        : "wait for the second side: the room is not paired yet",
               ws::kClosePolicy, 400);
        return;
    }
    // The other side is kept beside each: no look-up for each message.
    Connection* other = c.peer;
    if (!other || other->bFinished)
        return;
    // A reader slower than its side's writer: dropped at its queue's limit.
    const size_t nQueued = other->out.size() - other->nOutAt;
    // The slow reader is refused, not the sender: with the default limit of 262144, 200000 bytes
    // waiting and a message of 70000 go over it, while one of 60000 would pass. Refusing the
    // reader ends the room, so this connection may be finished too when the call returns.
    if (nQueued + payload.size() > m_options.limits.nMaxQueueBytes) {
        Refuse(*other,
               "you are not reading fast enough (over " +
                   std::to_string(m_options.limits.nMaxQueueBytes) + " bytes waited for you)",
               ws::kClosePolicy, 400);
        return;
    }
    QueueFrame(*other, ws::OP_BINARY, payload);
    // Payload bytes only, without frame headers. Leave adds both sides' counts for the log, while
    // m_counts keeps the server's total.
    c.nBytesPassed += payload.size();
    m_counts.nBytesPassed += payload.size();
    ++m_counts.nMessagesPassed;
}

// The one way to turn a client away with a reason. The state decides which code is used:
// nHttpStatus while the head is being read, nCloseCode once it is a WebSocket. With an HTTP answer
// under way neither fits, so it is just finished. The first test keeps one connection from being
// counted or told twice.
void Relay::Refuse(Connection& c, const std::string& line, uint16_t nCloseCode, int nHttpStatus) {
    if (c.bFinished)
        return;
    ++m_counts.nRefusals;
    // Put together before Leave, which clears the room's code.
    std::string where = c.address;
    if (!c.room.empty())
        where += " (room " + relay::CodeForLog(c.room) + ")";
    Log("refused " + where + ": " + text::Printable(line));
    if (c.state == State::kHead) {
        Respond(c, nHttpStatus, line + "\n", false);
    } else if (c.state == State::kHttpOut) {
        Finish(c);
    } else {
        // The reason goes before the close frame, as a client reads nothing after a close.
        QueueFrame(c, ws::OP_TEXT, relay::Error(line));
        QueueFrame(c, ws::OP_CLOSE, ws::ClosePayload(nCloseCode, ""));
        Leave(c, "a side was refused");
        Finish(c);
    }
}

// Takes a connection out of its room and ends the room for both sides, since a duel cannot go on
// with one. Clearing the code first makes a later call return at once, which lets Refuse, Hangup
// and Forget all call it for the same connection.
void Relay::Leave(Connection& c, const char* reason) {
    if (c.room.empty())
        return;
    const std::string code = c.room;
    c.room.clear();
    const auto it = m_rooms.find(code);
    if (it == m_rooms.end())
        return;
    Room& room = *it->second;
    // With nobody joined this looks up id 0, which finds nothing, so a lone maker has no other
    // side to tell.
    Connection* other = Find(room.maker == c.id ? room.joiner : room.maker);
    room.nBytes += c.nBytesPassed + (other ? other->nBytesPassed : 0);
    c.peer = nullptr;
    if (other)
        other->peer = nullptr;
    if (other && other->id != c.id && !other->bFinished) {
        QueueFrame(*other, ws::OP_TEXT, relay::Gone());
        QueueFrame(*other, ws::OP_CLOSE, ws::ClosePayload(ws::kCloseNormal, ""));
        // Cleared so that the other side's own Leave, when it is forgotten, does nothing.
        other->room.clear();
        Finish(*other);
    } else if (other) {
        other->room.clear();
    }
    EndRoom(code, room.joiner == 0 ? "its maker left before anyone joined" : reason);
}

// Removes the room and gives its place back to the maker's address, but tells nobody: callers must
// already have informed the players and cleared their room fields.
void Relay::EndRoom(const std::string& code, const char* reason) {
    const auto it = m_rooms.find(code);
    if (it == m_rooms.end())
        return;
    const Room& room = *it->second;
    if (--m_roomsFrom[room.makerKey] <= 0)
        m_roomsFrom.erase(room.makerKey);
    Log("room " + relay::CodeForLog(code) + " ended: " + reason + " (" +
        std::to_string(room.nBytes) + " bytes passed)");
    m_rooms.erase(it);
}

// For a socket that failed. The file is closed because nobody can receive it, and the other side
// is told; the connection itself remains until Forget.
void Relay::Hangup(ConnId id, int64_t nowMs) {
    (void)nowMs;
    Connection* c = Find(id);
    if (!c)
        return;
    if (c->fileFd >= 0) {
        close(c->fileFd);
        c->fileFd = -1;
    }
    Leave(*c, "a side's connection was lost");
    Finish(*c);
}

void Relay::Tick(int64_t nowMs) {
    const Limits& limits = m_options.limits;
    // Collected first and refused after the walk. If both sides of a duel are late, refusing the
    // first finishes the second, and its own Refuse then returns at once.
    std::vector<Connection*> late;
    for (auto& [id, p] : m_connections) {
        Connection& c = *p;
        if (c.bFinished)
            continue;
        switch (c.state) {
            case State::kHead:
            case State::kHello:
                // Measured from the opening, not from the last bytes, so a head sent a byte at a
                // time gains nothing. The HTTP head and the make or join message share this one
                // allowance.
                if (nowMs - c.nOpenedMs >= limits.nHelloMs)
                    late.push_back(&c);
                break;
            case State::kWaiting:
            case State::kPaired:
                if (nowMs - c.nHeardMs >= limits.nIdleMs) {
                    late.push_back(&c);
                } else if (!c.bPinged && nowMs - c.nHeardMs >= limits.nIdleMs / 3) {
                    c.bPinged = true;
                    QueueFrame(c, ws::OP_PING, "");
                }
                break;
            case State::kHttpOut:
                // An answer nobody takes: closed where it stands.
                if (nowMs - c.nActiveMs >= limits.nIdleMs) {
                    if (c.fileFd >= 0) {
                        close(c.fileFd);
                        c.fileFd = -1;
                    }
                    // Emptied so that the finished connection has nothing pending and need not
                    // wait for a client that has stopped reading.
                    c.out.clear();
                    c.nOutAt = 0;
                    Finish(c);
                }
                break;
        }
    }
    for (Connection* c : late) {
        if (c->state == State::kHead)
            Refuse(*c, "no request within " + Seconds(limits.nHelloMs) + " seconds",
                   ws::kClosePolicy, 408);
        else if (c->state == State::kHello)
            Refuse(*c, "no room said within " + Seconds(limits.nHelloMs) + " seconds",
                   ws::kClosePolicy, 408);
        else
            Refuse(*c, "nothing heard from you for " + Seconds(limits.nIdleMs) + " seconds",
                   ws::kCloseGoingAway, 408);
    }
    // Codes nobody joined.
    std::vector<std::string> expired;
    // The codes are copied out first because EndRoom erases from m_rooms, which must not happen
    // while walking it. Rooms of makers refused just above are already gone.
    for (const auto& [code, room] : m_rooms)
        if (room->joiner == 0 && nowMs - room->nMadeMs >= limits.nCodeLifetimeMs)
            expired.push_back(code);
    for (const std::string& code : expired) {
        Connection* maker = Find(m_rooms.at(code)->maker);
        if (maker && !maker->bFinished) {
            Log("room " + relay::CodeForLog(code) + ": nobody joined within " +
                Seconds(limits.nCodeLifetimeMs) + " seconds");
            // Written out here and not passed to Refuse: an expired code closes normally and does
            // not count as a refusal.
            QueueFrame(*maker, ws::OP_TEXT,
                       relay::Error("nobody joined within " + Seconds(limits.nCodeLifetimeMs) +
                                    " seconds: the code has expired"));
            QueueFrame(*maker, ws::OP_CLOSE, ws::ClosePayload(ws::kCloseNormal, ""));
            maker->room.clear();
            Finish(*maker);
        }
        EndRoom(code, "its code expired");
    }
}

// Tells the WebSocket clients and finishes all connections, but destroys none: the caller can
// still send what is queued. The flag makes Open refuse those that come later.
void Relay::ShutDown(int64_t nowMs) {
    (void)nowMs;
    m_bShuttingDown = true;
    Log("shutting down: " + std::to_string(m_rooms.size()) + " rooms open, " +
        std::to_string(m_connections.size()) + " connections");
    for (auto& [id, p] : m_connections) {
        Connection& c = *p;
        if (c.bFinished)
            continue;
        if (c.state == State::kHello || c.state == State::kWaiting || c.state == State::kPaired) {
            QueueFrame(c, ws::OP_TEXT, relay::Error("the server is shutting down"));
            QueueFrame(c, ws::OP_CLOSE, ws::ClosePayload(ws::kCloseGoingAway, ""));
            // With room and peer cleared on both sides, a later Leave does nothing, and no side
            // gets a second farewell about the other having gone.
            c.room.clear();
            c.peer = nullptr;
        }
        Finish(c);
    }
    std::vector<std::string> codes;
    for (const auto& [code, room] : m_rooms)
        codes.push_back(code);
    for (const std::string& code : codes)
        EndRoom(code, "the server is shutting down");
}

// The totals are kept as they happen, while clients and rooms are counted from the maps at the
// time of asking. Finished connections count as clients until they are forgotten.
Counts Relay::Count() const {
    Counts out = m_counts;
    out.nClients = m_connections.size();
    for (const auto& [code, room] : m_rooms)
        (room->joiner ? out.nRoomsPlaying : out.nRoomsWaiting)++;
    return out;
}

// Built by hand, as the values apart from the version are numbers and need no escaping. Uptime is
// cut to whole seconds: 90500 ms gives 90.
std::string Relay::StatusJson(int64_t nowMs) const {
    const Counts n = Count();
    return "{\"version\": \"" CORVALE_VERSION "\", \"rooms\": " +
           std::to_string(n.nRoomsWaiting + n.nRoomsPlaying) +
           ", \"rooms_waiting\": " + std::to_string(n.nRoomsWaiting) +
           ", \"rooms_playing\": " + std::to_string(n.nRoomsPlaying) +
           ", \"clients\": " + std::to_string(n.nClients) +
           ", \"bytes_passed\": " + std::to_string(n.nBytesPassed) +
           ", \"messages_passed\": " + std::to_string(n.nMessagesPassed) +
           ", \"rooms_made\": " + std::to_string(n.nRoomsMade) +
           ", \"refusals\": " + std::to_string(n.nRefusals) +
           ", \"uptime_seconds\": " + std::to_string((nowMs - m_nStartMs) / 1000) + "}\n";
}

}  // namespace server
