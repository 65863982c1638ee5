// The page's packed pictures: the game reads exactly the pixels it reads from the native data,
// and damaged packed bytes are refused, never trusted.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/sdl/picture_pack_web.h"

namespace {

// Binary mode keeps newline translation from altering the picture bytes. A file that can't be
// opened gives an empty vector rather than an error, so the caller has to check for that.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// What CSurface::LoadBmp keeps of a BMP file: its pixels converted to RGB565, row by row.
std::vector<uint16_t> GameReads(const std::vector<uint8_t>& bmp, int* pWidth, int* pHeight) {
    // The stream only points into bmp, so the vector must outlive the load. Both failure returns
    // below leave *pWidth and *pHeight untouched, which is why callers start them at 0.
    SDL_RWops* pRw = SDL_RWFromConstMem(bmp.data(), static_cast<int>(bmp.size()));
    // The 1 hands the stream to SDL, which closes it even when loading fails.
    SDL_Surface* pPicture = SDL_LoadBMP_RW(pRw, 1);
    if (pPicture == nullptr)
        return {};
    SDL_Surface* p565 = SDL_ConvertSurfaceFormat(pPicture, SDL_PIXELFORMAT_RGB565, 0);
    SDL_FreeSurface(pPicture);
    if (p565 == nullptr)
        return {};
    std::vector<uint16_t> pixels(static_cast<size_t>(p565->w) * p565->h);
    for (int y = 0; y < p565->h; ++y) {
        // Rows are copied one by one because the surface's pitch can be larger than its pixels: a
        // row of 7 pixels holds 14 bytes, but SDL may step 16 to the next. One big copy would
        // shift the later rows.
        std::memcpy(&pixels[static_cast<size_t>(y) * p565->w],
                    static_cast<const uint8_t*>(p565->pixels) + y * p565->pitch,
                    static_cast<size_t>(p565->w) * 2);
    }
    *pWidth = p565->w;
    *pHeight = p565->h;
    SDL_FreeSurface(p565);
    return pixels;
}

class PicturePackTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PicturePackTest, GameReadsTheSamePixels) {
    const std::vector<uint8_t> original =
        ReadFile(std::string(CORVALE_DATA_DIR) + "/" + GetParam() + ".bmp");
    ASSERT_FALSE(original.empty()) << GetParam();
    std::vector<uint8_t> packed;
    std::vector<uint8_t> unpacked;
    std::string error;
    ASSERT_TRUE(PackPicture(original, &packed, &error)) << error;
    ASSERT_TRUE(UnpackPicture(packed.data(), packed.size(), &unpacked, &error)) << error;
    // It travels smaller than the BMP would compressed.
    EXPECT_LT(packed.size(), original.size() / 3);
    // Only the length is compared here. The contents are judged below after conversion to RGB565.
    EXPECT_EQ(unpacked.size(), original.size());

    int nWidth = 0, nHeight = 0, nWidth2 = 0, nHeight2 = 0;
    const std::vector<uint16_t> want = GameReads(original, &nWidth, &nHeight);
    const std::vector<uint16_t> got = GameReads(unpacked, &nWidth2, &nHeight2);
    // Two failed loads would both give empty vectors and count as no difference, so the reference
    // must hold pixels first.
    ASSERT_FALSE(want.empty());
    // Equal width and height also make the two vectors equally long, which the loop over want
    // relies on when it indexes got.
    ASSERT_EQ(nWidth, nWidth2);
    ASSERT_EQ(nHeight, nHeight2);
    size_t nDiffering = 0;
    for (size_t i = 0; i < want.size(); ++i)
        nDiffering += want[i] != got[i];
    EXPECT_EQ(nDiffering, 0u) << GetParam() << ": " << nDiffering << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, PicturePackTest,
                         ::testing::Values("logo", "Back", "Stage01", "Stage02", "Stage03",
                                           "Stage04", "Stage05"));

