/*
 * Turns bytes into WebSocket handshakes and messages and back, with no socket of its own: the
 * caller brings what it read and sends what it is given. A connection starts with a request and a
 * response head, each parsed under fixed bounds and then checked against the key that ties the two
 * together. After that AppendFrame writes frames, while a FrameDecoder takes raw bytes through
 * Feed and gives whole messages through Next. The decoder alone keeps state between calls, and its
 * first error is final.
 */
#include "host/net/websocket.h"

#include <cstring>

namespace ws {

namespace {

// RFC 6455 1.3: what the server appends to the client's key before hashing it.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// A symbol's position is its six-bit value, so the order matters. CheckUpgradeRequest also uses
// the string as the set of allowed symbols; '=' is left out because it is padding.
constexpr char kBase64Symbols[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A Sec-WebSocket-Key is 16 bytes in base64: 24 symbols, the last two '='.
constexpr size_t kKeySymbols = 24;
// A read buffer larger than this is given back once it is empty.
constexpr size_t kKeepCapacity = 16 * 1024;
// The longest request line around a target of kMaxTargetBytes: method, two spaces, version.
constexpr size_t kRequestLineSlack = 32;

// Touches ASCII letters alone, whatever the locale, so bytes from 0x80 up compare as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal sizes are settled first, so the loop may index both views with one counter.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// RFC 9110's token characters: a field name, a method.
bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the string's own terminating zero, so a NUL byte would pass as a token
    // character without the second test.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// An empty string is no token, which makes SplitHead refuse a line that starts with its colon. A
// blank before the colon ("Host : x") fails too, since a space is no token character.
bool IsToken(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!IsTokenChar(c))
            return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Gives the first field of that name, in any letter case; later ones of the same name are not
// looked at. The pointer leads into the vector and lasts only while that is left unchanged.
const std::string* FindField(const std::vector<HeaderField>& fields, std::string_view name) {
    for (const HeaderField& f : fields)
        if (SameNoCase(f.name, name))
            return &f.value;
    return nullptr;
}

// "HTTP/1.x": the minor version, or -1.
int HttpVersion(std::string_view s) {
    if (s.size() != 8 || s.substr(0, 7) != "HTTP/1." || s[7] < '0' || s[7] > '9')
        return -1;
    return s[7] - '0';
}

// Splits a head (without its empty line) into its first line and its fields. False with WHY on
// a line that is no field, or a bare CR or LF.
HeadResult SplitHead(std::string_view head, std::string_view& first,
                     std::vector<HeaderField>& fields, std::string& why) {
    // The fields are copied out, but "first" stays a view into the head, so the caller's bytes
    // must outlive its use.
    size_t nAt = 0;
    bool bFirst = true;
    // The last line has no CRLF behind it: its end is then head.size(), and the step of two
    // carries nAt past the end, which stops the loop.
    while (nAt <= head.size()) {
        size_t nEnd = head.find("\r\n", nAt);
        if (nEnd == std::string_view::npos)
            nEnd = head.size();
        const std::string_view line = head.substr(nAt, nEnd - nAt);
        nAt = nEnd + 2;
        for (char c : line)
            if (c == '\r' || c == '\n' || c == '\0') {
                why = "a line of the head holds a bare CR, LF or NUL";
                return HeadResult::kBad;
            }
        if (bFirst) {
            first = line;
            bFirst = false;
            continue;
        }
        // Checked before the field is stored, so the vector never grows beyond the bound.
        if (fields.size() >= kMaxHeaderFields) {
            why = "the head has more than " + std::to_string(kMaxHeaderFields) + " fields";
            return HeadResult::kHeadTooLarge;
        }
        const size_t nColon = line.find(':');
        if (nColon == std::string_view::npos || !IsToken(line.substr(0, nColon))) {
            why = "a line of the head is no header field";
            return HeadResult::kBad;
        }
        fields.push_back(
            {std::string(line.substr(0, nColon)), std::string(Trim(line.substr(nColon + 1)))});
    }
    return HeadResult::kDone;
}

// Where the head ends (after its empty line), or a bound broken, for either kind of head.
HeadResult FindHeadEnd(std::string_view bytes, size_t& nHeadBytes, std::string& why) {
    // Only the first kMaxHeadBytes are searched, so the empty line must lie wholly within them. A
    // shorter buffer without it asks for more bytes; one that has reached the bound is refused,
    // which limits what a caller has to gather.
    const size_t nEnd = bytes.substr(0, kMaxHeadBytes).find("\r\n\r\n");
    if (nEnd == std::string_view::npos) {
        if (bytes.size() >= kMaxHeadBytes) {
            why = "the head is over " + std::to_string(kMaxHeadBytes) + " bytes";
            return HeadResult::kHeadTooLarge;
        }
        return HeadResult::kIncomplete;
    }
    // Counts the four bytes of CRLF CRLF as part of the head, so whatever follows the head starts
    // at this offset.
    nHeadBytes = nEnd + 4;
    return HeadResult::kDone;
}

// Writes the lowest nBytes of n, the highest of them first: 300 in two bytes is 0x01 0x2C. Higher
// bytes are dropped, so the caller picks a width that fits.
void AppendBigEndian(std::string& out, uint64_t n, int nBytes) {
    for (int i = nBytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
}

}  // namespace

const std::string* HttpRequest::Field(std::string_view name) const {
    return FindField(fields, name);
}

const std::string* HttpResponse::Field(std::string_view name) const {
    return FindField(fields, name);
}

// Meant to be called again with the whole buffer as it grows: kIncomplete keeps nothing and leaves
// "out" untouched. On a later failure "out" may be partly filled, so it counts only with kDone.
HeadResult ParseRequestHead(std::string_view bytes, HttpRequest& out, size_t& nHeadBytes,
                            std::string& why) {
    // A target too long shows before the head ends: say so as soon as the first line is over
    // the bound, rather than wait for the head's.
    const size_t nLineEnd = bytes.find("\r\n");
    // Until a CRLF arrives, everything received so far counts as the first line.
    const size_t nLine = nLineEnd == std::string_view::npos ? bytes.size() : nLineEnd;
    if (nLine > kMaxTargetBytes + kRequestLineSlack) {
        why = "the request target is over " + std::to_string(kMaxTargetBytes) + " bytes";
        return HeadResult::kTargetTooLong;
    }
    HeadResult result = FindHeadEnd(bytes, nHeadBytes, why);
    if (result != HeadResult::kDone)
        return result;
    out = HttpRequest();
    std::string_view first;
    // The four bytes taken off are the closing CRLF CRLF; left in, they would reach SplitHead as
    // an empty line, which is no field.
    result = SplitHead(bytes.substr(0, nHeadBytes - 4), first, out.fields, why);
    if (result != HeadResult::kDone)
        return result;
    const size_t nSp1 = first.find(' ');
    // Without a first space the search must not run, as npos + 1 wraps to 0. In "GET /x HTTP/1.1"
    // the spaces are at 3 and 6, which gives a method of 3 characters and a target of 2; a third
    // space anywhere makes the line bad.
    const size_t nSp2 = nSp1 == std::string_view::npos ? nSp1 : first.find(' ', nSp1 + 1);
    if (nSp2 == std::string_view::npos || first.find(' ', nSp2 + 1) != std::string_view::npos) {
        why = "the request line is not METHOD TARGET HTTP/1.x";
        return HeadResult::kBad;
    }
    const std::string_view method = first.substr(0, nSp1);
    const std::string_view target = first.substr(nSp1 + 1, nSp2 - nSp1 - 1);
    out.nMinorVersion = HttpVersion(first.substr(nSp2 + 1));
    if (!IsToken(method) || out.nMinorVersion < 0) {
        why = "the request line is not METHOD TARGET HTTP/1.x";
        return HeadResult::kBad;
    }
    // The early test leaves slack for the method and the version, so a target slightly over the
    // bound can get through it; here its exact size is known.
    if (target.size() > kMaxTargetBytes) {
        why = "the request target is over " + std::to_string(kMaxTargetBytes) + " bytes";
        return HeadResult::kTargetTooLong;
    }
    if (target.empty() || target[0] != '/') {
        why = "the request target is not a path";
        return HeadResult::kBad;
    }
    // The casts matter where char is signed: a byte from 0x80 up would be negative there and pass
    // for a control character.
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            why = "the request target holds a byte that is not printable ASCII";
            return HeadResult::kBad;
        }
    out.method = std::string(method);
    out.target = std::string(target);
    return HeadResult::kDone;
}

HeadResult ParseResponseHead(std::string_view bytes, HttpResponse& out, size_t& nHeadBytes,
                             std::string& why) {
    // Unlike a request, a response has no early bound on its first line; the bound on the whole
    // head covers it.
    HeadResult result = FindHeadEnd(bytes, nHeadBytes, why);
    if (result != HeadResult::kDone)
        return result;
    out = HttpResponse();
    std::string_view first;
    result = SplitHead(bytes.substr(0, nHeadBytes - 4), first, out.fields, why);
    if (result != HeadResult::kDone)
        return result;
    // HTTP/1.x SP DDD [SP reason]
    if (first.size() < 12 || HttpVersion(first.substr(0, 8)) < 0 || first[8] != ' ' ||
        (first.size() > 12 && first[12] != ' ')) {
        why = "the status line is not HTTP/1.x CODE REASON";
        return HeadResult::kBad;
    }
    // Offsets in "HTTP/1.1 101 Switching Protocols": the version fills 0 to 7, a space is at 8,
    // the code at 9 to 11, a space at 12, and the reason starts at 13. The code is built digit by
    // digit: 1, 10, 101.
    int nStatus = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (first[i] < '0' || first[i] > '9') {
            why = "the status line is not HTTP/1.x CODE REASON";
            return HeadResult::kBad;
        }
        nStatus = nStatus * 10 + (first[i] - '0');
    }
    out.nStatus = nStatus;
    // A line of 12 or 13 characters has no reason, with or without the space after the code.
    out.reason = first.size() > 13 ? std::string(first.substr(13)) : std::string();
    return HeadResult::kDone;
}

// Looks through a comma-separated list for one whole item, in any letter case: "keep-alive,
// Upgrade" holds "upgrade", but "Upgrades" does not.
bool FieldHasToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const size_t nComma = value.find(',');
        const std::string_view item =
            Trim(value.substr(0, nComma == std::string_view::npos ? value.size() : nComma));
        if (SameNoCase(item, token))
            return true;
        if (nComma == std::string_view::npos)
            break;
        value.remove_prefix(nComma + 1);
    }
    return false;
}

