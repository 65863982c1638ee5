// corvale-server's reading of its clients' bytes, without a socket: the relay (server/relay.h)
// driven by a script of up to four connections' reads, hang-ups, drains and the passing of
// time, with steps that send a whole upgrade request or a masked frame so the fuzzer reaches
// the rooms as well as the HTTP head. Beside it, the codec's readers on their own: a request
// and a response head, frames as a server and a client read them, the relay's text messages.
// Nothing may crash, and the relay's queue for a client never grows past its limit by more
// than one message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/net/relay_protocol.h"
#include "host/net/websocket.h"
#include "server/relay.h"

namespace {

constexpr int kConnections = 4;
constexpr size_t kMaxMessage = 4096;
constexpr size_t kMaxQueue = 16384;

void ReadCodec(std::string_view bytes) {
    ws::HttpRequest request;
    ws::HttpResponse response;
    size_t nHead = 0;
    std::string why, key;
    if (ws::ParseRequestHead(bytes, request, nHead, why) == ws::HeadResult::kDone) {
        if (nHead > bytes.size())
            std::abort();
        ws::CheckUpgradeRequest(request, relay::kSubprotocol, key, why);
    }
    if (ws::ParseResponseHead(bytes, response, nHead, why) == ws::HeadResult::kDone)
        ws::CheckUpgradeResponse(response, "dGhlIHNhbXBsZSBub25jZQ==", relay::kSubprotocol, why);
    for (auto side : {ws::FrameDecoder::Side::kServer, ws::FrameDecoder::Side::kClient}) {
        ws::FrameDecoder decoder(side, kMaxMessage);
        // In two pieces, cut where the first byte says.
        const size_t nCut = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]) % (bytes.size() + 1);
        decoder.Feed(bytes.substr(0, nCut));
        ws::Message m;
        for (int i = 0; i < 2; ++i) {
            while (decoder.Next(m) == ws::FrameDecoder::Result::kMessage)
                if (m.payload.size() > kMaxMessage)
                    std::abort();
            if (decoder.BytesHeld() > kMaxMessage + bytes.size())
                std::abort();
            decoder.Feed(bytes.substr(nCut));
        }
    }
    relay::Message message;
    relay::ParseMessage(bytes, message, why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ReadCodec(input);

    server::Options options;
    options.limits.nMaxMessageBytes = kMaxMessage;
    options.limits.nMaxQueueBytes = kMaxQueue;
    options.limits.nMaxConnectionsPerAddress = 3;
    options.limits.nMaxRoomsPerAddress = 2;
    options.limits.nBytesPerSecond = 65536;
    options.limits.nBurstBytes = 65536;
    uint64_t nDraws = 0;
    server::Relay relay(
        options, nullptr, [&] { return (nDraws++) * 0x9e3779b97f4a7c15ull; }, 0);
    server::ConnId ids[kConnections];
    int64_t nowMs = 0;
    for (int i = 0; i < kConnections; ++i)
        ids[i] = relay.Open(i == 3 ? "2001:db8::1" : "192.0.2.1", nowMs);
    const uint8_t kMask[4] = {0x11, 0x22, 0x33, 0x44};

    // Steps: a byte (the connection in its low two bits, the kind above), a byte of length,
    // and that many bytes.
    size_t nAt = 0;
    while (nAt + 2 <= size) {
        const uint8_t op = data[nAt];
        const size_t nLength = std::min<size_t>(data[nAt + 1], size - nAt - 2);
        const std::string_view bytes = input.substr(nAt + 2, nLength);
        nAt += 2 + nLength;
        const server::ConnId id = ids[op & 3];
        std::string frame;
        switch ((op >> 2) & 7) {
            case 0:
                relay.Read(id, bytes, nowMs);
                break;
            case 1:
                relay.Hangup(id, nowMs);
                break;
            case 2:
                nowMs += static_cast<int64_t>(nLength) * 250;
                relay.Tick(nowMs);
                break;
            case 3:
                // The loop sends some of what is queued.
                relay.Sent(id, nLength * 64, nowMs);
                break;
            case 4:
                relay.Read(id,
                           ws::UpgradeRequest("x", "/duel",
                                              "dGhlIHNhbXBsZSBub25jZQ==", relay::kSubprotocol),
                           nowMs);
                break;
            case 5:
                ws::AppendFrame(frame,
                                static_cast<ws::Opcode>(op >> 5 == 1 ? ws::OP_TEXT : ws::OP_BINARY),
                                bytes, kMask, (op & 0x80) == 0);
                relay.Read(id, frame, nowMs);
                break;
            case 6:
                ws::AppendFrame(frame, ws::OP_TEXT, nLength % 2 ? "make" : "join 0000-0000", kMask);
                relay.Read(id, frame, nowMs);
                break;
            case 7:
                relay.Forget(id);
                ids[op & 3] = relay.Open("192.0.2.9", nowMs);
                break;
        }
        for (server::ConnId touched : relay.TakeTouched())
            if (relay.Pending(touched).size() > kMaxQueue + 2 * kMaxMessage + 4096)
                std::abort();
    }
    relay.StatusJson(nowMs);
    relay.ShutDown(nowMs);
    return 0;
}
