// CSurface, the blits, the fill and the pixel reader.
#include "platform/surface.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "test_host.h"

namespace {

// Exercises CSurface, BlitFast, BlitStretch, FillSurface and CPixelReader on real 16-bit SDL
// surfaces, comparing raw pixel words instead of going through SDL's colour conversion.
// SurfaceTest covers the life of one surface and gives each test a temporary folder for picture
// files. BlitTest draws from a painted 4 x 2 source onto an 8 x 6 target filled with one backdrop
// colour, so a pixel that was not written can be recognised. Both fixtures call testhost::Reset
// first, because the message boxes it records are counted by the tests.
constexpr char kCreateFailed[] = "표면 생성 실패";
constexpr char kLoadFailed[] = "그림 읽기 실패";

// The row offset uses pitch, not w * 2, because SDL may pad rows: with a pitch of 12, pixel (1, 1)
// starts at byte 12 + 2 = 14. Nothing checks x and y, so callers must stay inside the surface.
uint16_t Pixel(SDL_Surface* p, int x, int y) {
    uint16_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(p->pixels) + y * p->pitch + x * 2, 2);
    return v;
}

void SetPixel(SDL_Surface* p, int x, int y, uint16_t v) {
    std::memcpy(static_cast<uint8_t*>(p->pixels) + y * p->pitch + x * 2, &v, 2);
}

// The caller owns the result and must free it. nFill is already a packed RGB565 word and is stored
// as it is.
SDL_Surface* NewRgb565(int w, int h, uint16_t nFill) {
    SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565);
    SDL_FillRect(p, nullptr, nFill);
    return p;
}

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testhost::Reset();
        // mkdtemp overwrites the X's in place, so this has to be a writable array, and m_dir is
        // copied only after the call.
        char szTemplate[] = "/tmp/corvale-surface-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_dir = szTemplate;
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so the files go first. A name that was handed out
        // but never written, such as missing.bmp, just makes remove fail, which is ignored.
        for (const std::string& f : m_files)
            std::remove(f.c_str());
        rmdir(m_dir.c_str());
    }
    // Only builds the path and notes it for TearDown; no file is created. It returns a copy, so a
    // later push_back cannot invalidate it.
    std::string File(const std::string& name) {
        m_files.push_back(m_dir + "/" + name);
        return m_files.back();
    }

    std::string m_dir;
    std::vector<std::string> m_files;
};

TEST_F(SurfaceTest, CreateGivesAnRgb565PictureWithBlackAsItsKey) {
    CSurface s;
    EXPECT_EQ(s.m_lpDDrawSurface, nullptr);
    EXPECT_EQ(s.m_nWidth, 0);
    ASSERT_TRUE(s.Create(33, 17));
    ASSERT_NE(s.m_lpDDrawSurface, nullptr);
    EXPECT_EQ(s.m_lpDDrawSurface->format->format, SDL_PIXELFORMAT_RGB565);
    EXPECT_EQ(s.m_lpDDrawSurface->w, 33);
    EXPECT_EQ(s.m_lpDDrawSurface->h, 17);
    EXPECT_EQ(s.m_nWidth, 33);
    EXPECT_EQ(s.m_nHeight, 17);
    EXPECT_EQ(s.m_rcSrc.left, 0);
    EXPECT_EQ(s.m_rcSrc.top, 0);
    EXPECT_EQ(s.m_rcSrc.right, 33);
    EXPECT_EQ(s.m_rcSrc.bottom, 17);
    // Starts at 1 so that the 0 expected below must have been written by SDL_GetColorKey, which
    // itself fails when a surface has no key.
    Uint32 nKey = 1;
    ASSERT_EQ(SDL_GetColorKey(s.m_lpDDrawSurface, &nKey), 0);
    EXPECT_EQ(nKey, 0u);
    EXPECT_TRUE(testhost::MessageBoxes().empty());
}

TEST_F(SurfaceTest, CreateAgainReplacesTheSurface) {
    CSurface s;
    ASSERT_TRUE(s.Create(10, 10));
    ASSERT_TRUE(s.Create(20, 5));
    EXPECT_EQ(s.m_lpDDrawSurface->w, 20);
    EXPECT_EQ(s.m_nHeight, 5);
    EXPECT_EQ(s.m_rcSrc.right, 20);
}

