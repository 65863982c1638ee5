// How the picture fills the window (host/sdl/picture_scale.cpp): where it goes and at which
// sharp whole multiple, and what the pixels come to, drawn by SDL's software renderer into
// windows of SDL's dummy video driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/sdl/picture_scale.h"
#include "sdl_host_fixture.h"

namespace {

constexpr int kPicWidth = 640;
constexpr int kPicHeight = 480;

TEST(PictureFit, WholeMultipleSharpThenSmoothOrWithABorder) {
    struct Case {
        HostSdlScale nScale;
        int nOutWidth, nOutHeight;
        int x, y, w, h, nSharp;
        bool bSmoothed;
    };
    const Case cases[] = {
        // The screens of laptops and monitors; the rest of 1.5 and 1.6 is smoothed.
        {SCALE_SHARP_THEN_SMOOTH, 1280, 720, 160, 0, 960, 720, 1, true},
        {SCALE_SHARP_THEN_SMOOTH, 1366, 768, 171, 0, 1024, 768, 1, true},
        {SCALE_SHARP_THEN_SMOOTH, 1920, 1080, 240, 0, 1440, 1080, 2, true},
        {SCALE_SHARP_THEN_SMOOTH, 2560, 1440, 320, 0, 1920, 1440, 3, false},
        {SCALE_SHARP_THEN_SMOOTH, 3840, 2160, 480, 0, 2880, 2160, 4, true},
        // A window of a whole multiple (--window), and one a little taller: all sharp.
        {SCALE_SHARP_THEN_SMOOTH, 1280, 960, 0, 0, 1280, 960, 2, false},
        {SCALE_SHARP_THEN_SMOOTH, 1280, 1024, 0, 32, 1280, 960, 2, false},
        // A resized window narrower than the picture's shape, and one smaller than the picture.
        {SCALE_SHARP_THEN_SMOOTH, 1000, 1000, 0, 125, 1000, 750, 1, true},
        {SCALE_SHARP_THEN_SMOOTH, 320, 240, 0, 0, 320, 240, 1, true},
        // Whole multiples only: a border around the sharp picture.
        {SCALE_WHOLE_MULTIPLES, 1280, 720, 320, 120, 640, 480, 1, false},
        {SCALE_WHOLE_MULTIPLES, 1366, 768, 363, 144, 640, 480, 1, false},
        {SCALE_WHOLE_MULTIPLES, 1920, 1080, 320, 60, 1280, 960, 2, false},
        {SCALE_WHOLE_MULTIPLES, 2560, 1440, 320, 0, 1920, 1440, 3, false},
        {SCALE_WHOLE_MULTIPLES, 320, 240, -160, -120, 640, 480, 1, false},
        // The old way: the fitted rectangle, nearest pixels, nothing sharp first.
        {SCALE_NEAREST, 1280, 720, 160, 0, 960, 720, 1, false},
        {SCALE_NEAREST, 1920, 1080, 240, 0, 1440, 1080, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "scale " << c.nScale << ", " << c.nOutWidth << "x" << c.nOutHeight);
        const PictureFit fit =
            HostSdlFitPicture(c.nScale, c.nOutWidth, c.nOutHeight, kPicWidth, kPicHeight);
        EXPECT_EQ(fit.x, c.x);
        EXPECT_EQ(fit.y, c.y);
        EXPECT_EQ(fit.w, c.w);
        EXPECT_EQ(fit.h, c.h);
        EXPECT_EQ(fit.nSharp, c.nSharp);
        EXPECT_EQ(fit.bSmoothed, c.bSmoothed);
    }
    const PictureFit none = HostSdlFitPicture(SCALE_SHARP_THEN_SMOOTH, 0, 768, 640, 480);
    EXPECT_EQ(none.w, 0);
    EXPECT_EQ(none.h, 0);
}

// A window of the dummy driver with SDL's software renderer, and the picture as a streaming
// texture, as the host has them.
class PictureScale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UseDummyDrivers();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    void TearDown() override {
        HostSdlForgetScaleTexture();
        HostSdlSetScale(SCALE_SHARP_THEN_SMOOTH);
        if (m_pTexture != nullptr)
            SDL_DestroyTexture(m_pTexture);
        if (m_pRenderer != nullptr)
            SDL_DestroyRenderer(m_pRenderer);
        if (m_pWindow != nullptr)
            SDL_DestroyWindow(m_pWindow);
    }

