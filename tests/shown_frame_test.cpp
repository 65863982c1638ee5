// The copy of the last frame shown: what differs from it, packed and padded rows.
#include "host/pace/shown_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A 16-bit picture of w x h pixels whose rows are nPitch bytes apart, the padding filled with
// a value of its own that no compare may look at.
struct Picture {
    Picture(int w, int h, int nPitch) : nWidth(w), nHeight(h), nPitch(nPitch), bytes(nPitch * h) {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        for (int y = 0; y < h; ++y) {
            for (int x = w * 2; x < nPitch; ++x)
                bytes[y * nPitch + x] = 0xEE;
        }
    }
    int nWidth;
    int nHeight;
    int nPitch;
    std::vector<uint8_t> bytes;
};

bool Differs(const ShownFrame& shown, const Picture& p) {
    return shown.Differs(p.bytes.data(), p.nPitch, p.nWidth, p.nHeight, 2);
}
void Keep(ShownFrame& shown, const Picture& p) {
    shown.Keep(p.bytes.data(), p.nPitch, p.nWidth, p.nHeight, 2);
}

TEST(ShownFrameTest, NothingKeptDiffersFromEverything) {
    ShownFrame shown;
    EXPECT_TRUE(shown.Empty());
    EXPECT_TRUE(Differs(shown, Picture(640, 480, 1280)));
}

TEST(ShownFrameTest, SamePictureDoesNotDifferAnyChangedPixelDoes) {
    for (int nPitch : {1280, 1288}) {
        SCOPED_TRACE(nPitch);
        ShownFrame shown;
        Picture p(640, 480, nPitch);
        Keep(shown, p);
        EXPECT_FALSE(Differs(shown, p));
        EXPECT_EQ(shown.Pitch(), 1280);
        // The first byte, one in the middle, the very last one of the picture.
        for (size_t i : {size_t{0}, size_t{240} * nPitch + 641, size_t{479} * nPitch + 1279}) {
            Picture q = p;
            q.bytes[i] ^= 1;
            EXPECT_TRUE(Differs(shown, q)) << "byte " << i;
        }
        // Padding is not part of the picture.
        if (nPitch > 1280) {
            Picture q = p;
            q.bytes[100 * nPitch + 1282] = 0x11;
            EXPECT_FALSE(Differs(shown, q));
        }
    }
}

TEST(ShownFrameTest, PaddedPictureIsKeptPackedAndComparesWithThePackedOne) {
    ShownFrame shown;
    Picture padded(320, 200, 704);
    Keep(shown, padded);
    Picture packed(320, 200, 640);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 640; ++x)
            packed.bytes[y * 640 + x] = padded.bytes[y * 704 + x];
    }
    EXPECT_FALSE(Differs(shown, packed));
    EXPECT_EQ(std::vector<uint8_t>(shown.Pixels(), shown.Pixels() + 640 * 200), packed.bytes);
}

TEST(ShownFrameTest, AnotherSizeDiffersAndBadPicturesKeepNothing) {
    ShownFrame shown;
    Keep(shown, Picture(640, 480, 1280));
    EXPECT_TRUE(Differs(shown, Picture(640, 479, 1280)));
    EXPECT_TRUE(Differs(shown, Picture(320, 480, 1280)));
    // A pitch shorter than a row, no pixels, no size: nothing is kept.
    std::vector<uint8_t> bytes(1280 * 480);
    shown.Keep(bytes.data(), 1000, 640, 480, 2);
    EXPECT_TRUE(shown.Empty());
    Keep(shown, Picture(640, 480, 1280));
    shown.Keep(nullptr, 1280, 640, 480, 2);
    EXPECT_TRUE(shown.Empty());
    shown.Keep(bytes.data(), 1280, 0, 480, 2);
    EXPECT_TRUE(shown.Empty());
}

}  // namespace
