// HTTP/1.1 heads and WebSocket frames (RFC 6455), for the relay between two sides of a duel:
// the server's reading of its clients and the game's reading of its server. Everything read
// comes from another machine, so every length is checked against its bound before a byte of it
// is kept, and a reader refuses what breaks a rule with one sentence saying what.
//
//   a head      ParseRequestHead / ParseResponseHead: a request or status line and its header
//               fields, ended by an empty line, at most kMaxHeadBytes in all
//   a handshake UpgradeRequest and UpgradeResponse write the two heads; AcceptKey is the
//               Sec-WebSocket-Accept of a Sec-WebSocket-Key (SHA-1 and base64)
//   a frame     AppendFrame writes one (masked when a mask is given: a client's frames are,
//               a server's are not); FrameDecoder reads them incrementally, reassembling
//               fragmented messages up to a size limit and handing control frames out as
//               they come
//
// Nothing here touches a socket or the clock: the server and the game feed it the bytes they
// read and send what it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ws {

// ---- HTTP heads -------------------------------------------------------------------------------

// Bounds of a head, for the request a server reads and the response a client reads.
constexpr size_t kMaxHeadBytes = 8192;
constexpr size_t kMaxTargetBytes = 2048;
constexpr size_t kMaxHeaderFields = 64;

struct HeaderField {
    std::string name;   // as sent; compared without regard to case
    std::string value;  // leading and trailing blanks removed
};

struct HttpRequest {
    std::string method;     // "GET", "HEAD", ...
    std::string target;     // "/duel", "/index.html?join=..."
    int nMinorVersion = 1;  // HTTP/1.x
    std::vector<HeaderField> fields;
    // The value of the first field of that name (any case), or nullptr.
    const std::string* Field(std::string_view name) const;
};

struct HttpResponse {
    int nStatus = 0;
    std::string reason;
    std::vector<HeaderField> fields;
    const std::string* Field(std::string_view name) const;
};

enum class HeadResult {
    kIncomplete,     // no empty line yet, and still within the bounds: read more
    kDone,           // a whole head, nHeadBytes long; what follows it is the body or the frames
    kBad,            // not HTTP/1.x (status 400)
    kTargetTooLong,  // the request target is over kMaxTargetBytes (status 414)
    kHeadTooLarge,   // the head is over kMaxHeadBytes, or has too many fields (status 431)
};

// Reads the head at the start of BYTES. On kDone, OUT holds it and nHeadBytes its length with
// the empty line; otherwise WHY says what is wrong (for kBad and the two bounds).
HeadResult ParseRequestHead(std::string_view bytes, HttpRequest& out, size_t& nHeadBytes,
                            std::string& why);
HeadResult ParseResponseHead(std::string_view bytes, HttpResponse& out, size_t& nHeadBytes,
                             std::string& why);

// True when a comma-separated field value (Connection, Upgrade, Sec-WebSocket-Protocol) holds
// TOKEN, compared without regard to case.
bool FieldHasToken(std::string_view value, std::string_view token);

// ---- The handshake ----------------------------------------------------------------------------

// The 20 bytes of SHA-1 of DATA, and base64 (with padding) of bytes.
std::string Sha1(std::string_view data);
std::string Base64(std::string_view bytes);

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string AcceptKey(std::string_view key);

// A Sec-WebSocket-Key: base64 of 16 bytes the client draws at random.
std::string ClientKey(const uint8_t random[16]);

// The client's upgrade request for TARGET on HOST (as the Host field says it: "name:port"),
// offering the subprotocol PROTOCOL, with the key KEY.
std::string UpgradeRequest(std::string_view host, std::string_view target, std::string_view key,
                           std::string_view protocol);

// The server's 101 answer to a request with the key KEY, choosing PROTOCOL.
std::string UpgradeResponse(std::string_view key, std::string_view protocol);

