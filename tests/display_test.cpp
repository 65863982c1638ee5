// CDisplay and PrintText on the test host.
#include "platform/display.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/globals.h"
#include "test_host.h"

namespace {

// All sixteen bits set: the value the text test expects for RGB(255, 255, 255) in an RGB565
// surface.
constexpr uint16_t kWhite565 = 0xFFFF;
// Neither black nor white, so a text background filled with black or any smoothed edge shows up as
// a changed or foreign pixel.
constexpr uint16_t kBackdrop = 0x1234;

HWND Window() {
    return HostCreateWindow("Corvale");
}

// Rows are found by the surface's pitch in bytes, since a row may be longer than its pixels; with
// a pitch of 1280, pixel (3, 2) is at byte 2 * 1280 + 3 * 2 = 2566. There is no range check, so
// the buffer must exist and x and y must lie inside it.
uint16_t BackPixel(int x, int y) {
    const SDL_Surface* p = CDisplay::m_lpDDSBack;
    uint16_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(p->pixels) + y * p->pitch + x * 2, 2);
    return v;
}

void SetBackPixel(int x, int y, uint16_t v) {
    SDL_Surface* p = CDisplay::m_lpDDSBack;
    std::memcpy(static_cast<uint8_t*>(p->pixels) + y * p->pitch + x * 2, &v, 2);
}

// Copies the picture row by row from the top, without any padding at the row ends, so that it can
// be compared directly with the host's last presented frame.
std::vector<uint16_t> BackPixels() {
    std::vector<uint16_t> v;
    for (int y = 0; y < CDisplay::m_nHeight; ++y) {
        for (int x = 0; x < CDisplay::m_nWidth; ++x)
            v.push_back(BackPixel(x, y));
    }
    return v;
}

// The right and bottom edges are exclusive: one changed pixel at (40, 30) gives left 40, right 41,
// top 30, bottom 31 and count 1. The starting values lose to the first pixel found; with no change
// they remain, left beyond right, so check count before trusting the edges.
struct Box {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
    int count = 0;
};

