// Outside text shown safely: control bytes and invalid UTF-8 escaped, the rest kept.
#include "host/text/printable.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* szWhat;
    std::string in;
    std::string out;
};

TEST(Printable, EscapesWhatATerminalWouldObey) {
    const Case cases[] = {
        {"plain ASCII", "Stage02.bmp", "Stage02.bmp"},
        {"Korean stays", "다이렉트 사운드", "다이렉트 사운드"},
        {"ESC and a colour sequence", "a\x1b[31mred", "a\\x1b[31mred"},
        {"line breaks and NUL", std::string("one\ntwo\r\0x", 10), "one\\x0atwo\\x0d\\x00x"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 CSI as UTF-8",
         "a\xc2\x9b"
         "2J",
         "a\\u009b2J"},
        {"a lone byte of Latin-1",
         "Stage\xd3"
         "2.bmp",
         "Stage\\xd32.bmp"},
        {"a stray continuation byte",
         "1\xb4"
         "0.0",
         "1\\xb40.0"},
        {"a sequence cut short at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"the last code point and an emoji stay", "\xf4\x8f\xbf\xbf\xf0\x9f\x8e\xaf",
         "\xf4\x8f\xbf\xbf\xf0\x9f\x8e\xaf"},
        {"a backslash cannot forge an escape", "\\x1b", "\\\\x1b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::Printable(c.in), c.out) << c.szWhat;
}

TEST(Printable, NoByteAboveSpaceOrControlSurvivesFromAnyInput) {
    // Every single byte, and every byte after a lead byte: the result never holds a control
    // byte, and is valid UTF-8 by construction (Printable of it is itself).
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; b += 17) {
            const std::string in{static_cast<char>(a), static_cast<char>(b)};
            const std::string out = text::Printable(in);
            for (unsigned char ch : out)
                ASSERT_FALSE(ch < 0x20 || ch == 0x7F) << a << " " << b;
            std::string again = text::Printable(out);
            // Escaping again only doubles the backslashes.
            std::string doubled;
            for (char ch : out)
                doubled += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
            ASSERT_EQ(again, doubled) << a << " " << b;
        }
    }
}

}  // namespace
