// The duel's messages: what one side writes the other reads back the same, across messages;
// any other bytes are refused whole with a sentence, the packing state untouched; and two
// sides' greetings compare to the one line both print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/net/message.h"
#include "host/types.h"

namespace {

using net::Item;
using net::Message;
using net::Unpacker;

replay::Answer MakeAnswer(int nQuestion, std::vector<int64_t> values) {
    replay::Answer a;
    a.nQuestion = nQuestion;
    a.nCount = static_cast<int>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        a.anValue[i] = values[i];
    return a;
}

replay::Answer Keys(std::vector<int> down) {
    std::vector<int64_t> v(replay::kMaxValues, 0);
    for (int k : down)
        v[static_cast<size_t>(k + 1)] = 0x80;
    return MakeAnswer(replay::Q_READ_KEYBOARD, v);
}

net::Hello GoodHello() {
    net::Hello h;
    h.gameVersion = "1.0.0";
    h.data = {{"Stage02.bmp", 1000, 0x1234}, {"1.wav", 50, 0x99}};
    h.settings = {{"pan_step", 1}, {"no_logo", 0}};
    h.nSeed = 1000000000;
    h.nClockStart = 7;
    return h;
}

bool Decodes(Unpacker* pUnpacker, const std::vector<uint8_t>& bytes, Message* pMessage,
             std::string* pError = nullptr) {
    std::string error;
    const bool b = pUnpacker->Decode(bytes.data(), bytes.size(), pMessage, &error);
    if (pError != nullptr)
        *pError = error;
    return b;
}

TEST(NetMessageTest, AnswersAndMarksComeBackTheSameAcrossMessages) {
    // Every packing: a first answer (dense), the same again, one more, a sparse change, a
    // failed keyboard read between full ones, marks and a hand-over among them.
    std::vector<Item> sent;
    const auto answer = [&sent](const replay::Answer& a) { sent.push_back(net::AnswerItem(a)); };
    answer(MakeAnswer(replay::Q_CLOCK, {100}));
    answer(MakeAnswer(replay::Q_CLOCK, {100}));
    answer(MakeAnswer(replay::Q_CLOCK, {101}));
    answer(MakeAnswer(replay::Q_CLOCK, {4000000000LL}));
    answer(Keys({57}));
    answer(Keys({57, 200}));
    answer(MakeAnswer(replay::Q_READ_KEYBOARD, {static_cast<int64_t>(DIERR_INPUTLOST)}));
    answer(Keys({}));
    answer(MakeAnswer(replay::Q_CURSOR, {-5, 480}));
    answer(MakeAnswer(replay::Q_CALENDAR, {INT64_MIN}));
    Item mark;
    mark.nKind = net::ITEM_MARK;
    mark.nFrame = 4000000000u;
    mark.nDigest = 0xFEDCBA9876543210ULL;
    sent.push_back(mark);
    Item handover;
    handover.nKind = net::ITEM_HANDOVER;
    handover.nSide = 1;
    handover.nFrame = 77;
    handover.nDigest = 5;
    sent.push_back(handover);
    answer(MakeAnswer(replay::Q_CURSOR, {-5, 481}));

    // Split over three messages: the packing carries from one to the next.
    net::Packer packer;
    packer.Begin(0);
    std::vector<std::vector<uint8_t>> messages;
    for (size_t i = 0; i < sent.size(); ++i) {
        packer.Add(sent[i]);
        if (i == 2 || i == 7 || i + 1 == sent.size())
            messages.push_back(packer.Finish());
    }
    Unpacker unpacker;
    std::vector<Item> got;
    uint64_t nNext = 0;
    for (const auto& bytes : messages) {
        Message m;
        std::string error;
        ASSERT_TRUE(Decodes(&unpacker, bytes, &m, &error)) << error;
        ASSERT_EQ(m.nType, net::MSG_ITEMS);
        EXPECT_EQ(m.nFirstItem, nNext);
        nNext += m.items.size();
        got.insert(got.end(), m.items.begin(), m.items.end());
    }
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].nKind, sent[i].nKind);
        EXPECT_EQ(got[i].nQuestion, sent[i].nQuestion);
        EXPECT_EQ(got[i].values, sent[i].values);
        EXPECT_EQ(got[i].nFrame, sent[i].nFrame);
        EXPECT_EQ(got[i].nDigest, sent[i].nDigest);
        EXPECT_EQ(got[i].nSide, sent[i].nSide);
    }
    // The same clock again costs one byte.
    net::Packer small;
    small.Begin(0);
    small.AddAnswer(MakeAnswer(replay::Q_CLOCK, {5}));
    const size_t nFirst = small.Bytes();
    small.AddAnswer(MakeAnswer(replay::Q_CLOCK, {5}));
    small.AddAnswer(MakeAnswer(replay::Q_CLOCK, {6}));
    EXPECT_EQ(small.Bytes(), nFirst + 2);
}

