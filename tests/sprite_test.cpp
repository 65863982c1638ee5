// Sprite frames: their numbers, their surface, and drawing anchored at the hot spot, cut to the
// screen or to the clip bounds, with black see-through.
#include "sprite/sprite.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/globals.h"
#include "game_reset.h"
#include "test_host.h"

namespace {

// Every source pixel gets its own non-zero value, so a drawn pixel tells where it came from.
uint16_t SourceValue(int sx, int sy) {
    return static_cast<uint16_t>((sy + 1) << 10 | (sx + 1));
}

uint16_t BackPixel(int x, int y) {
    SDL_Surface* p = CDisplay::m_lpDDSBack;
    return static_cast<const uint16_t*>(p->pixels)[y * (p->pitch / 2) + x];
}

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGame();
        ASSERT_TRUE(g_Display.Init(nullptr, 640, 480, 16, TRUE));
        SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, 0);
    }
    void TearDown() override { m_Sprite.m_Surface.Release(); }

    void MakeNumbered(int nWidth, int nHeight, int nHotX, int nHotY) {
        m_Sprite.Set(nWidth, nHeight, nHotX, nHotY);
        ASSERT_EQ(m_Sprite.Create(), 1);
        SDL_Surface* p = m_Sprite.m_Surface.m_lpDDrawSurface;
        for (int y = 0; y < nHeight; ++y) {
            for (int x = 0; x < nWidth; ++x) {
                static_cast<uint16_t*>(p->pixels)[y * (p->pitch / 2) + x] = SourceValue(x, y);
            }
        }
    }

    CSprite m_Sprite;
};

struct DrawCase {
    const char* szName;
    int nWidth, nHeight, nHotX, nHotY;  // the frame
    int x, y;                           // where it is drawn
    bool bDrawn;
    // When drawn: the screen box it covers and the source pixel at its top-left corner.
    int nLeft, nTop, nRight, nBottom;
    int nSrcX, nSrcY;
};

// The frame is 4 x 3 with its hot spot at (1, 2) unless the case says otherwise.
const DrawCase kDrawCases[] = {
    {"at the hot spot: top-left corner, not cut", 4, 3, 1, 2, 1, 2, true, 0, 0, 4, 3, 0, 0},
    {"over the left edge by 2", 4, 3, 1, 2, -1, 2, true, 0, 0, 2, 3, 2, 0},
    {"over the right edge", 4, 3, 1, 2, 639, 2, true, 638, 0, 640, 3, 0, 0},
    {"right edge exactly on the bound", 4, 3, 1, 2, 637, 2, true, 636, 0, 640, 3, 0, 0},
    {"over the top edge by 1", 4, 3, 1, 2, 100, 1, true, 99, 0, 103, 2, 0, 1},
    {"over the bottom edge", 4, 3, 1, 2, 100, 480, true, 99, 478, 103, 480, 0, 0},
    {"bottom edge exactly on the bound", 4, 3, 1, 2, 100, 479, true, 99, 477, 103, 480, 0, 0},
    {"over the top-left corner", 4, 3, 1, 2, 0, 0, true, 0, 0, 3, 1, 1, 2},
    {"wider than the screen: cut on both sides", 700, 2, 30, 0, 0, 10, true, 0, 10, 640, 12, 30, 0},
    {"wholly left", 4, 3, 1, 2, -3, 100, false, 0, 0, 0, 0, 0, 0},
    {"wholly right", 4, 3, 1, 2, 641, 100, false, 0, 0, 0, 0, 0, 0},
    {"wholly above", 4, 3, 1, 2, 100, -1, false, 0, 0, 0, 0, 0, 0},
    {"wholly below", 4, 3, 1, 2, 100, 482, false, 0, 0, 0, 0, 0, 0},
    {"far off, no overflow", 4, 3, 1, 2, INT32_MIN, INT32_MAX, false, 0, 0, 0, 0, 0, 0},
};

TEST_F(SpriteTest, DrawCutsTheFrameToTheScreen) {
    for (const DrawCase& c : kDrawCases) {
        SCOPED_TRACE(c.szName);
        SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, 0);
        MakeNumbered(c.nWidth, c.nHeight, c.nHotX, c.nHotY);
        m_Sprite.Draw(c.x, c.y);

        // Everything drawn is a one-to-one copy of the source from the expected corner;
        // everything else is untouched.
        int nDrawn = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const bool bInside =
                    c.bDrawn && x >= c.nLeft && x < c.nRight && y >= c.nTop && y < c.nBottom;
                const uint16_t nExpected =
                    bInside ? SourceValue(c.nSrcX + x - c.nLeft, c.nSrcY + y - c.nTop) : 0;
                if (BackPixel(x, y) != nExpected) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << BackPixel(x, y)
                                  << ", expected " << nExpected;
                    return;
                }
                nDrawn += bInside ? 1 : 0;
            }
        }
        EXPECT_EQ(nDrawn, c.bDrawn ? (c.nRight - c.nLeft) * (c.nBottom - c.nTop) : 0);
    }
}

