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

RowBand Update(ShownFrame& shown, const Picture& p, uint64_t nVersion = 0) {
    return shown.Update(p.bytes.data(), p.nPitch, p.nWidth, p.nHeight, 2, nVersion);
}

// The rows that changed come back as one band from the first to the last, and the kept copy
// is then the new picture.
TEST(ShownFrameTest, UpdateGivesTheBandOfChangedRowsAndKeepsTheNewPicture) {
    struct Case {
        std::vector<int> rows;  // rows with a changed byte
        int nFirst;
        int nEnd;
    };
    const Case kCases[] = {{{}, 0, 0},           {{0}, 0, 1},        {{479}, 479, 480},
                           {{10, 200}, 10, 201}, {{0, 479}, 0, 480}, {{240}, 240, 241}};
    for (int nPitch : {1280, 1288}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "pitch " << nPitch << ", " << c.rows.size()
                                            << " rows from " << c.nFirst);
            ShownFrame shown;
            Picture p(640, 480, nPitch);
            const RowBand first = Update(shown, p);
            EXPECT_EQ(first.nFirst, 0);
            EXPECT_EQ(first.nEnd, 480);
            Picture q = p;
            for (int y : c.rows)
                q.bytes[static_cast<size_t>(y) * nPitch + 2 * (y % 640)] ^= 0x40;
            const RowBand band = Update(shown, q);
            EXPECT_EQ(band.Empty(), c.rows.empty());
            if (!c.rows.empty()) {
                EXPECT_EQ(band.nFirst, c.nFirst);
                EXPECT_EQ(band.nEnd, c.nEnd);
            }
            EXPECT_FALSE(Differs(shown, q));
            EXPECT_TRUE(Update(shown, q).Empty());
        }
    }
}

// A picture that says it is the kept one (the same content version) is not compared; another
// version, or none, is; another size is all new whatever its version.
TEST(ShownFrameTest, SameVersionIsTheKeptPictureWithoutACompare) {
    ShownFrame shown;
    Picture p(640, 480, 1280);
    Update(shown, p, 7);
    Picture q = p;
    q.bytes[100 * 1280] ^= 1;
    EXPECT_TRUE(Update(shown, q, 7).Empty());
    EXPECT_TRUE(Differs(shown, q));
    const RowBand band = Update(shown, q, 8);
    EXPECT_EQ(band.nFirst, 100);
    EXPECT_EQ(band.nEnd, 101);
    q.bytes[200 * 1280] ^= 1;
    EXPECT_EQ(Update(shown, q, 0).nFirst, 200);
    q.bytes[300 * 1280] ^= 1;
    EXPECT_EQ(Update(shown, q, 0).nFirst, 300);
    const RowBand resized = Update(shown, Picture(640, 400, 1280), 8);
    EXPECT_EQ(resized.nFirst, 0);
    EXPECT_EQ(resized.nEnd, 400);
    // Keeping a picture through Keep forgets the version.
    Keep(shown, p);
    EXPECT_FALSE(Update(shown, q, 8).Empty());
}

// A picture that says which rows it changed since a version looks only at those rows when that
// version is the one kept: a change outside them is not seen (the picture's word is taken), one
// inside is, as a band within them. Changed since another version, or rows that leave the
// picture, and it is compared as far as the picture goes.
TEST(ShownFrameTest, RowsChangedSinceTheKeptVersionAreTheOnlyOnesCompared) {
    struct Case {
        uint64_t nChangedFrom;
        RowBand onlyRows;
        std::vector<int> rows;  // rows with a changed byte
        int nFirst;             // the band that comes back; nFirst == nEnd: none
        int nEnd;
    };
    const Case kCases[] = {
        {5, {100, 140}, {110, 120}, 110, 121},  // inside: the band within
        {5, {100, 140}, {100, 139}, 100, 140},  // the rows at both ends
        {5, {100, 140}, {99, 140}, 0, 0},       // just outside, both sides: not looked at
        {5, {100, 140}, {50, 120}, 120, 121},   // one in, one out: the one in
        {5, {100, 100}, {100}, 0, 0},           // no rows changed, says the picture
        {4, {100, 140}, {50, 120}, 50, 121},    // since another version: all compared
        {0, {100, 140}, {50, 120}, 50, 121},    // since none
        {5, {-20, 900}, {0, 479}, 0, 480},      // rows beyond the picture: cut to it
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "since " << c.nChangedFrom << ", rows "
                                        << c.onlyRows.nFirst << " to " << c.onlyRows.nEnd);
        ShownFrame shown;
        Picture p(640, 480, 1280);
        Update(shown, p, 5);
        Picture q = p;
        for (int y : c.rows)
            q.bytes[static_cast<size_t>(y) * 1280 + 8] ^= 0x10;
        const RowBand band = shown.Update(q.bytes.data(), q.nPitch, q.nWidth, q.nHeight, 2, 6,
                                          c.nChangedFrom, c.onlyRows);
        EXPECT_EQ(band.Empty(), c.nFirst == c.nEnd);
        if (c.nFirst != c.nEnd) {
            EXPECT_EQ(band.nFirst, c.nFirst);
            EXPECT_EQ(band.nEnd, c.nEnd);
        }
    }
}

}  // namespace