TEST_F(SurfaceTest, FailedCreateShowsItsMessageAndLeavesTheRecordEmpty) {
    const struct {
        int w, h;
    } kCases[] = {{0, 10}, {10, 0}, {-1, 5}, {5, -1}, {100000, 4}, {4, 100000}};
    for (const auto& c : kCases) {
        // Clears the boxes of the case before, so that exactly one box can be expected for each
        // size.
        testhost::ClearRecords();
        CSurface s;
        // The record holds a good surface first: a failed Create must drop it and zero the size,
        // not merely leave an empty record empty. A failed LoadBmp behaves the other way and keeps
        // what was held.
        ASSERT_TRUE(s.Create(8, 8));
        EXPECT_FALSE(s.Create(c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_EQ(s.m_lpDDrawSurface, nullptr);
        EXPECT_EQ(s.m_nWidth, 0);
        EXPECT_EQ(s.m_nHeight, 0);
        ASSERT_EQ(testhost::MessageBoxes().size(), 1u);
        EXPECT_EQ(testhost::MessageBoxes()[0].text, kCreateFailed);
        EXPECT_EQ(testhost::MessageBoxes()[0].caption, "Corvale");
    }
}

TEST_F(SurfaceTest, ReleaseEmptiesButKeepsTheSourceRectangle) {
    CSurface s;
    s.Release();  // empty: nothing happens
    EXPECT_EQ(s.m_lpDDrawSurface, nullptr);
    ASSERT_TRUE(s.Create(12, 7));
    s.Release();
    EXPECT_EQ(s.m_lpDDrawSurface, nullptr);
    EXPECT_EQ(s.m_nWidth, 0);
    EXPECT_EQ(s.m_nHeight, 0);
    // The rectangle outlives the surface, so a non-empty m_rcSrc does not show that there is a
    // picture; m_lpDDrawSurface does.
    EXPECT_EQ(s.m_rcSrc.right, 12);
    EXPECT_EQ(s.m_rcSrc.bottom, 7);
    s.Release();
    EXPECT_EQ(s.m_lpDDrawSurface, nullptr);
}

TEST_F(SurfaceTest, LoadBmpReadsThePictureInItsOwnSize) {
    // A 24-bit picture saved by SDL, with a black pixel that must stay see-through.
    SDL_Surface* pPicture = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 24, SDL_PIXELFORMAT_BGR24);
    ASSERT_NE(pPicture, nullptr);
    SDL_FillRect(pPicture, nullptr, SDL_MapRGB(pPicture->format, 200, 100, 40));
    // SDL_Rect is x, y, width, height, so this is the single pixel (1, 1). The RECT used by the
    // blits holds left, top, right, bottom instead.
    SDL_Rect rcBlack = {1, 1, 1, 1};
    SDL_FillRect(pPicture, &rcBlack, SDL_MapRGB(pPicture->format, 0, 0, 0));
    const std::string file = File("picture.bmp");
    ASSERT_EQ(SDL_SaveBMP(pPicture, file.c_str()), 0);
    SDL_FreeSurface(pPicture);

    CSurface s;
    ASSERT_TRUE(s.LoadBmp(file.c_str()));
    EXPECT_EQ(s.m_nWidth, 5);
    EXPECT_EQ(s.m_nHeight, 3);
    EXPECT_EQ(s.m_rcSrc.right, 5);
    EXPECT_EQ(s.m_rcSrc.bottom, 3);
    // RGB565 keeps the top 5, 6 and 5 bits of each channel: 200 >> 3 = 25, 100 >> 2 = 25 and 40 >>
    // 3 = 5, packed to 0xCB25.
    const uint16_t kColour = ((200 >> 3) << 11) | ((100 >> 2) << 5) | (40 >> 3);
    EXPECT_EQ(Pixel(s.m_lpDDrawSurface, 0, 0), kColour);
    EXPECT_EQ(Pixel(s.m_lpDDrawSurface, 4, 2), kColour);
    EXPECT_EQ(Pixel(s.m_lpDDrawSurface, 1, 1), 0);

    // Keyed onto a grey target, the black pixel leaves the target showing.
    SDL_Surface* pTarget = NewRgb565(5, 3, 0x7BEF);
    ASSERT_TRUE(BlitFast(pTarget, 0, 0, s.m_lpDDrawSurface, s.m_rcSrc, TRUE));
    EXPECT_EQ(Pixel(pTarget, 1, 1), 0x7BEF);
    EXPECT_EQ(Pixel(pTarget, 0, 0), kColour);
    SDL_FreeSurface(pTarget);
    EXPECT_TRUE(testhost::MessageBoxes().empty());
}

TEST_F(SurfaceTest, FailedLoadKeepsTheSurfaceItHeld) {
    CSurface s;
    ASSERT_TRUE(s.Create(9, 4));
    // Comparing the pointer shows that the very same surface is kept, not one of equal size made
    // anew.
    SDL_Surface* pHeld = s.m_lpDDrawSurface;
    EXPECT_FALSE(s.LoadBmp(File("missing.bmp").c_str()));
    EXPECT_EQ(s.m_lpDDrawSurface, pHeld);
    EXPECT_EQ(s.m_nWidth, 9);
    EXPECT_EQ(s.m_nHeight, 4);
    ASSERT_EQ(testhost::MessageBoxes().size(), 1u);
    EXPECT_EQ(testhost::MessageBoxes()[0].text, kLoadFailed);
    EXPECT_EQ(testhost::MessageBoxes()[0].caption, "Corvale");
}

class BlitTest : public ::testing::Test {
protected:
    void SetUp() override {
        testhost::Reset();
        ASSERT_TRUE(m_Src.Create(4, 2));
        // Row 0: red, black, green, blue; row 1: white, black, black, grey.
        const uint16_t kRows[2][4] = {{0xF800, 0x0000, 0x07E0, 0x001F},
                                      {0xFFFF, 0x0000, 0x0000, 0x7BEF}};
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x)
                SetPixel(m_Src.m_lpDDrawSurface, x, y, kRows[y][x]);
        }
        m_pDest = NewRgb565(8, 6, kBackdrop);
    }
    // Runs even when an assertion in SetUp stops before the target is made; m_pDest is then still
    // null, which SDL_FreeSurface accepts.
    void TearDown() override { SDL_FreeSurface(m_pDest); }

    // Differs from all the colours painted into m_Src, so finding it in the target means that
    // pixel was left alone.
    static constexpr uint16_t kBackdrop = 0x4208;
    CSurface m_Src;
    SDL_Surface* m_pDest = nullptr;
};

