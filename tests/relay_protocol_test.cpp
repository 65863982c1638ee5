// host/net/relay_protocol: the invite code's form and the relay's text messages, built and
// read back, and what is not one of them.
#include "host/net/relay_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Eight symbols of five bits each make up the 40 bits, so zero gives the first symbol eight times
// and all ones give the last.
TEST(RelayCode, FortyBitsInEightSymbols) {
    EXPECT_EQ(relay::CodeFromBits(0), "0000-0000");
    EXPECT_EQ(relay::CodeFromBits((uint64_t(1) << 40) - 1), "ZZZZ-ZZZZ");
    // Only the low 40 bits count; the first symbol holds the highest five.
    EXPECT_EQ(relay::CodeFromBits(uint64_t(1) << 40), "0000-0000");
    // 31 shifted by 35 fills bits 35 to 39, so only the first symbol changes, to number 31 of the
    // alphabet, Z.
    EXPECT_EQ(relay::CodeFromBits(uint64_t(31) << 35), "Z000-0000");
    EXPECT_EQ(relay::CodeFromBits(1), "0000-0001");
    // Every symbol of the alphabet, and none of the look-alikes.
    const std::string alphabet = relay::kCodeAlphabet;
    // Five bits count from 0 to 31, so with 32 symbols each value has a symbol of its own.
    EXPECT_EQ(alphabet.size(), 32u);
    EXPECT_EQ(alphabet.find_first_of("ILOU"), std::string::npos);
}

TEST(RelayCode, CodesAreReadInOneFormAndOthersRefused) {
    struct Case {
        const char* in;
        const char* normal;  // nullptr: no code
    };
    const Case kCases[] = {
        {"7K3M-9QXZ", "7K3M-9QXZ"}, {"7k3m-9qxz", "7K3M-9QXZ"}, {"7K3M9QXZ", "7K3M-9QXZ"},
        {"oIlL-0000", "0111-0000"}, {"7K3M-9QX", nullptr},      {"7K3M-9QXZA", nullptr},
        {"7K3-M9QXZ", nullptr},     {"7K3M--9QXZ", nullptr},    {"-7K3M9QXZ", nullptr},
        {"7K3M-9QXU", nullptr},     {"7K3M 9QXZ", nullptr},     {"", nullptr},
        {"example.org", nullptr},   {"10.0.0.1", nullptr},
    };
    for (const Case& c : kCases) {
        std::string normal = "untouched";
        const bool bCode = relay::NormalizeCode(c.in, normal);
        EXPECT_EQ(bCode, c.normal != nullptr) << c.in;
        if (c.normal) {
            EXPECT_EQ(normal, c.normal) << c.in;
        }
    }
    EXPECT_EQ(relay::CodeForLog("7K3M-9QXZ"), "7K**-****");
}

// One Message is reused for all six kinds, so each parse has to overwrite the kind the last one
// left.
TEST(RelayMessage, EachMessageReadsBackAsItWasBuilt) {
    relay::Message m;
    std::string why;
    ASSERT_TRUE(relay::ParseMessage(relay::Make(), m, why));
    EXPECT_EQ(m.kind, relay::Kind::kMake);
    ASSERT_TRUE(relay::ParseMessage(relay::Join("7k3m9qxz"), m, why));
    EXPECT_EQ(m.kind, relay::Kind::kJoin);
    EXPECT_EQ(m.code, "7K3M-9QXZ");
    ASSERT_TRUE(relay::ParseMessage(relay::Code("7K3M-9QXZ"), m, why));
    EXPECT_EQ(m.kind, relay::Kind::kCode);
    EXPECT_EQ(m.code, "7K3M-9QXZ");
    ASSERT_TRUE(relay::ParseMessage(relay::Paired(), m, why));
    EXPECT_EQ(m.kind, relay::Kind::kPaired);
    ASSERT_TRUE(relay::ParseMessage(relay::Gone(), m, why));
    EXPECT_EQ(m.kind, relay::Kind::kGone);
    ASSERT_TRUE(relay::ParseMessage(relay::Error("no room has that code"), m, why));
    EXPECT_EQ(m.kind, relay::Kind::kError);
    EXPECT_EQ(m.line, "no room has that code");
}

TEST(RelayMessage, WhatIsNoMessageIsRefusedWithASentence) {
    // Words match whole and in lower case, with no space around them: "errors" and "paired!" begin
    // like real messages and still fail.
    for (const char* bad : {"", "MAKE", "make ", " make", "join", "join 7K3M", "join 7K3M-9QXZ x",
                            "code ZZZZ", "hello", "errors", "paired!"}) {
        relay::Message m;
        std::string why;
        EXPECT_FALSE(relay::ParseMessage(bad, m, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    relay::Message m;
    std::string why;
    EXPECT_FALSE(relay::ParseMessage("error " + std::string(relay::kMaxTextBytes, 'x'), m, why));
}

TEST(RelayMessage, AnErrorLineIsOneLineAndFits) {
    // The line feed and the carriage return each become one space, which makes "error first second
    // " the first 19 characters.
    const std::string error = relay::Error("first\nsecond\r" + std::string(500, 'x'));
    EXPECT_LE(error.size(), relay::kMaxTextBytes);
    EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(error.substr(0, 19), "error first second ");
    // Cut inside a two-byte letter: the half is not kept.
    const std::string cut = relay::Error(std::string(relay::kMaxTextBytes - 7, 'a') + "\xc3\xa9");
    // "error " takes six bytes and the letters kMaxTextBytes - 7, leaving one byte free. The last
    // letter needs two, so it goes whole and the line ends one byte under the limit.
    EXPECT_EQ(cut, "error " + std::string(relay::kMaxTextBytes - 7, 'a'));
    relay::Message m;
    std::string why;
    EXPECT_TRUE(relay::ParseMessage(error, m, why));
}

}  // namespace