// Where the back buffer differs from the backdrop colour.
Box Changed(uint16_t nBackdrop) {
    Box box;
    for (int y = 0; y < CDisplay::m_nHeight; ++y) {
        for (int x = 0; x < CDisplay::m_nWidth; ++x) {
            if (BackPixel(x, y) == nBackdrop)
                continue;
            ++box.count;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

class DisplayTest : public ::testing::Test {
protected:
    // The host is reset before Init so that no setting of an earlier test reaches this one. A
    // failed assertion here keeps the test body from running, so the bodies can rely on an open
    // 640 x 480 full-screen display.
    void SetUp() override {
        testhost::Reset();
        ASSERT_TRUE(g_Display.Init(Window(), 640, 480, 16, TRUE));
    }
};

TEST_F(DisplayTest, FullScreenInitGivesTheBackBufferAndBounds) {
    EXPECT_TRUE(testhost::DisplayOpen());
    EXPECT_TRUE(testhost::DisplayFullScreen());
    EXPECT_TRUE(CDisplay::m_bFullScreen);
    EXPECT_TRUE(CDisplay::m_bReady);
    ASSERT_NE(CDisplay::m_lpDDSBack, nullptr);
    EXPECT_EQ(CDisplay::m_lpDDSBack->w, 640);
    EXPECT_EQ(CDisplay::m_lpDDSBack->h, 480);
    EXPECT_EQ(CDisplay::m_lpDDSBack->format->format, SDL_PIXELFORMAT_RGB565);
    EXPECT_EQ(CDisplay::m_nWidth, 640);
    EXPECT_EQ(CDisplay::m_nHeight, 480);

    // The clip bounds hold the horizontal pair first.
    int32_t anClip[4];
    // The copy below reads the members by their place in memory, not by name, so a reordering of
    // the clip structure is noticed; the size check keeps the copy within both objects.
    static_assert(sizeof anClip == sizeof CDisplay::m_Clip, "four values");
    std::memcpy(anClip, &CDisplay::m_Clip, sizeof anClip);
    EXPECT_EQ(anClip[0], 0);
    EXPECT_EQ(anClip[1], 640);
    EXPECT_EQ(anClip[2], 0);
    EXPECT_EQ(anClip[3], 480);

    EXPECT_EQ(CDisplay::m_rcScreen.left, 0);
    EXPECT_EQ(CDisplay::m_rcScreen.top, 0);
    EXPECT_EQ(CDisplay::m_rcScreen.right, 640);
    EXPECT_EQ(CDisplay::m_rcScreen.bottom, 480);
}

TEST_F(DisplayTest, WindowedBoundsAreTheClientAreaOnTheDesktop) {
    // The rectangle is 640 x 480 placed at (100, 50), the size passed to Init. The fixture has
    // already opened the display full screen, so this Init also switches an open display to
    // windowed.
    testhost::SetClientRect(RECT{100, 50, 740, 530});
    ASSERT_TRUE(g_Display.Init(Window(), 640, 480, 16, FALSE));
    EXPECT_FALSE(testhost::DisplayFullScreen());
    EXPECT_FALSE(CDisplay::m_bFullScreen);
    EXPECT_EQ(CDisplay::m_rcScreen.left, 100);
    EXPECT_EQ(CDisplay::m_rcScreen.top, 50);
    EXPECT_EQ(CDisplay::m_rcScreen.right, 740);
    EXPECT_EQ(CDisplay::m_rcScreen.bottom, 530);

    // The window moved: the bounds follow it.
    testhost::SetClientRect(RECT{-20, 10, 620, 490});
    g_Display.UpdateBounds(g_hWnd);
    // A window partly off the desktop keeps its negative edge; the bounds are not clamped to 0.
    EXPECT_EQ(CDisplay::m_rcScreen.left, -20);
    EXPECT_EQ(CDisplay::m_rcScreen.bottom, 490);
}

TEST_F(DisplayTest, FullScreenBoundsFollowTheScreenSize) {
    testhost::SetScreenSize(1920, 1080);
    // A one-pixel client area that matches nothing expected below: if full-screen bounds were
    // taken from the window, every check would fail.
    testhost::SetClientRect(RECT{5, 5, 6, 6});
    g_Display.UpdateBounds(g_hWnd);
    EXPECT_EQ(CDisplay::m_rcScreen.left, 0);
    EXPECT_EQ(CDisplay::m_rcScreen.top, 0);
    EXPECT_EQ(CDisplay::m_rcScreen.right, 1920);
    EXPECT_EQ(CDisplay::m_rcScreen.bottom, 1080);
}

TEST(DisplayInitTest, AFailedOpenIsStillClosedWithTheDisplay) {
    testhost::Reset();
    HWND hWnd = Window();
    // Switched off only after the window exists, so that Init fails at the display and leaves a
    // window behind to be closed.
    testhost::SetDisplayAvailable(false);
    EXPECT_FALSE(g_Display.Init(hWnd, 640, 480, 16, TRUE));
    EXPECT_FALSE(CDisplay::m_bReady);
    // The window outlives the failed Init. The unnamed block that follows creates a display object
    // only for its destructor, which must destroy the window although the display was not ready.
    ASSERT_TRUE(testhost::WindowCreated());
    { CDisplay closing; }
    EXPECT_FALSE(testhost::WindowCreated());
}

TEST(DisplayInitTest, FailsWhenTheDepthIsNotSixteenBits) {
    testhost::Reset();
    EXPECT_FALSE(g_Display.Init(Window(), 640, 480, 8, TRUE));
    EXPECT_FALSE(g_Display.Init(Window(), 640, 480, 32, TRUE));
}

TEST_F(DisplayTest, ClearFillsTheWholeBackBuffer) {
    // Two opposite corners and the centre are dirtied first, so a clear that stops short of an
    // edge leaves a pixel to count.
    SetBackPixel(0, 0, 0x1111);
    SetBackPixel(639, 479, 0x2222);
    SetBackPixel(320, 240, 0x3333);
    EXPECT_EQ(g_Display.Clear(0), S_OK);
    EXPECT_EQ(Changed(0).count, 0);
    // The two bytes of this colour differ, so a fill that repeats a single byte would not pass as
    // it could with 0.
    EXPECT_EQ(g_Display.Clear(0xF800), S_OK);
    EXPECT_EQ(Changed(0xF800).count, 0);
}

TEST_F(DisplayTest, PresentShowsTheBackBufferAndKeepsIt) {
    g_Display.Clear(0);
    // The factor is odd, so the 480 products stay distinct even after being cut to 16 bits: i = 31
    // gives 0xF81F and i = 32 wraps to 0x0020. A shifted or repeated row therefore changes the
    // comparison.
    for (int i = 0; i < 480; ++i)
        SetBackPixel(i, i, static_cast<uint16_t>(0x0801 * i));
    // The diagonal looks the same with x and y exchanged; this corner pixel does not.
    SetBackPixel(639, 0, 0xABCD);
    const std::vector<uint16_t> before = BackPixels();
    const int nPresents = testhost::PresentCount();

    g_Display.Present();
    EXPECT_EQ(testhost::PresentCount(), nPresents + 1);
    ASSERT_EQ(testhost::PresentWidth(), 640);
    ASSERT_EQ(testhost::PresentHeight(), 480);
    EXPECT_EQ(testhost::LastPresent(), before);
    EXPECT_EQ(testhost::PresentedPixel(639, 0), 0xABCD);
    // The next frame starts from the picture just shown, never from a cleared one.
    EXPECT_EQ(BackPixels(), before);
}

TEST_F(DisplayTest, PaletteIsCopiedAndReplaced) {
    uint8_t abFirst[256 * 4];
    uint8_t abSecond[256 * 4];
    for (int i = 0; i < 256 * 4; ++i) {
        abFirst[i] = static_cast<uint8_t>(i);
        // Runs opposite to the first palette, and i and 255 - i are never equal, so any byte left
        // over from the first palette is caught.
        abSecond[i] = static_cast<uint8_t>(255 - i % 256);
    }
    g_Display.SetPalette(abFirst);
    EXPECT_TRUE(CDisplay::m_bPaletteSet);
    // Each entry takes four bytes in the order red, green, blue, flags, so entry 1 starts at byte
    // 4.
    EXPECT_EQ(CDisplay::m_aPalette[1].peRed, 4);
    EXPECT_EQ(CDisplay::m_aPalette[1].peGreen, 5);
    EXPECT_EQ(CDisplay::m_aPalette[1].peBlue, 6);
    EXPECT_EQ(CDisplay::m_aPalette[1].peFlags, 7);
    g_Display.SetPalette(abSecond);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(CDisplay::m_aPalette[i].peRed, abSecond[i * 4]);
        EXPECT_EQ(CDisplay::m_aPalette[i].peFlags, abSecond[i * 4 + 3]);
    }
}

TEST_F(DisplayTest, SystemSansFontIsFound) {
    // fonts-dejavu-core is installed by the bootstrap: the game has its text.
    ASSERT_NE(CDisplay::m_pFont, nullptr);
    const int nHeight = TTF_FontHeight(CDisplay::m_pFont);
    EXPECT_GE(nHeight, 13);
    // The text test below relies on this upper limit when it expects the line to end within 16
    // rows.
    EXPECT_LE(nHeight, 16);
}

TEST_F(DisplayTest, TextIsDrawnInOneColourOnATransparentBackground) {
    ASSERT_NE(CDisplay::m_pFont, nullptr);
    SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, kBackdrop);
    PrintText(40, 30, RGB(255, 255, 255), "Frame Count : %d ", 1234);
    const Box box = Changed(kBackdrop);
    // Must come before the edge checks: an empty box would pass several of them, its left being
    // huge and its bottom -1.
    ASSERT_GT(box.count, 20);
    EXPECT_GE(box.left, 40);
    EXPECT_GE(box.top, 30);
    EXPECT_LE(box.bottom, 30 + 16);
    EXPECT_GT(box.right - box.left, 60);  // a whole line, not one glyph
    // Unsmoothed: every pixel touched has the text colour, everything else kept the backdrop.
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const uint16_t v = BackPixel(x, y);
            EXPECT_TRUE(v == kBackdrop || v == kWhite565) << x << "," << y;
        }
    }
}