TEST(NetMessageTest, TheOtherMessagesComeBackTheSame) {
    Unpacker unpacker;
    Message m;
    ASSERT_TRUE(Decodes(&unpacker, net::EncodeHello(GoodHello()), &m));
    EXPECT_EQ(m.nType, net::MSG_HELLO);
    // Both greetings say "host": refused.
    EXPECT_EQ(net::CompareHellos(GoodHello(), m.hello), "both sides host");
    EXPECT_EQ(m.hello.nSeed, 1000000000);
    EXPECT_EQ(m.hello.nClockStart, 7u);
    ASSERT_EQ(m.hello.data.size(), 2u);
    EXPECT_EQ(m.hello.data[0].nDigest, 0x1234u);

    ASSERT_TRUE(Decodes(&unpacker, net::EncodeRefuse("Stage02.bmp differs"), &m));
    EXPECT_EQ(m.reason, "Stage02.bmp differs");
    net::Ack ack;
    ack.nItems = 123456789;
    ack.bMark = true;
    ack.nFrame = 42;
    ack.nDigest = ~0ULL;
    ASSERT_TRUE(Decodes(&unpacker, net::EncodeAck(ack), &m));
    EXPECT_EQ(m.ack.nItems, ack.nItems);
    EXPECT_TRUE(m.ack.bMark);
    EXPECT_EQ(m.ack.nFrame, 42u);
    EXPECT_EQ(m.ack.nDigest, ~0ULL);
    ASSERT_TRUE(Decodes(&unpacker, net::EncodeOutOfStep(99, 1000), &m));
    EXPECT_EQ(m.nFrame, 99u);
    EXPECT_EQ(m.nItem, 1000u);
    ASSERT_TRUE(Decodes(&unpacker, net::EncodeBye(net::BYE_CLOSED), &m));
    EXPECT_EQ(m.nBye, net::BYE_CLOSED);
    ASSERT_TRUE(Decodes(&unpacker, net::EncodeAccept(), &m));
    EXPECT_EQ(m.nType, net::MSG_ACCEPT);
}

