// Any bytes at all as the other machine's messages: the decoder must neither crash nor hang nor
// read past a message, and what it accepts must be what the duel can use. The input is a run
// of messages, each a two-byte length and its bytes, read by one decoder in turn, so that the
// packing carried from one stream message to the next is reached too. An accepted stream
// message packed again and read by a fresh decoder gives the same items.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture_files.h"
#include "host/net/message.h"

namespace {

void CheckItems(const net::Message& m) {
    if (m.items.size() > static_cast<size_t>(net::kMaxItemsPerMessage))
        std::abort();
    for (const net::Item& item : m.items) {
        if (item.nKind == net::ITEM_ANSWER &&
            (item.nQuestion <= replay::Q_END || item.nQuestion >= replay::Q_COUNT ||
             item.values.empty() || item.values.size() > static_cast<size_t>(replay::kMaxValues)))
            std::abort();
        if (item.nKind == net::ITEM_HANDOVER && item.nSide > net::ROLE_JOIN)
            std::abort();
        if (item.nKind > net::ITEM_HANDOVER)
            std::abort();
    }
}

// The items packed again from a fresh start read back the same.
void CheckRepacked(const net::Message& m) {
    net::Packer packer;
    packer.Begin(0);
    for (const net::Item& item : m.items)
        packer.Add(item);
    const std::vector<uint8_t> bytes = packer.Finish();
    net::Unpacker fresh;
    net::Message again;
    std::string error;
    if (!fresh.Decode(bytes.data(), bytes.size(), &again, &error) ||
        again.items.size() != m.items.size())
        std::abort();
    for (size_t i = 0; i < m.items.size(); ++i) {
        const net::Item& a = m.items[i];
        const net::Item& b = again.items[i];
        if (a.nKind != b.nKind || a.nQuestion != b.nQuestion || a.values != b.values ||
            a.nFrame != b.nFrame || a.nDigest != b.nDigest || a.nSide != b.nSide)
            std::abort();
    }
}

void WriteSeed(const std::string& dir, const char* name,
               const std::vector<std::vector<uint8_t>>& messages) {
    std::vector<uint8_t> bytes;
    for (const auto& m : messages) {
        bytes.push_back(static_cast<uint8_t>(m.size()));
        bytes.push_back(static_cast<uint8_t>(m.size() >> 8));
        bytes.insert(bytes.end(), m.begin(), m.end());
    }
    fixture::WriteFile(dir + "/" + name, bytes);
}

replay::Answer Answer(int nQuestion, std::vector<int64_t> values) {
    replay::Answer a;
    a.nQuestion = nQuestion;
    a.nCount = static_cast<int>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        a.anValue[i] = values[i];
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Seeds, when asked for: a greeting and a stretch of a real stream.
    if (const char* szSeeds = std::getenv("CORVALE_FUZZ_SEEDS")) {
        const std::string dir = szSeeds;
        net::Hello hello;
        hello.gameVersion = "1.0.0";
        hello.data = {{"Stage02.bmp", 1000, 77}, {"1.wav", -1, 0}};
        hello.settings = {{"pan_step", 1}, {"duel", 1}};
        hello.nSeed = 1000000000;
        net::Ack ack;
        ack.nItems = 300;
        ack.bMark = true;
        ack.nFrame = 12;
        WriteSeed(
            dir, "greeting",
            {net::EncodeHello(hello), net::EncodeAccept(), net::EncodeRefuse("Stage02.bmp differs"),
             net::EncodeAck(ack), net::EncodeOutOfStep(12, 300), net::EncodeBye(net::BYE_QUIT)});
        net::Packer packer;
        packer.Begin(0);
        std::vector<std::vector<uint8_t>> stream;
        for (int i = 0; i < 40; ++i) {
            packer.AddAnswer(Answer(replay::Q_CLOCK, {1000 + i}));
            packer.AddAnswer(Answer(replay::Q_PEEK_MESSAGE, {0, i % 5 == 0}));
            std::vector<int64_t> keys(replay::kMaxValues, 0);
            keys[58] = i % 3 == 0 ? 0x80 : 0;
            packer.AddAnswer(Answer(replay::Q_READ_KEYBOARD, keys));
            packer.AddAnswer(Answer(replay::Q_CURSOR, {320 + i, 240}));
            net::Item mark;
            mark.nKind = i % 10 == 9 ? net::ITEM_HANDOVER : net::ITEM_MARK;
            mark.nSide = 1;
            mark.nFrame = static_cast<uint32_t>(i);
            mark.nDigest = 0x9E3779B97F4A7C15ULL * static_cast<uint64_t>(i);
            packer.Add(mark);
            if (i % 8 == 7)
                stream.push_back(packer.Finish());
        }
        WriteSeed(dir, "stream", stream);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    net::Unpacker unpacker;
    net::Hello here;
    here.gameVersion = "1.0.0";
    size_t nAt = 0;
    while (nAt + 2 <= nSize) {
        size_t nLength = pData[nAt] | (static_cast<size_t>(pData[nAt + 1]) << 8);
        nAt += 2;
        if (nLength > nSize - nAt)
            nLength = nSize - nAt;
        // Each message in a buffer of its own size, so a read past it is seen.
        const std::vector<uint8_t> message(pData + nAt, pData + nAt + nLength);
        nAt += nLength;
        net::Message m;
        std::string error;
        if (!unpacker.Decode(message.data(), message.size(), &m, &error)) {
            if (error.empty())
                std::abort();
            continue;
        }
        if (m.nType == net::MSG_ITEMS) {
            CheckItems(m);
            CheckRepacked(m);
        } else if (m.nType == net::MSG_HELLO) {
            if (m.hello.data.size() > static_cast<size_t>(net::kMaxDataFiles) ||
                m.hello.settings.size() > static_cast<size_t>(net::kMaxSettings))
                std::abort();
            net::CompareHellos(here, m.hello);
        }
    }
    return 0;
}