TEST_F(SpriteTest, DrawClippedUsesTheClipBoundsInTheirOwnOrder) {
    MakeNumbered(4, 3, 1, 2);
    // Left, right, then top, bottom.
    CDisplay::m_Clip = ClipBounds{10, 100, 20, 200};

    m_Sprite.DrawClipped(10, 21);  // top-left corner at (9, 19): cut by one column and one row
    EXPECT_EQ(BackPixel(9, 19), 0);
    EXPECT_EQ(BackPixel(10, 20), SourceValue(1, 1));
    EXPECT_EQ(BackPixel(12, 21), SourceValue(3, 2));

    m_Sprite.DrawClipped(100, 100);  // top-left corner at (99, 98): one column left
    EXPECT_EQ(BackPixel(99, 98), SourceValue(0, 0));
    EXPECT_EQ(BackPixel(100, 98), 0);

    // Draw ignores the clip bounds and cuts only at the screen.
    m_Sprite.Draw(10, 302);
    EXPECT_EQ(BackPixel(9, 300), SourceValue(0, 0));
}

TEST_F(SpriteTest, BlackPixelsAreSeeThrough) {
    m_Sprite.Set(3, 1, 0, 0);
    ASSERT_EQ(m_Sprite.Create(), 1);
    uint16_t* pPixels = static_cast<uint16_t*>(m_Sprite.m_Surface.m_lpDDrawSurface->pixels);
    pPixels[0] = 0xF800;
    pPixels[1] = 0x0000;
    pPixels[2] = 0x001F;
    SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, 0x1234);

    m_Sprite.Draw(50, 60);
    EXPECT_EQ(BackPixel(50, 60), 0xF800);
    EXPECT_EQ(BackPixel(51, 60), 0x1234);
    EXPECT_EQ(BackPixel(52, 60), 0x001F);
}

TEST_F(SpriteTest, SetTakesTheSizeFirstThenTheHotSpot) {
    m_Sprite.Set(4, 3, 1, 2);
    EXPECT_EQ(m_Sprite.GetWidth(), 4);
    EXPECT_EQ(m_Sprite.GetHeight(), 3);
    EXPECT_EQ(m_Sprite.GetHotX(), 1);
    EXPECT_EQ(m_Sprite.GetHotY(), 2);
    EXPECT_EQ(m_Sprite.m_nHotX, 1);
    EXPECT_EQ(m_Sprite.m_nWidth, 4);
}

TEST_F(SpriteTest, CreateReplacesTheSurfaceWithOneOfTheFrameSize) {
    MakeNumbered(4, 3, 1, 2);
    m_Sprite.Set(7, 5, 0, 0);
    ASSERT_EQ(m_Sprite.Create(), 1);
    ASSERT_NE(m_Sprite.m_Surface.m_lpDDrawSurface, nullptr);
    EXPECT_EQ(m_Sprite.m_Surface.m_lpDDrawSurface->w, 7);
    EXPECT_EQ(m_Sprite.m_Surface.m_lpDDrawSurface->h, 5);
    EXPECT_TRUE(testhost::MessageBoxes().empty());
}

TEST_F(SpriteTest, AFailedCreateKeepsTheNumbersShowsBothMessagesAndDrawsNothing) {
    MakeNumbered(4, 3, 1, 2);
    m_Sprite.Set(100000, 2, 1, 1);  // larger than any surface can be
    EXPECT_EQ(m_Sprite.Create(), 0);
    EXPECT_EQ(m_Sprite.m_Surface.m_lpDDrawSurface, nullptr);
    EXPECT_EQ(m_Sprite.GetWidth(), 100000);
    EXPECT_EQ(m_Sprite.GetHotY(), 1);
    const auto& boxes = testhost::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "표면 생성 실패");
    EXPECT_EQ(boxes[1].text, "스프라이트 생성 실패");
    EXPECT_EQ(boxes[1].caption, "Corvale");

    // It passes the size test yet has nothing to hand to the blitter.
    m_Sprite.Draw(320, 240);
    m_Sprite.DrawClipped(320, 240);
    EXPECT_EQ(BackPixel(320, 240), 0);
}

TEST_F(SpriteTest, AnEmptyFrameOfAnUnfilledSetDrawsNothing) {
    g_UiSprites[5].Draw(0, 0);
    g_UiSprites[5].DrawClipped(0, 0);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(BackPixel(x, 0), 0);
}

}  // namespace
