// The SDL host's window modes and the requests it notices on its own (host/sdl/window.cpp),
// on SDL's dummy video driver: a 1024 x 768 desktop without a screen.
#include <gtest/gtest.h>

#include "host/host.h"
#include "host/sdl/screen.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/window.h"
#include "host/sdl/window_scale.h"
#include "sdl_host_fixture.h"

namespace {

constexpr int kDesktopWidth = 1024;
constexpr int kDesktopHeight = 768;

TEST(WindowScale, LargestWholeMultipleThatFitsAtLeastOne) {
    struct Case {
        int nAreaWidth, nAreaHeight, nScale;
    };
    const Case cases[] = {
        {1920, 1080, 2},  // 1920 x 1440 would be too tall
        {1920, 1440, 3}, {2560, 1440, 3}, {3840, 2160, 4}, {1280, 960, 2},
        {1279, 960, 1},  {1280, 959, 1},  {640, 480, 1},   {639, 480, 1},  // the 1x floor
        {320, 200, 1},   {0, 0, 1},       {-5, 700, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostSdlWindowScale(c.nAreaWidth, c.nAreaHeight, 640, 480), c.nScale)
            << c.nAreaWidth << "x" << c.nAreaHeight;
    }
    EXPECT_EQ(HostSdlWindowScale(1920, 1080, 0, 480), 1);
}

TEST(ToggleChord, AltWithEitherEnterOnly) {
    struct Case {
        SDL_Scancode nCode;
        Uint16 nMod;
        bool bChord;
    };
    const Case cases[] = {
        {SDL_SCANCODE_RETURN, KMOD_LALT, true},   {SDL_SCANCODE_RETURN, KMOD_RALT, true},
        {SDL_SCANCODE_KP_ENTER, KMOD_LALT, true}, {SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_NUM, true},
        {SDL_SCANCODE_RETURN, KMOD_NONE, false},  {SDL_SCANCODE_RETURN, KMOD_LCTRL, false},
        {SDL_SCANCODE_SPACE, KMOD_LALT, false},   {SDL_SCANCODE_F12, KMOD_LALT, false},
    };
    for (const Case& c : cases) {
        SDL_KeyboardEvent key = {};
        key.keysym.scancode = c.nCode;
        key.keysym.mod = c.nMod;
        EXPECT_EQ(HostSdlIsToggleChord(key), c.bChord) << c.nCode << " mod " << c.nMod;
    }
}

// The window and display opened once for the tests below, in a window as --window asks.
class WindowModes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UseDummyDrivers();
        HostSdlSetWindowMode(false);
        s_bAskedWindowBeforeOpening = !HostSdlIsFullScreen();
        s_hWnd = HostCreateWindow("Corvale");
        ASSERT_NE(s_hWnd, nullptr);
        ASSERT_TRUE(HostOpenDisplay(s_hWnd, 640, 480, TRUE));
        s_pFrame = MakePattern(1);
        HostPresent(s_pFrame);
    }
    static void TearDownTestSuite() {
        HostCloseDisplay();
        SDL_FreeSurface(s_pFrame);
    }

    static SDL_Window* Window() { return HostSdlWindow(); }
    static bool WindowIsFullScreen() {
        return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
               SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    static SDL_Rect WindowRect() {
        SDL_Rect rc = {};
        SDL_GetWindowPosition(Window(), &rc.x, &rc.y);
        SDL_GetWindowSize(Window(), &rc.w, &rc.h);
        return rc;
    }
    // The way the logo's hold and the banners spend their time: reading the clock, nothing else.
    static void WaitOnTheClock() {
        for (int i = 0; i < 20; ++i)
            HostMilliseconds();
    }
    static void PressAltEnter() {
        PushKey(SDL_SCANCODE_RETURN, KMOD_LALT, true);
        PushKey(SDL_SCANCODE_RETURN, KMOD_LALT, false);
    }
    // Takes every queued message; returns how many were key-downs of Enter.
    static int DrainEnterKeyDowns() {
        int n = 0;
        while (HostPeekMessage()) {
            HostMessage msg = {HM_NONE, 0, 0};
            if (HostGetMessage(&msg) && msg.nType == HM_KEYDOWN && msg.nKey == 0x0D)
                ++n;
        }
        return n;
    }

    static inline HWND s_hWnd = nullptr;
    static inline SDL_Surface* s_pFrame = nullptr;
    static inline bool s_bAskedWindowBeforeOpening = false;
};