// ---- SHA-1 and base64 -------------------------------------------------------------------------

std::string Sha1(std::string_view data) {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    // Used with 1, 5 and 30 only; with n = 0 the right shift would be by 32, which is undefined
    // for a 32-bit value.
    auto rotl = [](uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
    // The message, a 1 bit, zeros to 56 mod 64, and its length in bits.
    std::string m(data);
    // Taken from the data, not from m, because the length must not count the padding.
    const uint64_t nBits = static_cast<uint64_t>(data.size()) * 8;
    m.push_back(static_cast<char>(0x80));
    // Leaves room for the eight length bytes, so the total is a multiple of 64. Three bytes of
    // data fill one block; 56 bytes already need two, as the 0x80 makes 57 and the zeros then run
    // to 120.
    while (m.size() % 64 != 56)
        m.push_back('\0');
    AppendBigEndian(m, nBits, 8);
    for (size_t nBlock = 0; nBlock < m.size(); nBlock += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            // Read as unsigned char, so that a byte from 0x80 up does not spread its sign over the
            // rest of the word.
            const auto* p = reinterpret_cast<const unsigned char*>(m.data() + nBlock + 4 * i);
            w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            const uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        // Each block's result is added to the running state, which the next block starts from; the
        // blocks must therefore be taken in order.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::string out;
    for (uint32_t x : h)
        AppendBigEndian(out, x, 4);
    return out;
}

std::string Base64(std::string_view bytes) {
    std::string out;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) |
                           (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out.push_back(kBase64Symbols[(n >> s) & 63]);
    }
    // One or two bytes may be left, and the padding brings the last group to four symbols. For the
    // single byte 'f' (0x66), n is 0x660000, its top six bits are 25 ('Z') and the next six 32
    // ('g'): "Zg==".
    const size_t nLeft = bytes.size() - i;
    if (nLeft > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (nLeft == 2)
            n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out.push_back(kBase64Symbols[(n >> 18) & 63]);
        out.push_back(kBase64Symbols[(n >> 12) & 63]);
        out.push_back(nLeft == 2 ? kBase64Symbols[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// The key is hashed as the text it was sent as, not decoded first. The 20 bytes of the hash become
// 28 symbols.
std::string AcceptKey(std::string_view key) {
    std::string s(key);
    s += kAcceptGuid;
    return Base64(Sha1(s));
}

// Reads exactly 16 bytes, which give the 24 symbols that CheckUpgradeRequest demands. Keep the
// result: CheckUpgradeResponse needs the same key.
std::string ClientKey(const uint8_t random[16]) {
    return Base64(std::string_view(reinterpret_cast<const char*>(random), 16));
}

// The target must start with '/' and hold no blank, or ParseRequestHead on the other side refuses
// the request.
std::string UpgradeRequest(std::string_view host, std::string_view target, std::string_view key,
                           std::string_view protocol) {
    std::string out = "GET ";
    out.append(target);
    out += " HTTP/1.1\r\nHost: ";
    out.append(host);
    out += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
    out.append(key);
    out += "\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: ";
    out.append(protocol);
    out += "\r\n\r\n";
    return out;
}

// Takes the key that CheckUpgradeRequest gave, and names the one subprotocol chosen.
std::string UpgradeResponse(std::string_view key, std::string_view protocol) {
    std::string out =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: ";
    out += AcceptKey(key);
    out += "\r\nSec-WebSocket-Protocol: ";
    out.append(protocol);
    out += "\r\n\r\n";
    return out;
}

// The first test that fails supplies the reason, and the key is written only on success.
bool CheckUpgradeRequest(const HttpRequest& request, std::string_view protocol, std::string& key,
                         std::string& why) {
    const std::string* upgrade = request.Field("Upgrade");
    const std::string* connection = request.Field("Connection");
    const std::string* version = request.Field("Sec-WebSocket-Version");
    // A good key has 22 base64 symbols and then "==". The search for the first character outside
    // the alphabet must therefore stop at index 22, which checks all those before it in one go.
    const std::string* keyField = request.Field("Sec-WebSocket-Key");
    const std::string* offered = request.Field("Sec-WebSocket-Protocol");
    // In this chain each pointer is tested for null before it is read, as any of the fields may be
    // absent.
    if (request.method != "GET" || request.nMinorVersion < 1) {
        why = "a WebSocket is opened with GET over HTTP/1.1";
    } else if (!upgrade || !FieldHasToken(*upgrade, "websocket") || !connection ||
               !FieldHasToken(*connection, "Upgrade")) {
        why = "this is the duel's WebSocket: the request asks for no upgrade to websocket";
    } else if (!version || *version != "13") {
        why = "only WebSocket version 13 is spoken";
    } else if (!keyField || keyField->size() != kKeySymbols || (*keyField)[22] != '=' ||
               (*keyField)[23] != '=' ||
               keyField->find_first_not_of(kBase64Symbols) != kKeySymbols - 2) {
        why = "the Sec-WebSocket-Key is not 16 bytes in base64";
    } else if (!offered || !FieldHasToken(*offered, protocol)) {
        why = "the client offers no subprotocol " + std::string(protocol);
    } else {
        key = *keyField;
        return true;
    }
    return false;
}

// Needs the very key that went out in the request, since the expected accept value is computed
// from it again. The subprotocol must match exactly, letter case included, while the request's
// check ignores case.
bool CheckUpgradeResponse(const HttpResponse& response, std::string_view key,
                          std::string_view protocol, std::string& why) {
    const std::string* upgrade = response.Field("Upgrade");
    const std::string* connection = response.Field("Connection");
    const std::string* accept = response.Field("Sec-WebSocket-Accept");
    const std::string* chosen = response.Field("Sec-WebSocket-Protocol");
    if (response.nStatus != 101) {
        why = "the server answered " + std::to_string(response.nStatus) + " to the upgrade";
    } else if (!upgrade || !FieldHasToken(*upgrade, "websocket") || !connection ||
               !FieldHasToken(*connection, "Upgrade")) {
        why = "the server's answer upgrades to no websocket";
    } else if (!accept || *accept != AcceptKey(key)) {
        why = "the server's Sec-WebSocket-Accept does not match the key";
    } else if (!chosen || *chosen != protocol) {
        why = "the server chose no subprotocol " + std::string(protocol);
    } else {
        return true;
    }
    return false;
}

// ---- Frames -----------------------------------------------------------------------------------

void AppendFrame(std::string& out, Opcode op, std::string_view payload, const uint8_t* mask,
                 bool bFin) {
    // The payload must not be a view into "out", which may move its storage as it grows. A control
    // frame's payload has to stay within kMaxControlPayload, as the decoder refuses a longer one;
    // that is left to the caller.
    out.push_back(static_cast<char>((bFin ? 0x80 : 0) | op));
    const uint8_t nMaskBit = mask ? 0x80 : 0;
    const uint64_t n = payload.size();
    // The seven-bit field holds lengths up to 125; 126 and 127 announce a longer form. So 125
    // takes no extra byte, 300 is written as 126, 0x01, 0x2C, and 65536 as 127 and eight bytes.
    if (n < 126) {
        out.push_back(static_cast<char>(nMaskBit | n));
    } else if (n <= 0xffff) {
        out.push_back(static_cast<char>(nMaskBit | 126));
        AppendBigEndian(out, n, 2);
    } else {
        out.push_back(static_cast<char>(nMaskBit | 127));
        AppendBigEndian(out, n, 8);
    }
    if (!mask) {
        out.append(payload);
        return;
    }
    out.append(reinterpret_cast<const char*>(mask), 4);
    const size_t nStart = out.size();
    out.append(payload);
    // The four mask bytes repeat from the start of this payload, not from the start of "out".
    for (size_t i = 0; i < payload.size(); ++i)
        out[nStart + i] = static_cast<char>(out[nStart + i] ^ mask[i & 3]);
}

std::string ClosePayload(uint16_t nCode, std::string_view reason) {
    std::string out;
    AppendBigEndian(out, nCode, 2);
    // The code's two bytes count towards the limit for control frames, so the reason is cut to
    // what remains.
    out.append(reason.substr(0, kMaxControlPayload - 2));
    return out;
}

bool ReadClosePayload(std::string_view payload, uint16_t& nCode, std::string& reason) {
    reason.clear();
    // An empty payload is allowed and reads as 1005, the code that stands for "none was given" and
    // is not sent itself. A single byte cannot hold a code and is refused.
    if (payload.empty()) {
        nCode = 1005;
        return true;
    }
    if (payload.size() < 2)
        return false;
    nCode = static_cast<uint16_t>((uint8_t(payload[0]) << 8) | uint8_t(payload[1]));
    reason = std::string(payload.substr(2));
    return true;
}

// The side is the one that reads: a kServer decoder expects masked frames, any other unmasked
// ones. The size limit is for a whole message, all fragments together.
FrameDecoder::FrameDecoder(Side side, size_t nMaxMessage)
    : m_side(side), m_nMaxMessage(nMaxMessage) {}

// Call Next until it returns kNone before feeding again, or unread frames pile up in the buffer.
// After an error the bytes are ignored.
void FrameDecoder::Feed(std::string_view bytes) {
    if (m_bFailed)
        return;
    // What was read is dropped before more is kept, so the buffer holds one frame at most.
    if (m_nRead > 0) {
        m_in.erase(0, m_nRead);
        m_nRead = 0;
    }
    m_in.append(bytes);
}

// The code and the reason stay in the members after the buffers are emptied. m_nRead goes back to
// 0 along with m_in, since it is an offset into it.
FrameDecoder::Result FrameDecoder::Fail(uint16_t nCode, std::string why) {
    m_bFailed = true;
    m_nCloseCode = nCode;
    m_why = std::move(why);
    m_in.clear();
    m_nRead = 0;
    m_message.clear();
    return Result::kError;
}

// Gives one message per call. kNone means more bytes are needed; nothing of an unfinished frame is
// consumed, so its header is simply read again next time. kError repeats on every later call.
FrameDecoder::Result FrameDecoder::Next(Message& out) {
    while (!m_bFailed) {
        const auto* p = reinterpret_cast<const uint8_t*>(m_in.data()) + m_nRead;
        const size_t nHave = m_in.size() - m_nRead;
        // 1. The header: two bytes, the extended length, the mask.
        if (nHave < 2) {
            // All read: a buffer grown by a large message is given back, so an idle
            // connection holds next to nothing.
            if (nHave == 0 && m_in.capacity() > kKeepCapacity) {
                // Clearing a string may keep its storage; swapping it with a new one gives the
                // storage up. The read offset must then return to 0, as the bytes it counted are
                // gone.
                std::string().swap(m_in);
                m_nRead = 0;
            }
            return Result::kNone;
        }
        const bool bFin = (p[0] & 0x80) != 0;
        const uint8_t nRsv = p[0] & 0x70;
        const auto op = static_cast<Opcode>(p[0] & 0x0f);
        const bool bMasked = (p[1] & 0x80) != 0;
        uint64_t nLength = p[1] & 0x7f;
        size_t nHeader = 2;
        if (nRsv != 0)
            return Fail(kCloseProtocolError,
                        "a frame sets a reserved bit (no extension was agreed)");
        if (op != OP_CONTINUATION && op != OP_TEXT && op != OP_BINARY && op != OP_CLOSE &&
            op != OP_PING && op != OP_PONG)
            return Fail(kCloseProtocolError, "a frame has an unknown opcode");
        if (bMasked != (m_side == Side::kServer))
            return Fail(kCloseProtocolError, m_side == Side::kServer
                                                 ? "a client's frame is not masked"
                                                 : "a server's frame is masked");
        const bool bControl = (op & 0x8) != 0;
        // Tested on the raw seven bits, so the markers 126 and 127 are refused as well and a
        // control frame never reaches the longer forms below.
        if (bControl && (!bFin || nLength > kMaxControlPayload))
            return Fail(kCloseProtocolError, "a control frame is fragmented or over 125 bytes");
        if (nLength == 126) {
            if (nHave < 4)
                return Result::kNone;
            nLength = (uint64_t(p[2]) << 8) | p[3];
            nHeader = 4;
        } else if (nLength == 127) {
            if (nHave < 10)
                return Result::kNone;
            nLength = 0;
            for (int i = 0; i < 8; ++i)
                nLength = (nLength << 8) | p[2 + i];
            nHeader = 10;
            if (nLength >> 63)
                return Fail(kCloseProtocolError, "a frame's length sets its highest bit");
        }
        // 2. The frame's place in a message, and the message's size, before any payload is held.
        if (!bControl) {
            // OP_CONTINUATION in m_messageOp means that no message is open; otherwise it holds the
            // type that the first fragment gave.
            if (op == OP_CONTINUATION && m_messageOp == OP_CONTINUATION)
                return Fail(kCloseProtocolError, "a continuation frame continues no message");
            if (op != OP_CONTINUATION && m_messageOp != OP_CONTINUATION)
                return Fail(kCloseProtocolError, "a new message starts before the last one ended");
            // Written as a subtraction so that a huge announced length cannot overflow a sum. It
            // cannot wrap either, as m_message never exceeds the limit: with a limit of 100 and 60
            // bytes held, a frame of 50 is refused because only 40 are left.
            if (nLength > m_nMaxMessage - m_message.size())
                return Fail(kCloseTooBig,
                            "a message is over " + std::to_string(m_nMaxMessage) + " bytes");
        }
        const size_t nMaskBytes = bMasked ? 4 : 0;
        if (nHave < nHeader + nMaskBytes + nLength)
            return Result::kNone;
        // 3. The payload, unmasked.
        const uint8_t* mask = p + nHeader;
        const auto* payload = reinterpret_cast<const char*>(p + nHeader + nMaskBytes);
        // A control payload goes straight to the caller's message, so the fragments gathered so
        // far stay untouched in m_message.
        std::string* into = bControl ? &out.payload : &m_message;
        if (bControl)
            out.payload.clear();
        // Each frame has its own mask, counted from its first payload byte, so unmasking starts
        // where this fragment begins.
        const size_t nStart = into->size();
        into->append(payload, static_cast<size_t>(nLength));
        if (bMasked)
            for (size_t i = 0; i < nLength; ++i)
                (*into)[nStart + i] = static_cast<char>((*into)[nStart + i] ^ mask[i & 3]);
        // Only now is the frame consumed. The bytes stay in m_in until the next Feed, which
        // removes all the frames read in one move.
        m_nRead += nHeader + nMaskBytes + static_cast<size_t>(nLength);
        // 4. A control frame goes out at once, even between the fragments of a message; a
        // message when its last fragment is in.
        if (bControl) {
            out.op = op;
            if (op == OP_CLOSE) {
                // Code and reason are read here only to test the payload; the caller gets it raw
                // and can pass it to ReadClosePayload itself.
                uint16_t nCode;
                std::string reason;
                if (!ReadClosePayload(out.payload, nCode, reason))
                    return Fail(kCloseProtocolError, "a close frame's payload is one byte");
            }
            return Result::kMessage;
        }
        // Only the first frame of a message names its type; continuation frames leave it as it is.
        if (op != OP_CONTINUATION)
            m_messageOp = op;
        if (!bFin)
            continue;
        // Checked on the whole message, because a character may be split between two fragments.
        if (m_messageOp == OP_TEXT && !IsUtf8(m_message))
            return Fail(kCloseBadData, "a text message is not UTF-8");
        out.op = m_messageOp;
        // Hands the text over without copying it. What the caller's message held before lands in
        // m_message and has to be cleared, or it would start the next message.
        out.payload.swap(m_message);
        m_message.clear();
        m_messageOp = OP_CONTINUATION;
        return Result::kMessage;
    }
    return Result::kError;
}

// Decodes each character fully and then checks its value; empty input is valid.
bool IsUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int nMore;
        uint32_t cp;
        // The lead byte's high bits tell how many bytes follow. A lone continuation byte (0x80 to
        // 0xBF) or a byte from 0xF8 up matches none of the patterns and is refused.
        if ((c & 0xe0) == 0xc0) {
            nMore = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            nMore = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            nMore = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + nMore is the index of the character's last byte, so a character cut off at the end
        // fails before anything is read past it.
        if (i + nMore >= bytes.size())
            return false;
        for (int k = 1; k <= nMore; ++k) {
            const auto d = static_cast<uint8_t>(bytes[i + k]);
            if ((d & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        // The least value that needs each length, by the number of bytes that follow. It refuses
        // longer spellings than necessary: C0 80 decodes to 0, below 0x80. E2 82 AC gives 0x20AC,
        // which is over 0x800 and passes. Surrogates and values over 0x10FFFF fail as well.
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[nMore] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += nMore + 1;
    }
    return true;
}

}  // namespace ws
