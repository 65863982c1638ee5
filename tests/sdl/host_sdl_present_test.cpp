// What the SDL host puts on the screen when only some rows of a frame change: it uploads only
// those rows, and the screen must show the whole new frame all the same, also after the
// renderer lost its textures. Read back from SDL's software renderer on the dummy driver, in a
// window of the picture's own size.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/sdl/screen.h"
#include "host/sdl/window.h"
#include "sdl_host_fixture.h"

namespace {

class ShownRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UseDummyDrivers();
        HostSdlSetWindowMode(false);
        s_hWnd = HostCreateWindow("Corvale");
        ASSERT_NE(s_hWnd, nullptr);
        ASSERT_TRUE(HostOpenDisplay(s_hWnd, 640, 480, FALSE));
    }
    static void TearDownTestSuite() { HostCloseDisplay(); }

    // The renderer's output, 0xRRGGBB.
    static std::vector<uint32_t> Screen() {
        int nWidth = 0;
        int nHeight = 0;
        SDL_GetRendererOutputSize(HostSdlRenderer(), &nWidth, &nHeight);
        EXPECT_EQ(nWidth, 640);
        EXPECT_EQ(nHeight, 480);
        std::vector<uint32_t> out(640 * 480);
        EXPECT_EQ(SDL_RenderReadPixels(HostSdlRenderer(), nullptr, SDL_PIXELFORMAT_RGB888,
                                       out.data(), 640 * 4),
                  0)
            << SDL_GetError();
        return out;
    }
    // Whether a screen pixel shows an RGB565 one, to within the renderer's rounding (a step of
    // RGB565 is 4 levels and more; a changed row below changes every pixel by 128 and more).
    static bool Shows(uint32_t nScreen, uint16_t nPixel) {
        const uint32_t nWanted = Expand565(nPixel);
        for (int nShift : {0, 8, 16}) {
            const int nDiff = static_cast<int>((nScreen >> nShift) & 0xFF) -
                              static_cast<int>((nWanted >> nShift) & 0xFF);
            if (nDiff < -2 || nDiff > 2)
                return false;
        }
        return true;
    }
    // The first pixel at which the screen does not show the frame, as "x,y"; empty when none.
    static std::string FirstWrongPixel(const SDL_Surface* pFrame) {
        const std::vector<uint32_t> out = Screen();
        for (int y = 0; y < 480; ++y) {
            const uint16_t* pRow = reinterpret_cast<const uint16_t*>(
                static_cast<const uint8_t*>(pFrame->pixels) + y * pFrame->pitch);
            for (int x = 0; x < 640; ++x) {
                if (!Shows(out[static_cast<size_t>(y) * 640 + x], pRow[x]))
                    return std::to_string(x) + "," + std::to_string(y);
            }
        }
        return "";
    }
    // Changes every pixel of the given rows.
    static void ChangeRows(SDL_Surface* pFrame, const std::vector<int>& rows) {
        for (int y : rows) {
            uint16_t* pRow = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pFrame->pixels) +
                                                         y * pFrame->pitch);
            for (int x = 0; x < 640; ++x)
                pRow[x] = static_cast<uint16_t>(pRow[x] ^ 0x8421);
        }
    }

    static inline HWND s_hWnd = nullptr;
};

// Frame after frame, each differing from the last in some rows (none, one, a band, rows far
// apart, the first and the last): the screen shows each whole frame.
TEST_F(ShownRows, TheScreenShowsEveryFrameWhicheverRowsChanged) {
    const std::vector<std::vector<int>> kChanges = {
        {}, {0}, {479}, {100, 101, 102}, {5, 400}, {0, 479}, {240}, {}, {17, 18, 300},
    };
    SDL_Surface* pFrame = MakePattern(3);
    HostPresent(pFrame);
    EXPECT_EQ(FirstWrongPixel(pFrame), "");
    for (size_t i = 0; i < kChanges.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        ChangeRows(pFrame, kChanges[i]);
        HostPresent(pFrame);
        EXPECT_EQ(FirstWrongPixel(pFrame), "");
    }
    SDL_FreeSurface(pFrame);
}

// After the renderer says its device was reset (its textures gone), the next frame is uploaded
// whole, though only one row of it changed; and the last frame shown again is whole too.
TEST_F(ShownRows, ALostTextureGetsTheWholeFrameBack) {
    SDL_Surface* pFrame = MakePattern(5);
    HostPresent(pFrame);
    ASSERT_EQ(FirstWrongPixel(pFrame), "");
    SDL_Event ev = {};
    ev.type = SDL_RENDER_DEVICE_RESET;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
    HostSdlShowLastFrame();
    EXPECT_EQ(FirstWrongPixel(pFrame), "");
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
    ChangeRows(pFrame, {200});
    HostPresent(pFrame);
    EXPECT_EQ(FirstWrongPixel(pFrame), "");
    SDL_FreeSurface(pFrame);
}

// Where the renderer keeps its output from one present to the next (the software renderer),
// a frame that changed in one row is drawn in that row only: what else is on screen stays. So
// whatever else drew over the window says so, and the next frame is drawn whole.
TEST_F(ShownRows, OnlyChangedRowsAreDrawnUnlessSomethingElseDrewOverTheWindow) {
    SDL_Surface* pFrame = MakePattern(7);
    HostPresent(pFrame);
    ASSERT_EQ(FirstWrongPixel(pFrame), "");
    const auto PaintOver = [] {
        SDL_SetRenderDrawColor(HostSdlRenderer(), 255, 0, 255, 255);
        SDL_RenderFillRect(HostSdlRenderer(), nullptr);
        SDL_SetRenderDrawColor(HostSdlRenderer(), 0, 0, 0, 255);
    };
    // Painted over behind the host's back: only row 200 is drawn again.
    PaintOver();
    ChangeRows(pFrame, {200});
    HostPresent(pFrame);
    EXPECT_EQ(FirstWrongPixel(pFrame), "0,0");
    const std::vector<uint32_t> out = Screen();
    const uint16_t* pRow = reinterpret_cast<const uint16_t*>(
        static_cast<const uint8_t*>(pFrame->pixels) + 200 * pFrame->pitch);
    EXPECT_TRUE(Shows(out[200 * 640 + 320], pRow[320]));
    EXPECT_EQ(out[199 * 640 + 320], 0xFF00FFu);
    // Painted over and said so: the next frame, one row changed, is whole on screen.
    PaintOver();
    HostSdlPictureDrawnOver();
    ChangeRows(pFrame, {300});
    HostPresent(pFrame);
    EXPECT_EQ(FirstWrongPixel(pFrame), "");
    SDL_FreeSurface(pFrame);
}

}  // namespace