TEST_F(WindowModes, AltEnterSwitchesDuringAWaitAndBack) {
    // --window: the largest whole multiple of 640 x 480 on the 1024 x 768 desktop is 1x,
    // centred, not full screen. (The dummy driver keeps no resizable flag; the end-to-end
    // run looks at a real window.)
    EXPECT_TRUE(s_bAskedWindowBeforeOpening);
    ASSERT_FALSE(HostSdlIsFullScreen());
    EXPECT_FALSE(WindowIsFullScreen());
    const SDL_Rect rcStart = WindowRect();
    EXPECT_EQ(rcStart.w, 640);
    EXPECT_EQ(rcStart.h, 480);
    EXPECT_EQ(rcStart.x, (kDesktopWidth - 640) / 2);
    EXPECT_EQ(rcStart.y, (kDesktopHeight - 480) / 2);
    DrainEnterKeyDowns();

    // Alt+Enter while the game only reads the clock: full screen over the whole desktop.
    PressAltEnter();
    WaitOnTheClock();
    EXPECT_TRUE(HostSdlIsFullScreen());
    EXPECT_TRUE(WindowIsFullScreen());
    // The chord stays queued for the main loop, but as no Enter key-down.
    EXPECT_EQ(DrainEnterKeyDowns(), 0);

    // Back into the window it came from. Held down, the chord repeats without switching.
    PushKey(SDL_SCANCODE_RETURN, KMOD_LALT, true);
    PushKey(SDL_SCANCODE_RETURN, KMOD_LALT, true, true);
    PushKey(SDL_SCANCODE_RETURN, KMOD_LALT, true, true);
    PushKey(SDL_SCANCODE_RETURN, KMOD_LALT, false);
    WaitOnTheClock();
    EXPECT_FALSE(HostSdlIsFullScreen());
    EXPECT_FALSE(WindowIsFullScreen());
    const SDL_Rect rcBack = WindowRect();
    EXPECT_EQ(rcBack.w, 640);
    EXPECT_EQ(rcBack.h, 480);

    // A window the player resized comes back at that size after a round trip.
    SDL_SetWindowSize(Window(), 800, 600);
    PressAltEnter();
    HostPresent(s_pFrame);  // a running game notices it in its presents
    EXPECT_TRUE(HostSdlIsFullScreen());
    PressAltEnter();
    unsigned char abKeys[256] = {};
    HostReadKeyboard(abKeys);  // ... and in its key reads
    EXPECT_FALSE(HostSdlIsFullScreen());
    EXPECT_EQ(WindowRect().w, 800);
    EXPECT_EQ(WindowRect().h, 600);

    // Two presses before the host looks come back to where they started.
    PressAltEnter();
    PressAltEnter();
    WaitOnTheClock();
    EXPECT_FALSE(HostSdlIsFullScreen());

    // Asked for on the open display (as a setting would), the mode changes at once.
    HostSdlSetWindowMode(true);
    EXPECT_TRUE(HostSdlIsFullScreen());
    EXPECT_TRUE(WindowIsFullScreen());
    HostSdlSetWindowMode(false);
    EXPECT_FALSE(WindowIsFullScreen());
    DrainEnterKeyDowns();
}

TEST_F(WindowModes, EnterOfTheChordReadsAsUpUntilReleased) {
    unsigned char abKeys[256] = {};
    abKeys[0x1C] = 0x80;  // Enter
    abKeys[0x9C] = 0x80;  // the keypad's Enter
    abKeys[0x39] = 0x80;  // space
    HostSdlMaskChordKeys(abKeys);
    EXPECT_EQ(abKeys[0x1C], 0x80) << "a plain Enter is an Enter";

    PushKey(SDL_SCANCODE_RETURN, KMOD_LALT, true);
    HostSdlMaskChordKeys(abKeys);
    EXPECT_EQ(abKeys[0x1C], 0);
    EXPECT_EQ(abKeys[0x9C], 0);
    EXPECT_EQ(abKeys[0x39], 0x80);

    // Alt let go first: the Enter still belongs to the chord.
    PushKey(SDL_SCANCODE_LALT, KMOD_NONE, false);
    abKeys[0x1C] = 0x80;
    HostSdlMaskChordKeys(abKeys);
    EXPECT_EQ(abKeys[0x1C], 0);

    PushKey(SDL_SCANCODE_RETURN, KMOD_NONE, false);
    abKeys[0x1C] = 0x80;
    HostSdlMaskChordKeys(abKeys);
    EXPECT_EQ(abKeys[0x1C], 0x80);
    // Put the window mode back where the chord left it.
    WaitOnTheClock();
    HostSdlSetWindowMode(false);
    DrainEnterKeyDowns();
}