    void Open(int nWidth, int nHeight, HostSdlScale nScale) {
        HostSdlSetScale(nScale);
        m_pWindow = SDL_CreateWindow("scale", 0, 0, nWidth, nHeight, 0);
        ASSERT_NE(m_pWindow, nullptr) << SDL_GetError();
        m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(m_pRenderer, nullptr) << SDL_GetError();
        SDL_SetRenderDrawColor(m_pRenderer, 0, 0, 0, 255);
        HostSdlPrepareScale(m_pRenderer, kPicWidth, kPicHeight);
        m_pTexture = SDL_CreateTexture(m_pRenderer, SDL_PIXELFORMAT_RGB565,
                                       SDL_TEXTUREACCESS_STREAMING, kPicWidth, kPicHeight);
        ASSERT_NE(m_pTexture, nullptr) << SDL_GetError();
        SDL_GetRendererOutputSize(m_pRenderer, &m_nOutWidth, &m_nOutHeight);
        ASSERT_EQ(m_nOutWidth, nWidth);
        ASSERT_EQ(m_nOutHeight, nHeight);
    }

    // Draws a picture and reads the output back (0xRRGGBB).
    std::vector<uint32_t> Draw(const std::vector<uint16_t>& picture) {
        SDL_UpdateTexture(m_pTexture, nullptr, picture.data(), kPicWidth * 2);
        HostSdlDrawPicture(m_pRenderer, m_pTexture, kPicWidth, kPicHeight);
        std::vector<uint32_t> out(static_cast<size_t>(m_nOutWidth) * m_nOutHeight);
        // The whole output, border included: a logical size reads its own rectangle only.
        SDL_RenderSetLogicalSize(m_pRenderer, 0, 0);
        EXPECT_EQ(SDL_RenderReadPixels(m_pRenderer, nullptr, SDL_PIXELFORMAT_RGB888, out.data(),
                                       m_nOutWidth * 4),
                  0)
            << SDL_GetError();
        HostSdlPrepareScale(m_pRenderer, kPicWidth, kPicHeight);
        return out;
    }
    uint32_t At(const std::vector<uint32_t>& out, int x, int y) const {
        return out[static_cast<size_t>(y) * m_nOutWidth + x] & 0xFFFFFF;
    }

    // How much of one output row a single white column of the picture lights (summed green).
    int LitBy(int nColumn) {
        std::vector<uint16_t> picture(static_cast<size_t>(kPicWidth) * kPicHeight, 0);
        for (int y = 0; y < kPicHeight; ++y)
            picture[static_cast<size_t>(y) * kPicWidth + nColumn] = 0xFFFF;
        const std::vector<uint32_t> out = Draw(picture);
        int nSum = 0;
        for (int x = 0; x < m_nOutWidth; ++x)
            nSum += (At(out, x, m_nOutHeight / 2) >> 8) & 0xFF;
        return nSum;
    }
    // The least and the most that one of eight neighbouring columns lights.
    std::pair<int, int> LitRange() {
        std::vector<int> sums;
        for (int c = 300; c < 308; ++c)
            sums.push_back(LitBy(c));
        return {*std::min_element(sums.begin(), sums.end()),
                *std::max_element(sums.begin(), sums.end())};
    }

    SDL_Window* m_pWindow = nullptr;
    SDL_Renderer* m_pRenderer = nullptr;
    SDL_Texture* m_pTexture = nullptr;
    int m_nOutWidth = 0;
    int m_nOutHeight = 0;
};

