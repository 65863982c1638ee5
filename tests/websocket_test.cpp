// host/net/websocket: HTTP heads with their bounds, the handshake's keys, and frames written
// and read back, whole, in pieces and broken.
#include "host/net/websocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The loop variable is unsigned so that a byte such as 0xda splits into 13 and 10, giving "da". A
// negative char would index before kDigits.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// Taking ints lets callers write values above 127, such as 0x81, without casts, and zero bytes are
// kept because no C string is involved.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

// A fixed mask makes masked frames predictable. Passing it to AppendFrame writes a client's frame,
// and leaving it out writes a server's.
const uint8_t kMask[4] = {0x37, 0xfa, 0x21, 0x3d};

TEST(WebSocketHash, Sha1AndBase64MatchTheirStandardVectors) {
    EXPECT_EQ(Hex(ws::Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Hex(ws::Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes: the length no longer fits the first block.
    EXPECT_EQ(Hex(ws::Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes are exactly 15625 blocks of 64, so the hash's padding needs a block of its
    // own after a long run.
    EXPECT_EQ(Hex(ws::Sha1(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // The inputs cover each remainder of a length divided by 3: "f" ends in two padding signs,
    // "fo" in one and "foo" in none.
    const std::pair<const char*, const char*> kBase64[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [in, out] : kBase64)
        EXPECT_EQ(ws::Base64(in), out) << in;
    // RFC 6455 1.3's example.
    EXPECT_EQ(ws::AcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHead, RequestHeadsAreReadOrRefusedByTheirBounds) {
    struct Case {
        std::string bytes;
        ws::HeadResult result;
    };
    // The slash counts towards the target, so this one is a single byte over the limit.
    const std::string kLongTarget = "GET /" + std::string(ws::kMaxTargetBytes, 'a');
    // A head is done only at its blank line, and bytes after that don't spoil it. The lone "\n",
    // the doubled space and the folded line show that near misses are refused, not repaired. The
    // binary case passes its length of 11 because a plain literal would stop at its first zero
    // byte. One long target and the long field have no line end at all: they must be refused at
    // once, since waiting for more bytes would let a head grow without bound.
    const std::vector<Case> kCases = {
        {"GET /status HTTP/1.1\r\nHost: x\r\n\r\n", ws::HeadResult::kDone},
        {"GET /status HTTP/1.1\r\nHost: x\r\n", ws::HeadResult::kIncomplete},
        {"GET /status HTTP/1.1\r\nHost: x\r\n\r\nGET", ws::HeadResult::kDone},
        {"GET /status HTTP/1.0\r\n\r\n", ws::HeadResult::kDone},
        {"GET /status HTTP/2.0\r\n\r\n", ws::HeadResult::kBad},
        {"GET  /status HTTP/1.1\r\n\r\n", ws::HeadResult::kBad},
        {"GET status HTTP/1.1\r\n\r\n", ws::HeadResult::kBad},
        {"G(T /status HTTP/1.1\r\n\r\n", ws::HeadResult::kBad},
        {"GET /st\x01tus HTTP/1.1\r\n\r\n", ws::HeadResult::kBad},
        {"GET / HTTP/1.1\r\nHost x\r\n\r\n", ws::HeadResult::kBad},
        {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", ws::HeadResult::kBad},
        {"GET / HTTP/1.1\r\nA: b\nC: d\r\n\r\n", ws::HeadResult::kBad},
        {"GET / HTTP/1.1\r\n folded\r\n\r\n", ws::HeadResult::kBad},
        {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n",
         ws::HeadResult::kBad},
        {kLongTarget + std::string(64, 'a'), ws::HeadResult::kTargetTooLong},
        {kLongTarget + " HTTP/1.1\r\n\r\n", ws::HeadResult::kTargetTooLong},
        {"GET / HTTP/1.1\r\nX: " + std::string(ws::kMaxHeadBytes, 'x'),
         ws::HeadResult::kHeadTooLarge},
    };
    for (const Case& c : kCases) {
        ws::HttpRequest request;
        size_t nHead = 0;
        std::string why;
        EXPECT_EQ(ws::ParseRequestHead(c.bytes, request, nHead, why), c.result)
            << c.bytes.substr(0, 60);
        // Only refusals must give a reason. An incomplete head is no error, just a call to read
        // more.
        if (c.result != ws::HeadResult::kDone && c.result != ws::HeadResult::kIncomplete) {
            EXPECT_FALSE(why.empty()) << c.bytes.substr(0, 60);
        }
    }
    std::string many = "GET / HTTP/1.1\r\n";
    // The <= adds one field more than the limit.
    for (size_t i = 0; i <= ws::kMaxHeaderFields; ++i)
        many += "X-" + std::to_string(i) + ": y\r\n";
    many += "\r\n";
    ws::HttpRequest request;
    size_t nHead = 0;
    std::string why;
    EXPECT_EQ(ws::ParseRequestHead(many, request, nHead, why), ws::HeadResult::kHeadTooLarge);

    const std::string head = "GET /duel?x=1 HTTP/1.1\r\nHost: a:1\r\nUPGRADE:  websocket \r\n\r\n";
    ASSERT_EQ(ws::ParseRequestHead(head + "rest", request, nHead, why), ws::HeadResult::kDone);
    // nHead stops right after the blank line, so the caller knows where "rest" begins and can keep
    // it.
    EXPECT_EQ(nHead, head.size());
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/duel?x=1");
    // The field was sent as "UPGRADE" with spaces around its value, so this pins lookup without
    // regard to case and trimmed values. An absent field gives a null pointer, hence the ASSERT
    // before it is read.
    ASSERT_NE(request.Field("upgrade"), nullptr);
    EXPECT_EQ(*request.Field("upgrade"), "websocket");
    EXPECT_EQ(request.Field("Origin"), nullptr);
}

TEST(WebSocketHead, ResponseHeads) {
    ws::HttpResponse response;
    size_t nHead = 0;
    std::string why;
    ASSERT_EQ(ws::ParseResponseHead("HTTP/1.1 400 Bad Request\r\nContent-Length: 3\r\n\r\nabc",
                                    response, nHead, why),
              ws::HeadResult::kDone);
    EXPECT_EQ(response.nStatus, 400);
    EXPECT_EQ(response.reason, "Bad Request");
    EXPECT_EQ(*response.Field("content-length"), "3");
    // The status must be exactly three digits: 40 is too short, 4000 too long and 2x0 no number.
    for (const char* bad : {"HTTP/1.1 40 x\r\n\r\n", "HTTP/1.1 4000\r\n\r\n", "SSH-2.0\r\n\r\n",
                            "HTTP/1.1 2x0 OK\r\n\r\n"})
        EXPECT_EQ(ws::ParseResponseHead(bad, response, nHead, why), ws::HeadResult::kBad) << bad;
    // Without its line end the status could still be going on, so this is incomplete rather than
    // bad.
    EXPECT_EQ(ws::ParseResponseHead("HTTP/1.1 101", response, nHead, why),
              ws::HeadResult::kIncomplete);
}

// Runs both sides against each other: the client's request is parsed and checked, the key found
// there makes the response, and the client checks that against the key it sent. Fixed bytes stand
// where random ones would go, to keep the run repeatable.
TEST(WebSocketHandshake, TheTwoHeadsAgreeAndEachMissingPartIsNamed) {
    const uint8_t random[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string key = ws::ClientKey(random);
    const std::string request =
        ws::UpgradeRequest("127.0.0.1:28732", "/duel", key, "corvale-duel.1");
    ws::HttpRequest parsed;
    size_t nHead = 0;
    std::string why, gotKey;
    ASSERT_EQ(ws::ParseRequestHead(request, parsed, nHead, why), ws::HeadResult::kDone);
    ASSERT_TRUE(ws::CheckUpgradeRequest(parsed, "corvale-duel.1", gotKey, why)) << why;
    EXPECT_EQ(gotKey, key);

    const std::string response = ws::UpgradeResponse(gotKey, "corvale-duel.1");
    ws::HttpResponse answer;
    ASSERT_EQ(ws::ParseResponseHead(response, answer, nHead, why), ws::HeadResult::kDone);
    EXPECT_TRUE(ws::CheckUpgradeResponse(answer, key, "corvale-duel.1", why)) << why;
    // An answer made for one key must not pass for another, nor, below, for a protocol that wasn't
    // the one asked for.
    EXPECT_FALSE(
        ws::CheckUpgradeResponse(answer, ws::ClientKey(random + 0) + "x", "corvale-duel.1", why));
    EXPECT_FALSE(ws::CheckUpgradeResponse(answer, key, "corvale-duel.2", why));

    // Each part of the request taken away or spoiled in turn.
    struct Spoil {
        const char* from;
        const char* to;
    };
    // Each change leaves a well-formed head, so parsing still succeeds and the refusal has to come
    // from CheckUpgradeRequest.
    const Spoil kSpoils[] = {
        {"GET ", "POST "},
        {"Upgrade: websocket", "Upgrade: h2c"},
        {"Connection: Upgrade", "Connection: keep-alive"},
        {"Version: 13", "Version: 8"},
        {"Key: ", "Key: x"},
        {"corvale-duel.1", "chat"},
        {"Sec-WebSocket-Protocol: corvale-duel.1\r\n", ""},
    };
    for (const Spoil& s : kSpoils) {
        std::string spoiled = request;
        // Only the first match is replaced. If UpgradeRequest stops writing one of these texts,
        // find gives npos and replace throws, so a spoil can't silently do nothing.
        spoiled.replace(spoiled.find(s.from), std::string(s.from).size(), s.to);
        ASSERT_EQ(ws::ParseRequestHead(spoiled, parsed, nHead, why), ws::HeadResult::kDone);
        // Cleared so that a reason left from the previous round can't satisfy the check below.
        why.clear();
        EXPECT_FALSE(ws::CheckUpgradeRequest(parsed, "corvale-duel.1", gotKey, why)) << s.to;
        EXPECT_FALSE(why.empty());
    }
    // Browsers list several tokens in one field.
    std::string browser = request;
    // 19 and 14 are the lengths of the texts replaced and must change with them.
    browser.replace(browser.find("Connection: Upgrade"), 19, "Connection: keep-alive, Upgrade");
    browser.replace(browser.find("corvale-duel.1"), 14, "other, corvale-duel.1");
    ASSERT_EQ(ws::ParseRequestHead(browser, parsed, nHead, why), ws::HeadResult::kDone);
    EXPECT_TRUE(ws::CheckUpgradeRequest(parsed, "corvale-duel.1", gotKey, why)) << why;
}

// The first byte joins the final bit 0x80 to the opcode, so a whole text frame starts with 0x81.
// The second holds the mask bit and the length: 5 becomes 0x85 when masked. Masking XORs the
// payload with the four key bytes in turn, so 'H' gives 0x48 ^ 0x37 = 0x7f, and the fifth letter
// uses 0x37 again. A length of 256 needs the marker 0x7e and two bytes, 65536 the marker 0x7f and
// eight, high byte first. AppendFrame adds to the string, hence the clear between cases.
TEST(WebSocketFrame, WritesTheStandardsExamples) {
    std::string out;
    ws::AppendFrame(out, ws::OP_TEXT, "Hello");
    EXPECT_EQ(out, Bytes({0x81, 0x05, 'H', 'e', 'l', 'l', 'o'}));
    out.clear();
    ws::AppendFrame(out, ws::OP_TEXT, "Hello", kMask);
    EXPECT_EQ(out, Bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}));
    out.clear();
    ws::AppendFrame(out, ws::OP_BINARY, std::string(256, 'x'));
    EXPECT_EQ(out.substr(0, 4), Bytes({0x82, 0x7e, 0x01, 0x00}));
    out.clear();
    ws::AppendFrame(out, ws::OP_BINARY, std::string(65536, 'x'));
    EXPECT_EQ(out.substr(0, 10), Bytes({0x82, 0x7f, 0, 0, 0, 0, 0, 1, 0, 0}));
}

// Every length form, masked to a server and bare to a client, fed whole or a byte at a time.
TEST(WebSocketFrame, MessagesOfEveryLengthReadBackWholeAndInPieces) {
    // The lengths sit on both sides of each change of form: 125 is the last to fit the second
    // byte, 126 the first to take two more, 65535 the last of those and 65536 the first to take
    // eight.
    for (size_t nLength : {size_t(0), size_t(1), size_t(125), size_t(126), size_t(65535),
                           size_t(65536), size_t(70000)}) {
        std::string payload(nLength, '\0');
        for (size_t i = 0; i < nLength; ++i)
            payload[i] = static_cast<char>(i * 7 + 3);
        for (bool bServer : {true, false}) {
            std::string stream;
            ws::AppendFrame(stream, ws::OP_BINARY, payload, bServer ? kMask : nullptr);
            // A second frame shows that the decoder finds the exact end of the first; one byte too
            // many or too few would garble it.
            ws::AppendFrame(stream, ws::OP_TEXT, "after", bServer ? kMask : nullptr);
            for (size_t nPiece : {stream.size(), size_t(1), size_t(1000)}) {
                // The limit of 100000 leaves room for the longest payload, 70000.
                ws::FrameDecoder decoder(
                    bServer ? ws::FrameDecoder::Side::kServer : ws::FrameDecoder::Side::kClient,
                    100000);
                std::vector<ws::Message> got;
                for (size_t at = 0; at < stream.size(); at += nPiece) {
                    // substr shortens the last piece by itself when fewer than nPiece bytes are
                    // left.
                    decoder.Feed(std::string_view(stream).substr(at, nPiece));
                    ws::Message m;
                    ws::FrameDecoder::Result r;
                    // One Feed can complete more than one frame, so Next is called until it has no
                    // message left. The loop then leaves in r either kNone or an error, which the
                    // ASSERT tells apart.
                    while ((r = decoder.Next(m)) == ws::FrameDecoder::Result::kMessage)
                        got.push_back(m);
                    ASSERT_EQ(r, ws::FrameDecoder::Result::kNone) << decoder.Why();
                }
                ASSERT_EQ(got.size(), 2u) << nLength << " by " << nPiece;
                EXPECT_EQ(got[0].op, ws::OP_BINARY);
                // Compared inside EXPECT_TRUE so that a failure doesn't print up to 70000 bytes.
                EXPECT_TRUE(got[0].payload == payload) << nLength;
                EXPECT_EQ(got[1].op, ws::OP_TEXT);
                EXPECT_EQ(got[1].payload, "after");
                EXPECT_EQ(decoder.BytesHeld(), 0u);
            }
        }
    }
}

// The last argument of AppendFrame is the final bit; false leaves the message open. The ping is
// sent after the first fragment but comes out first, because the binary message is complete only
// with "three". The joined message takes its opcode from its first frame.
TEST(WebSocketFrame, FragmentsAreJoinedAndControlFramesComeBetweenThem) {
    std::string stream;
    ws::AppendFrame(stream, ws::OP_BINARY, "one ", kMask, false);
    ws::AppendFrame(stream, ws::OP_PING, "p", kMask);
    ws::AppendFrame(stream, ws::OP_CONTINUATION, "two ", kMask, false);
    ws::AppendFrame(stream, ws::OP_CONTINUATION, "three", kMask, true);
    ws::AppendFrame(stream, ws::OP_CLOSE, ws::ClosePayload(ws::kCloseNormal, "bye"), kMask);
    ws::FrameDecoder decoder(ws::FrameDecoder::Side::kServer, 64);
    decoder.Feed(stream);
    ws::Message m;
    ASSERT_EQ(decoder.Next(m), ws::FrameDecoder::Result::kMessage);
    EXPECT_EQ(m.op, ws::OP_PING);
    EXPECT_EQ(m.payload, "p");
    ASSERT_EQ(decoder.Next(m), ws::FrameDecoder::Result::kMessage);
    EXPECT_EQ(m.op, ws::OP_BINARY);
    EXPECT_EQ(m.payload, "one two three");
    ASSERT_EQ(decoder.Next(m), ws::FrameDecoder::Result::kMessage);
    EXPECT_EQ(m.op, ws::OP_CLOSE);
    uint16_t nCode = 0;
    std::string reason;
    ASSERT_TRUE(ws::ReadClosePayload(m.payload, nCode, reason));
    EXPECT_EQ(nCode, ws::kCloseNormal);
    EXPECT_EQ(reason, "bye");
    EXPECT_EQ(decoder.Next(m), ws::FrameDecoder::Result::kNone);
}

TEST(WebSocketFrame, BrokenStreamsAreRefusedWithTheirCloseCode) {
    struct Case {
        const char* what;
        std::string stream;
        ws::FrameDecoder::Side side;
        uint16_t nCode;
    };
    const auto kServer = ws::FrameDecoder::Side::kServer;
    const auto kClient = ws::FrameDecoder::Side::kClient;
    // Returns a frame as a string of its own, so cases can be built in the table and joined with
    // +.
    auto frame = [](ws::Opcode op, std::string payload, const uint8_t* mask, bool bFin = true) {
        std::string out;
        ws::AppendFrame(out, op, payload, mask, bFin);
        return out;
    };
    std::string reserved = frame(ws::OP_BINARY, "x", kMask);
    // Sets a reserved bit beside the final bit and opcode: 0x82 becomes 0xC2.
    reserved[0] = static_cast<char>(reserved[0] | 0x40);
    std::string unknown = frame(ws::OP_BINARY, "x", kMask);
    // Keeps the final bit but uses opcode 3, which the standard leaves unassigned.
    unknown[0] = static_cast<char>(0x83);
    // Each stream breaks one rule. The long ping is only a header: 0xfe means masked with a
    // two-byte length, here 126, one over what a control frame may carry. In the bad text, 0xc3
    // calls for a continuation byte and 0x28 is none. A close payload holds either nothing or at
    // least a two-byte code, so one byte is an error. The last case has 60 and 41 bytes, each
    // under the limit of 100 but 101 together, so the limit must cover the joined message.
    const std::vector<Case> kCases = {
        {"unmasked to a server", frame(ws::OP_BINARY, "x", nullptr), kServer,
         ws::kCloseProtocolError},
        {"masked to a client", frame(ws::OP_BINARY, "x", kMask), kClient, ws::kCloseProtocolError},
        {"a reserved bit", reserved, kServer, ws::kCloseProtocolError},
        {"an unknown opcode", unknown, kServer, ws::kCloseProtocolError},
        {"a fragmented ping", frame(ws::OP_PING, "x", kMask, false), kServer,
         ws::kCloseProtocolError},
        {"a ping over 125 bytes", Bytes({0x89, 0xfe, 0, 126, 1, 2, 3, 4}), kServer,
         ws::kCloseProtocolError},
        {"a continuation of nothing", frame(ws::OP_CONTINUATION, "x", kMask), kServer,
         ws::kCloseProtocolError},
        {"a message inside a message",
         frame(ws::OP_BINARY, "x", kMask, false) + frame(ws::OP_TEXT, "y", kMask), kServer,
         ws::kCloseProtocolError},
        {"a length with its top bit", Bytes({0x82, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4}),
         kServer, ws::kCloseProtocolError},
        {"a text that is not UTF-8", frame(ws::OP_TEXT, "\xc3\x28", kMask), kServer,
         ws::kCloseBadData},
        {"a close of one byte", frame(ws::OP_CLOSE, "x", kMask), kServer, ws::kCloseProtocolError},
        {"one frame over the limit", frame(ws::OP_BINARY, std::string(101, 'x'), kMask), kServer,
         ws::kCloseTooBig},
        {"fragments over the limit",
         frame(ws::OP_BINARY, std::string(60, 'x'), kMask, false) +
             frame(ws::OP_CONTINUATION, std::string(41, 'x'), kMask),
         kServer, ws::kCloseTooBig},
    };
    for (const Case& c : kCases) {
        ws::FrameDecoder decoder(c.side, 100);
        decoder.Feed(c.stream);
        ws::Message m;
        EXPECT_EQ(decoder.Next(m), ws::FrameDecoder::Result::kError) << c.what;
        EXPECT_EQ(decoder.CloseCode(), c.nCode) << c.what;
        EXPECT_FALSE(decoder.Why().empty()) << c.what;
        // Nothing more is read once it broke.
        decoder.Feed(frame(ws::OP_BINARY, "x", c.side == kServer ? kMask : nullptr));
        EXPECT_EQ(decoder.Next(m), ws::FrameDecoder::Result::kError) << c.what;
        EXPECT_EQ(decoder.BytesHeld(), 0u) << c.what;
    }
}

// A frame announcing more than the limit is refused from its header alone: no payload is held.
TEST(WebSocketFrame, AnOversizedFrameIsRefusedBeforeItsPayloadArrives) {
    ws::FrameDecoder decoder(ws::FrameDecoder::Side::kServer, 32 * 1024);
    // 0xff means masked with an eight-byte length, and the 1 in its fourth byte makes 2^32, far
    // over 32 KiB. The stream ends before even the mask key, so the refusal can't wait for it.
    decoder.Feed(Bytes({0x82, 0xff, 0, 0, 0, 1, 0, 0, 0, 0}));  // 4 GiB announced
    ws::Message m;
    EXPECT_EQ(decoder.Next(m), ws::FrameDecoder::Result::kError);
    EXPECT_EQ(decoder.CloseCode(), ws::kCloseTooBig);
}

TEST(WebSocketText, Utf8IsCheckedStrictly) {
    // These cover sequences of one to four bytes. The one starting with 0xed encodes U+D55C, below
    // the surrogates, so that lead byte can't be refused outright.
    for (const char* good :
         {"", "plain", "caf\xc3\xa9", "\xed\x95\x9c\xea\xb8\x80", "\xf0\x9f\x98\x80"})
        EXPECT_TRUE(ws::IsUtf8(good)) << good;
    // In order: a continuation byte with no lead, a cut sequence, a slash in two and then three
    // bytes where one is enough, the surrogate U+D800, U+110000 just past the last code point, a
    // byte UTF-8 never uses, and good text whose end is cut off.
    for (const char* bad : {"\x80", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
                            "\xf4\x90\x80\x80", "\xff", "ab\xe2\x82"})
        EXPECT_FALSE(ws::IsUtf8(bad)) << bad;
}

}  // namespace