// The cursor comes in back-buffer pixels in either mode; full screen it lies outside the picture
// in the letterbox, in a window the letterbox scrolls nothing.
TEST_F(WindowModes, CursorInBackBufferPixelsInBothModes) {
    struct Case {
        int nWindowX, nWindowY;
        int nX, nY;
    };
    auto Check = [](const Case* pCases, size_t nCases, const char* szMode) {
        for (size_t i = 0; i < nCases; ++i) {
            const Case& c = pCases[i];
            SDL_WarpMouseInWindow(HostSdlWindow(), c.nWindowX, c.nWindowY);
            int x = -999;
            int y = -999;
            HostCursorPos(&x, &y);
            EXPECT_EQ(x, c.nX) << szMode << " at " << c.nWindowX << "," << c.nWindowY;
            EXPECT_EQ(y, c.nY) << szMode << " at " << c.nWindowX << "," << c.nWindowY;
        }
    };

    // A window the player made 1000 x 600: the picture at 1.25x, 800 x 600, bars of 100 at
    // the sides.
    // At the desktop's corner: the dummy driver knows the cursor only within the window and
    // reports that as its place on the desktop.
    HostSdlSetWindowMode(false);
    SDL_SetWindowSize(HostSdlWindow(), 1000, 600);
    SDL_SetWindowPosition(HostSdlWindow(), 0, 0);
    WaitOnTheClock();
    // In a window the pointer counts only while the mouse is over the picture (its focus the
    // window): the dummy driver gives the window no mouse focus, so wherever the pointer is
    // warped the game is given the picture's middle, and nothing scrolls. Over the picture in
    // a real window: tests/e2e/pointer.sh.
    const Case windowed[] = {
        {100, 0, 320, 240},
        {500, 300, 320, 240},
        {50, 300, 320, 240},
        {999, 599, 320, 240},
    };
    Check(windowed, sizeof windowed / sizeof windowed[0], "window");

    // Full screen on the 1024 x 768 desktop: 1.6x, filling it.
    HostSdlSetWindowMode(true);
    WaitOnTheClock();
    const Case full[] = {{0, 0, 0, 0}, {512, 384, 320, 240}, {1023, 767, 639, 479}};
    Check(full, sizeof full / sizeof full[0], "full screen");
    HostSdlSetWindowMode(false);
    DrainEnterKeyDowns();
}

TEST_F(WindowModes, F12SavesTheShownPictureOrSaysWhyNot) {
    ScratchFolder scratch;
    const std::string pictures = scratch / "Pictures";
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);

    SDL_Surface* pShown = MakePattern(2);
    HostPresent(pShown);
    // The back buffer moves on after the present: the shot is of what was shown.
    SDL_Surface* pNext = MakePattern(3);
    SDL_BlitSurface(pNext, nullptr, pShown, nullptr);

    ::testing::internal::CaptureStderr();
    PushKey(SDL_SCANCODE_F12, KMOD_NONE, true);
    PushKey(SDL_SCANCODE_F12, KMOD_NONE, false);
    WaitOnTheClock();
    const std::string said = ::testing::internal::GetCapturedStderr();

    const std::vector<std::string> names = FolderNames(pictures);
    ASSERT_EQ(names.size(), 1u) << said;
    EXPECT_EQ(said, "corvale: screenshot saved to " + pictures + "/" + names[0] + "\n");
    SDL_Surface* pExpected = MakePattern(2);
    EXPECT_TRUE(PngShows(pictures + "/" + names[0], pExpected));
    SDL_FreeSurface(pExpected);

    // A folder that cannot be made (a file stands in its way): one clear line, no file, and
    // the host goes on presenting.
    const std::string blocked = scratch / "file";
    ASSERT_EQ(system(("touch '" + blocked + "'").c_str()), 0);
    setenv("XDG_PICTURES_DIR", (blocked + "/Pictures").c_str(), 1);
    ::testing::internal::CaptureStderr();
    PushKey(SDL_SCANCODE_F12, KMOD_NONE, true);
    PushKey(SDL_SCANCODE_F12, KMOD_NONE, false);
    WaitOnTheClock();
    const std::string complaint = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(complaint,
              "corvale: cannot save a screenshot in " + blocked + "/Pictures: Not a directory\n");
    HostPresent(pNext);
    EXPECT_EQ(FolderNames(scratch.path()).size(), 2u);  // "Pictures" and "file", nothing else

    unsetenv("XDG_PICTURES_DIR");
    SDL_FreeSurface(pShown);
    SDL_FreeSurface(pNext);
    DrainEnterKeyDowns();
}

}  // namespace