// Every message cut short at every length is refused, never read past its end.
TEST(NetMessageTest, EveryCutOffMessageIsRefused) {
    net::Packer packer;
    packer.Begin(0);
    packer.AddAnswer(Keys({57}));
    packer.AddAnswer(MakeAnswer(replay::Q_CLOCK, {12345}));
    Item mark;
    mark.nKind = net::ITEM_MARK;
    mark.nFrame = 3;
    packer.Add(mark);
    net::Ack ack;
    ack.bMark = true;
    const std::vector<std::vector<uint8_t>> messages = {net::EncodeHello(GoodHello()),
                                                        packer.Finish(),
                                                        net::EncodeAck(ack),
                                                        net::EncodeRefuse("no"),
                                                        net::EncodeOutOfStep(300, 70000),
                                                        net::EncodeBye(1)};
    for (const auto& whole : messages) {
        for (size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE("type " + std::to_string(whole[0]) + " cut at " + std::to_string(n));
            Unpacker unpacker;
            Message m;
            std::string error;
            // A copy of exactly n bytes, so a sanitizer sees any read past them.
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
            EXPECT_FALSE(unpacker.Decode(cut.data(), cut.size(), &m, &error));
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(NetMessageTest, HostileMessagesAreRefusedAndChangeNothing) {
    const auto items = [](std::vector<uint8_t> body, uint64_t nFirst = 0, uint64_t nCount = 1) {
        std::vector<uint8_t> m = {net::MSG_ITEMS, static_cast<uint8_t>(nFirst),
                                  static_cast<uint8_t>(nCount)};
        m.insert(m.end(), body.begin(), body.end());
        return m;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"an unknown type", {0x77}},
        {"bytes after an accept", {net::MSG_ACCEPT, 0}},
        {"a goodbye of no known reason", {net::MSG_BYE, 200}},
        {"an answer to no question", items({0x00 | 17, 1, 0})},
        {"an answer to the end tag", items({0x00, 1, 0})},
        {"a repeat of an answer never given", items({0x80 | replay::Q_CLOCK})},
        {"a step of an answer never given", items({0x40 | replay::Q_CLOCK})},
        {"a clock of two values", items({replay::Q_CLOCK, 2, 0, 0})},
        {"a keyboard read of 300 values", items({replay::Q_READ_KEYBOARD, 0xAC, 0x02})},
        {"a keyboard read of 100 values", items({replay::Q_READ_KEYBOARD, 100})},
        {"a count of 2^64",
         items({replay::Q_CLOCK, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        {"a sparse change past the end", items({0x20 | replay::Q_CURSOR, 2, 1, 5, 2})},
        {"two packings at once", items({0xC0 | replay::Q_CLOCK})},
        {"a hand-over to a third side", items({0x1F, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"a message of no items", items({}, 0, 0)},
        {"a message that starts later than due", items({replay::Q_CLOCK, 1, 2}, 5)},
        {"fewer items than it says", items({replay::Q_CLOCK, 1, 2}, 0, 2)},
        {"bytes after its items", items({replay::Q_CLOCK, 1, 2, 9})},
        {"a greeting of another program", {net::MSG_HELLO, 'X', 'X', 'X', 'X', 1, 0, 0, 0}},
        {"a refusal with a control character", {net::MSG_REFUSE, 2, 'a', 0x1B}},
        {"an acknowledgement with a flag of 2", {net::MSG_ACK, 0, 2}},
        {"an out-of-step frame past 32 bits",
         {net::MSG_OUT_OF_STEP, 0x80, 0x80, 0x80, 0x80, 0x10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unpacker unpacker;
        Message m;
        std::string error;
        EXPECT_FALSE(Decodes(&unpacker, c.bytes, &m, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(m.items.empty());
        // The refused message left no trace: a good first message still reads.
        net::Packer packer;
        packer.Begin(0);
        packer.AddAnswer(MakeAnswer(replay::Q_CLOCK, {2}));
        EXPECT_TRUE(Decodes(&unpacker, packer.Finish(), &m, &error)) << error;
        ASSERT_EQ(m.items.size(), 1u);
        EXPECT_EQ(m.items[0].values, std::vector<int64_t>{2});
    }
    // A message whose last item is bad keeps none of its good ones, nor their packing.
    Unpacker unpacker;
    Message m;
    EXPECT_FALSE(Decodes(&unpacker, items({replay::Q_CLOCK, 1, 20, 0x80 | 0x1D}, 0, 2), &m));
    EXPECT_FALSE(Decodes(&unpacker, items({0x80 | replay::Q_CLOCK}), &m));
}

TEST(NetMessageTest, GreetingsCompareToOneLine) {
    struct Case {
        const char* what;
        void (*change)(net::Hello*);
        const char* line;
    };
    const Case cases[] = {
        {"the same", [](net::Hello*) {}, ""},
        {"a version", [](net::Hello* p) { p->gameVersion = "1.1.0"; },
         "the other side has version 1.1.0, this one 1.0.0"},
        {"a record format", [](net::Hello* p) { p->nRecordFormat = 9; },
         "the other side records format 9, this one 1"},
        {"a protocol", [](net::Hello* p) { p->nProtocol = 2; },
         "the other side speaks duel protocol 2, this one 1"},
        {"a stage", [](net::Hello* p) { p->data[0].nDigest = 1; }, "Stage02.bmp differs"},
        {"a size", [](net::Hello* p) { p->data[1].nSize = 51; }, "1.wav differs"},
        {"two files", [](net::Hello* p) { p->data[0].nDigest = p->data[1].nDigest = 1; },
         "Stage02.bmp differs; 1.wav differs"},
        {"a missing file", [](net::Hello* p) { p->data[1].nSize = -1; },
         "1.wav is missing on the other side"},
        {"a setting", [](net::Hello* p) { p->settings[0].nValue = 16; },
         "the setting pan_step differs: 16 on the other side, 1 here"},
        {"an unknown setting",
         [](net::Hello* p) {
             p->settings.push_back({"duel", 1});
         },
         "the other side has a setting this one does not know: duel"},
        {"a seed", [](net::Hello* p) { p->nSeed = 5; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net::Hello here = GoodHello();
        net::Hello there = GoodHello();
        there.nRole = net::ROLE_JOIN;
        c.change(&there);
        EXPECT_EQ(net::CompareHellos(here, there), c.line);
    }
    // The other way round too: a file missing here.
    net::Hello here = GoodHello();
    net::Hello there = GoodHello();
    there.nRole = net::ROLE_JOIN;
    here.data[1].nSize = -1;
    EXPECT_EQ(net::CompareHellos(here, there), "1.wav is missing here");
}

}  // namespace