TEST_F(BlitTest, KeyedBlitSkipsBlackAndUnkeyedCopiesIt) {
    // Right and bottom are exclusive: this is the whole of row 0, landing on x 2 to 5 of row 3.
    // Pixels (6, 3) and (2, 4) lie just outside and must keep the backdrop.
    const RECT rcRow0 = {0, 0, 4, 1};
    ASSERT_TRUE(BlitFast(m_pDest, 2, 3, m_Src.m_lpDDrawSurface, rcRow0, TRUE));
    EXPECT_EQ(Pixel(m_pDest, 2, 3), 0xF800);
    EXPECT_EQ(Pixel(m_pDest, 3, 3), kBackdrop);
    EXPECT_EQ(Pixel(m_pDest, 4, 3), 0x07E0);
    EXPECT_EQ(Pixel(m_pDest, 5, 3), 0x001F);
    EXPECT_EQ(Pixel(m_pDest, 6, 3), kBackdrop);
    EXPECT_EQ(Pixel(m_pDest, 2, 4), kBackdrop);

    ASSERT_TRUE(BlitFast(m_pDest, 0, 0, m_Src.m_lpDDrawSurface, m_Src.m_rcSrc, FALSE));
    EXPECT_EQ(Pixel(m_pDest, 1, 0), 0x0000);
    EXPECT_EQ(Pixel(m_pDest, 2, 1), 0x0000);
    EXPECT_EQ(Pixel(m_pDest, 3, 1), 0x7BEF);

    // The unkeyed copy left the source's key in place.
    SDL_FillRect(m_pDest, nullptr, kBackdrop);
    ASSERT_TRUE(BlitFast(m_pDest, 0, 0, m_Src.m_lpDDrawSurface, m_Src.m_rcSrc, TRUE));
    EXPECT_EQ(Pixel(m_pDest, 1, 0), kBackdrop);
    Uint32 nKey = 1;
    EXPECT_EQ(SDL_GetColorKey(m_Src.m_lpDDrawSurface, &nKey), 0);
    EXPECT_EQ(nKey, 0u);
}

TEST_F(BlitTest, RectanglesLeavingEitherSurfaceAreRefused) {
    // A rectangle that does not fit is refused whole, never clipped: at x = 7 a width of 2 would
    // end at 9, past the target's 8. The full target is compared after each case to show that not
    // even the fitting part was drawn.
    const struct {
        int x, y;
        RECT rc;
    } kCases[] = {
        {0, 0, {-1, 0, 2, 1}},  // source starts left of the picture
        {0, 0, {0, 0, 5, 1}},   // source ends right of it
        {0, 0, {0, 1, 4, 3}},   // source ends below it
        {0, 0, {2, 0, 2, 1}},   // empty
        {-1, 0, {0, 0, 2, 1}},  // destination starts left of the target
        {7, 0, {0, 0, 2, 1}},   // destination ends right of it
        {0, 5, {0, 0, 2, 2}},   // destination ends below it
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(BlitFast(m_pDest, c.x, c.y, m_Src.m_lpDDrawSurface, c.rc, TRUE))
            << c.x << "," << c.y << " " << c.rc.left << "," << c.rc.top << "," << c.rc.right << ","
            << c.rc.bottom;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(Pixel(m_pDest, x, y), kBackdrop);
        }
    }
    EXPECT_FALSE(BlitFast(nullptr, 0, 0, m_Src.m_lpDDrawSurface, m_Src.m_rcSrc, TRUE));
    EXPECT_FALSE(BlitFast(m_pDest, 0, 0, nullptr, m_Src.m_rcSrc, TRUE));
    // Touching the far edges exactly is inside.
    EXPECT_TRUE(BlitFast(m_pDest, 4, 4, m_Src.m_lpDDrawSurface, m_Src.m_rcSrc, TRUE));
}