// Every game column covers the same screen width, sharp first or smooth from the picture;
// nearest pixels at 1.5 make every other column twice as wide.
TEST_F(PictureScale, EveryColumnLightsTheSameWidthAtEverySize) {
    struct Case {
        int nWidth, nHeight;
    };
    for (const Case& c :
         {Case{960, 720}, Case{1280, 720}, Case{1366, 768}, Case{1440, 1080}, Case{1100, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight);
        Open(c.nWidth, c.nHeight, SCALE_SHARP_THEN_SMOOTH);
        const double fScale =
            static_cast<double>(
                HostSdlFitPicture(SCALE_SHARP_THEN_SMOOTH, c.nWidth, c.nHeight, 640, 480).w) /
            kPicWidth;
        const std::pair<int, int> range = LitRange();
        // One column is fScale output pixels of full green, to within what a smooth scale's
        // sampling lets it vary (nearest pixels vary by a third and more).
        EXPECT_NEAR(range.first, 255 * fScale, 255 * fScale * 0.1);
        EXPECT_NEAR(range.second, 255 * fScale, 255 * fScale * 0.1);
        TearDown();
        m_pWindow = nullptr;
        m_pRenderer = nullptr;
        m_pTexture = nullptr;
    }
    Open(960, 720, SCALE_NEAREST);
    const std::pair<int, int> nearest = LitRange();
    EXPECT_EQ(nearest.first, 255);
    EXPECT_EQ(nearest.second, 510);
}

// At a whole multiple every game pixel is a square of that many screen pixels, exactly; with
// --scale integer the rest of the screen is a black border.
TEST_F(PictureScale, WholeMultiplesAreExactSquaresInsideABorder) {
    struct Case {
        int nWidth, nHeight;
        HostSdlScale nScale;
        int x, y, nSharp;
    };
    const Case cases[] = {
        {1280, 960, SCALE_SHARP_THEN_SMOOTH, 0, 0, 2},
        {1280, 720, SCALE_WHOLE_MULTIPLES, 320, 120, 1},
        {1920, 1080, SCALE_WHOLE_MULTIPLES, 320, 60, 2},
    };
    std::vector<uint16_t> picture(static_cast<size_t>(kPicWidth) * kPicHeight);
    for (int y = 0; y < kPicHeight; ++y) {
        for (int x = 0; x < kPicWidth; ++x) {
            // Never black, so that the border tells itself apart.
            picture[static_cast<size_t>(y) * kPicWidth + x] =
                static_cast<uint16_t>((x * 37 + y * 1009) | 0x0821);
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight);
        Open(c.nWidth, c.nHeight, c.nScale);
        const std::vector<uint32_t> out = Draw(picture);
        for (int y = 0; y < c.nHeight; y += 7) {
            for (int x = 0; x < c.nWidth; x += 5) {
                const int px = x - c.x;
                const int py = y - c.y;
                if (px < 0 || py < 0 || px >= kPicWidth * c.nSharp || py >= kPicHeight * c.nSharp) {
                    ASSERT_EQ(At(out, x, y), 0u) << "border at " << x << ", " << y;
                    continue;
                }
                // The square's pixels are all the first one's, which is the game pixel's colour
                // (to the renderer's rounding of RGB565).
                const uint32_t nFirst =
                    At(out, c.x + px / c.nSharp * c.nSharp, c.y + py / c.nSharp * c.nSharp);
                ASSERT_EQ(At(out, x, y), nFirst) << "at " << x << ", " << y;
                const uint32_t nWant = Expand565(
                    picture[static_cast<size_t>(py / c.nSharp) * kPicWidth + px / c.nSharp]);
                for (int nShift : {0, 8, 16}) {
                    const int nGot = static_cast<int>((nFirst >> nShift) & 0xFF);
                    const int nExpected = static_cast<int>((nWant >> nShift) & 0xFF);
                    ASSERT_LE(std::abs(nGot - nExpected), 1) << "at " << x << ", " << y;
                }
            }
        }
        TearDown();
        m_pWindow = nullptr;
        m_pRenderer = nullptr;
        m_pTexture = nullptr;
    }
}

}  // namespace