// What a server checks in a request before it upgrades: GET, HTTP/1.1, "Upgrade: websocket",
// "Connection: Upgrade", version 13, a key of 16 bytes in base64, and PROTOCOL among those
// offered. False with WHY (one sentence) when any is missing; KEY holds the key on true.
bool CheckUpgradeRequest(const HttpRequest& request, std::string_view protocol, std::string& key,
                         std::string& why);

// What a client checks in the server's answer to its request with KEY: 101, the upgrade, the
// accept key, and PROTOCOL chosen. False with WHY when any is wrong.
bool CheckUpgradeResponse(const HttpResponse& response, std::string_view key,
                          std::string_view protocol, std::string& why);

// ---- Frames -----------------------------------------------------------------------------------

enum Opcode : uint8_t {
    OP_CONTINUATION = 0x0,
    OP_TEXT = 0x1,
    OP_BINARY = 0x2,
    OP_CLOSE = 0x8,
    OP_PING = 0x9,
    OP_PONG = 0xA,
};

// Status codes of a close frame.
constexpr uint16_t kCloseNormal = 1000;
constexpr uint16_t kCloseGoingAway = 1001;
constexpr uint16_t kCloseProtocolError = 1002;
constexpr uint16_t kCloseBadData = 1007;  // a text message that is not UTF-8
constexpr uint16_t kClosePolicy = 1008;
constexpr uint16_t kCloseTooBig = 1009;
constexpr uint16_t kCloseTryLater = 1013;

// A control frame's payload is at most this (RFC 6455 5.5).
constexpr size_t kMaxControlPayload = 125;

// Appends one frame to OUT: FIN set unless bFin is false, the payload masked with MASK (4
// bytes) when one is given. A control frame's payload must be at most kMaxControlPayload.
void AppendFrame(std::string& out, Opcode op, std::string_view payload,
                 const uint8_t* mask = nullptr, bool bFin = true);

// A close frame's payload: the code, big-endian, and the reason cut to fit a control frame.
std::string ClosePayload(uint16_t nCode, std::string_view reason);

// A close payload read back: false when it is one byte long (the code must be whole). An empty
// payload gives the code 1005 ("none given") and no reason.
bool ReadClosePayload(std::string_view payload, uint16_t& nCode, std::string& reason);

// One message read whole, or one control frame.
struct Message {
    Opcode op = OP_BINARY;  // OP_TEXT or OP_BINARY for a message; OP_CLOSE, OP_PING, OP_PONG
    std::string payload;    // unmasked
};

// Reads frames from a stream of bytes as they come. The side it is for says whether frames
// must be masked (a server reads masked frames only) or must not be (a client). A message is
// kept only up to nMaxMessage bytes: a frame announcing more is refused from its header, before
// any of its payload is held, so the decoder never holds more than that and one frame's header.
class FrameDecoder {
public:
    enum class Side { kServer, kClient };

    FrameDecoder(Side side, size_t nMaxMessage);

    // Takes bytes read from the stream.
    void Feed(std::string_view bytes);

    enum class Result {
        kNone,     // no whole message or control frame yet: feed more
        kMessage,  // OUT holds one
        kError,    // the stream broke a rule: CloseCode() and Why() say which; nothing more is read
    };
    Result Next(Message& out);

    uint16_t CloseCode() const { return m_nCloseCode; }
    const std::string& Why() const { return m_why; }

    // Bytes held: the unread stream and the message being reassembled.
    size_t BytesHeld() const { return m_in.size() - m_nRead + m_message.size(); }

private:
    Result Fail(uint16_t nCode, std::string why);

    Side m_side;
    size_t m_nMaxMessage;
    std::string m_in;  // bytes fed, from m_nRead on not yet read
    size_t m_nRead = 0;
    std::string m_message;                 // the fragments of a message so far
    Opcode m_messageOp = OP_CONTINUATION;  // OP_TEXT or OP_BINARY while reassembling
    bool m_bFailed = false;
    uint16_t m_nCloseCode = 0;
    std::string m_why;
};

// True when BYTES are valid UTF-8 (what a text message must be).
bool IsUtf8(std::string_view bytes);

}  // namespace ws