TEST_F(BlitTest, StretchScalesTheWholeSourceWithoutTheKey) {
    // Twice the source in both directions, so target (x, y) takes source (x / 2, y / 2): (5, 0)
    // comes from (2, 0), which is green. Black arrives as 0 rather than as backdrop because the
    // key is not applied.
    const RECT rcDest = {0, 0, 8, 4};
    ASSERT_TRUE(BlitStretch(m_pDest, rcDest, m_Src.m_lpDDrawSurface));
    const uint16_t kExpected[4][8] = {
        {0xF800, 0xF800, 0, 0, 0x07E0, 0x07E0, 0x001F, 0x001F},
        {0xF800, 0xF800, 0, 0, 0x07E0, 0x07E0, 0x001F, 0x001F},
        {0xFFFF, 0xFFFF, 0, 0, 0, 0, 0x7BEF, 0x7BEF},
        {0xFFFF, 0xFFFF, 0, 0, 0, 0, 0x7BEF, 0x7BEF},
    };
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Pixel(m_pDest, x, y), kExpected[y][x]) << x << y;
    }
    EXPECT_EQ(Pixel(m_pDest, 0, 4), kBackdrop);
    // The same size is a plain copy.
    SDL_FillRect(m_pDest, nullptr, kBackdrop);
    // 4 x 2 at (1, 1): target (2, 1) is source (1, 0), black, and (4, 2) is source (3, 1), grey.
    // Column 5 is the exclusive right edge and stays backdrop.
    ASSERT_TRUE(BlitStretch(m_pDest, RECT{1, 1, 5, 3}, m_Src.m_lpDDrawSurface));
    EXPECT_EQ(Pixel(m_pDest, 2, 1), 0);
    EXPECT_EQ(Pixel(m_pDest, 4, 2), 0x7BEF);
    EXPECT_EQ(Pixel(m_pDest, 5, 2), kBackdrop);
    EXPECT_FALSE(BlitStretch(m_pDest, RECT{3, 3, 3, 5}, m_Src.m_lpDDrawSurface));
}

TEST_F(BlitTest, FillSetsEveryPixel) {
    ASSERT_TRUE(FillSurface(m_pDest, 0x1234));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(Pixel(m_pDest, x, y), 0x1234);
    }
    EXPECT_FALSE(FillSurface(nullptr, 0));
}

TEST_F(BlitTest, PixelReaderReadsInsideAndReportsOutsideAsSolid) {
    CPixelReader reader(m_Src);
    ASSERT_TRUE(reader.IsReadable());
    EXPECT_EQ(reader.GetPixel(0, 0), 0xF800u);
    EXPECT_EQ(reader.GetPixel(1, 0), 0u);
    EXPECT_EQ(reader.GetPixel(3, 1), 0x7BEFu);
    // Solid means not black: source (2, 1) is black, (2, 0) is green.
    EXPECT_FALSE(reader.IsSolid(2, 1));
    EXPECT_TRUE(reader.IsSolid(2, 0));
    // Includes the first column and row past the far edges, x = 4 and y = 2, as well as points far
    // away.
    const struct {
        int x, y;
    } kOutside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 2}, {-100000, 5}, {100000, 100000}};
    for (const auto& p : kOutside) {
        EXPECT_EQ(reader.GetPixel(p.x, p.y), CLR_INVALID) << p.x << "," << p.y;
        EXPECT_TRUE(reader.IsSolid(p.x, p.y));
    }
}

TEST(PixelReaderTest, NoSurfaceIsUnreadable) {
    CSurface empty;
    CPixelReader reader(empty);
    EXPECT_FALSE(reader.IsReadable());
    // The same answer as for a point outside a readable picture, so only IsReadable tells the two
    // situations apart.
    EXPECT_EQ(reader.GetPixel(0, 0), CLR_INVALID);
}

}  // namespace