TEST_F(DisplayTest, TextColourIsTheColorref) {
    ASSERT_NE(CDisplay::m_pFont, nullptr);
    g_Display.Clear(0);
    PrintText(0, 0, RGB(255, 0, 0), "%3d", 88);
    const Box box = Changed(0);
    ASSERT_GT(box.count, 0);
    // The box's left column and top row may come from different pixels, as at the rounded corner
    // of an 8, so the corner itself can be unlit. Or-ing it with its right neighbour works because
    // the background is 0.
    EXPECT_EQ(BackPixel(box.left, box.top) | BackPixel(box.left + 1, box.top), 0xF800)
        << "red is the low byte of a COLORREF";
    bool bOnlyRed = true;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const uint16_t v = BackPixel(x, y);
            if (v != 0 && v != 0xF800)
                bOnlyRed = false;
        }
    }
    EXPECT_TRUE(bOnlyRed);
}

TEST_F(DisplayTest, NoFontOrNoTextDrawsNothing) {
    SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, kBackdrop);
    PrintText(10, 10, RGB(255, 255, 255), "%s", "");
    EXPECT_EQ(Changed(kBackdrop).count, 0);

    TTF_Font* pFont = CDisplay::m_pFont;
    CDisplay::m_pFont = nullptr;
    PrintText(10, 10, RGB(255, 255, 255), "Frame Count : %d ", 5);
    // The pointer is shared static state and is put back before any check. Left null, the
    // off-picture calls below would draw nothing for the wrong reason.
    CDisplay::m_pFont = pFont;
    EXPECT_EQ(Changed(kBackdrop).count, 0);

    // Off the picture: clipped away, nothing happens.
    PrintText(700, 500, RGB(255, 255, 255), "%d", 5);
    PrintText(-700, -500, RGB(255, 255, 255), "%d", 5);
    EXPECT_EQ(Changed(kBackdrop).count, 0);
}