// A small picture with rows that need padding, top-down and bottom-up.
std::vector<uint8_t> SmallBmp(int nWidth, int nHeight, bool bTopDown) {
    // Rounds a row of 3-byte pixels up to a multiple of 4: width 7 needs 21 bytes and gets 24,
    // width 4 needs 12 and stays at 12.
    const int nStride = (3 * nWidth + 3) & ~3;
    std::vector<uint8_t> bmp(54 + static_cast<size_t>(nStride) * nHeight, 0);
    // Writes the low n bytes of v, lowest first, as BMP headers store numbers: 54 over 4 bytes
    // becomes 54, 0, 0, 0.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<uint32_t>(bmp.size()), 4);
    // Pixels start at 54, after the 14-byte file header and the 40-byte info header.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(nWidth), 4);
    // A negative height marks top-down rows. The cast wraps -5 to 0xFFFFFFFB, which put stores as
    // the signed value's bytes.
    put(22, static_cast<uint32_t>(bTopDown ? -nHeight : nHeight), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (size_t i = 54; i < bmp.size(); ++i)
        bmp[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
    return bmp;
}

TEST(PicturePack, OddSizesAndRowOrders) {
    for (bool bTopDown : {false, true}) {
        const std::vector<uint8_t> bmp = SmallBmp(7, 5, bTopDown);
        std::vector<uint8_t> packed, unpacked;
        std::string error;
        ASSERT_TRUE(PackPicture(bmp, &packed, &error)) << error;
        ASSERT_TRUE(UnpackPicture(packed.data(), packed.size(), &unpacked, &error)) << error;
        int w = 0, h = 0, w2 = 0, h2 = 0;
        // The checks of w and h that follow rule out two failed loads passing as equal empty
        // vectors.
        EXPECT_EQ(GameReads(bmp, &w, &h), GameReads(unpacked, &w2, &h2)) << bTopDown;
        EXPECT_EQ(w, 7);
        EXPECT_EQ(h, 5);
    }
}

TEST(PicturePack, RefusesWhatIsNoPicture) {
    std::vector<uint8_t> bmp = SmallBmp(4, 4, false);
    std::vector<uint8_t> packed, out;
    std::string error;
    ASSERT_TRUE(PackPicture(bmp, &packed, &error));

    std::vector<uint8_t> bits16 = bmp;
    bits16[28] = 16;
    std::vector<uint8_t> cut = bmp;
    // Leaves the headers and 6 of the 48 pixel bytes they promise.
    cut.resize(60);
    EXPECT_FALSE(PackPicture(bits16, &out, &error));
    EXPECT_FALSE(PackPicture(cut, &out, &error));
    EXPECT_FALSE(PackPicture(std::vector<uint8_t>(10, 'B'), &out, &error));

    struct Damage {
        const char* szWhat;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damages;
    damages.push_back({"empty", {}});
    damages.push_back({"header only", std::vector<uint8_t>(packed.begin(), packed.begin() + 12)});
    damages.push_back({"cut short", std::vector<uint8_t>(packed.begin(), packed.end() - 4)});
    std::vector<uint8_t> magic = packed;
    magic[0] = 'X';
    damages.push_back({"wrong magic", magic});
    std::vector<uint8_t> huge = packed;
    // These edits treat bytes 4 to 7 as the width and 8 to 11 as the height, low byte first, so a
    // width of 4 becomes 0x7F000004.
    huge[7] = 0x7F;
    damages.push_back({"huge width", huge});
    std::vector<uint8_t> zero = packed;
    zero[8] = zero[9] = zero[10] = zero[11] = 0;
    damages.push_back({"no height", zero});
    std::vector<uint8_t> taller = packed;
    taller[8] += 1;
    damages.push_back({"more rows than pixels", taller});
    std::vector<uint8_t> garbled = packed;
    // The first 14 bytes stay intact, so the refusal has to come from what follows them.
    for (size_t i = 14; i < garbled.size(); ++i)
        garbled[i] ^= 0x5A;
    damages.push_back({"garbled pixels", garbled});
    for (const Damage& d : damages) {
        EXPECT_FALSE(UnpackPicture(d.bytes.data(), d.bytes.size(), &out, &error)) << d.szWhat;
    }
}

}  // namespace