TEST_F(DisplayTest, LongTextIsCutAt255Characters) {
    ASSERT_NE(CDisplay::m_pFont, nullptr);
    // 255 narrow letters, then wide ones that only an uncut text would show.
    const std::string kept(255, 'i');
    const std::string text = kept + std::string(100, 'W');
    int nKeptWidth = 0;
    ASSERT_EQ(TTF_SizeUTF8(CDisplay::m_pFont, kept.c_str(), &nKeptWidth, nullptr), 0);
    // x may be negative: a measured width of 765 would give -165, with the start of the text
    // clipped and its end still at 600. That leaves 40 columns of the picture where uncut letters
    // would show.
    const int x = 600 - nKeptWidth;  // the cut text ends at x = 600

    SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, kBackdrop);
    PrintText(x, 100, RGB(255, 255, 255), "%s", text.c_str());
    const Box box = Changed(kBackdrop);
    ASSERT_GT(box.count, 0);
    // One column of slack past the measured end; the lower limit that follows shows that the text
    // was not cut much too early.
    EXPECT_LE(box.right, 601);
    EXPECT_GT(box.right, 590);
}

TEST(DisplayCloseTest, ClosingReleasesTheFontBufferAndHostDisplay) {
    testhost::Reset();
    ASSERT_TRUE(g_Display.Init(Window(), 640, 480, 16, TRUE));
    ASSERT_TRUE(testhost::DisplayOpen());
    {
        // The display's state is held once for the program; any display object closes it.
        CDisplay closing;
    }
    EXPECT_EQ(CDisplay::m_pFont, nullptr);
    EXPECT_EQ(CDisplay::m_lpDDSBack, nullptr);
    EXPECT_FALSE(CDisplay::m_bReady);
    EXPECT_FALSE(testhost::DisplayOpen());
    // Nothing breaks afterwards.
    EXPECT_EQ(g_Display.Clear(0), E_FAIL);
    // Neither call returns anything to check; the test passes if they cope with a null buffer and
    // font.
    g_Display.Present();
    PrintText(0, 0, RGB(1, 2, 3), "%d", 1);

    // And the display opens again with its font.
    ASSERT_TRUE(g_Display.Init(Window(), 640, 480, 16, TRUE));
    // The host was not reset in between, so this shows that closing leaves a state from which Init
    // can start again.
    EXPECT_NE(CDisplay::m_pFont, nullptr);
}

}  // namespace
