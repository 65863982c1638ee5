// The SDL host's window modes and the player's requests made with keys the game does not read.
//
// SDL queues every event for the main loop, and the game's waits take nothing out of that
// queue. An event watch therefore sees each event as it is queued and only raises a flag;
// HostSdlNoticeRequests, called from the host's own calls after they pump events (the clock
// reads of a wait pump a few times a frame), acts on the flags outside SDL's event pump, and the
// events themselves stay queued for the main loop as before.
#include "host/sdl/window.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>

#include "host/sdl/gamepad.h"
#include "host/sdl/screen.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/window_place.h"

namespace {

enum class Mode { kUnasked, kFullScreen, kWindow };

Mode g_Asked = Mode::kUnasked;  // what the player chose (command line, Alt+Enter)
bool g_bOpen = false;           // the display is open: choices act on the window at once
int g_nPictureWidth = 0;
int g_nPictureHeight = 0;

// Where the window was and how big, when the player last left it for full screen.
bool g_bHaveWindowRect = false;
SDL_Rect g_rcWindow = {0, 0, 0, 0};

std::atomic<int> g_nToggles{0};          // Alt+Enter presses not yet acted on
std::atomic<bool> g_bShoot{false};       // F12 pressed
std::atomic<bool> g_bChordEnter{false};  // the Enter of an Alt+Enter is still down
bool g_bWatching = false;
bool g_bNoticing = false;  // acting on requests now: what it calls may call back

bool IsEnter(SDL_Scancode code) {
    return code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
}

int SDLCALL WatchEvent(void*, SDL_Event* pEvent) {
    switch (pEvent->type) {
        case SDL_KEYDOWN:
            if (HostSdlIsToggleChord(pEvent->key)) {
                g_bChordEnter = true;
                if (pEvent->key.repeat == 0)
                    ++g_nToggles;
            } else if (pEvent->key.keysym.scancode == SDL_SCANCODE_F12 && pEvent->key.repeat == 0) {
                g_bShoot = true;
            }
            break;
        case SDL_KEYUP:
            if (IsEnter(pEvent->key.keysym.scancode))
                g_bChordEnter = false;
            break;
        default:
            HostSdlWatchGamepadEvent(*pEvent);
            break;
    }
    return 0;
}

// The window of the size rule, or where the player had it.
void EnterWindow(SDL_Window* pWindow) {
    HostSdlPlaceWindow(pWindow, g_nPictureWidth, g_nPictureHeight,
                       g_bHaveWindowRect ? &g_rcWindow : nullptr);
}

bool EnterFullScreen(SDL_Window* pWindow) {
    return HostSdlPlaceFullScreen(pWindow);
}

void ActOnToggles() {
    int nToggles = g_nToggles.exchange(0);
    // An even number of presses comes back to where it started.
    if (nToggles % 2 == 1)
        HostSdlToggleFullScreen();
}

}  // namespace

void HostSdlSetWindowMode(bool bFullScreen) {
    const Mode wanted = bFullScreen ? Mode::kFullScreen : Mode::kWindow;
    g_Asked = wanted;
    if (g_bOpen && bFullScreen != HostSdlIsFullScreen())
        HostSdlToggleFullScreen();
}

bool HostSdlIsFullScreen() {
    SDL_Window* pWindow = HostSdlWindow();
    if (g_bOpen && pWindow != nullptr) {
        // The window as it is: a window manager may have switched it too. Kept, so that the
        // answer holds after the window has closed.
        const bool bFull = HostSdlPlacedFullScreen(pWindow);
        g_Asked = bFull ? Mode::kFullScreen : Mode::kWindow;
    }
    return g_Asked != Mode::kWindow;
}

bool HostSdlApplyWindowMode(int nWidth, int nHeight, bool bFullScreen) {
    SDL_Window* pWindow = HostSdlWindow();
    if (pWindow == nullptr)
        return false;
    g_nPictureWidth = nWidth;
    g_nPictureHeight = nHeight;
    const bool bWantFull = g_Asked == Mode::kUnasked ? bFullScreen : g_Asked == Mode::kFullScreen;
    if (bWantFull) {
        if (!EnterFullScreen(pWindow))
            return false;
    } else {
        EnterWindow(pWindow);
    }
    g_Asked = bWantFull ? Mode::kFullScreen : Mode::kWindow;
    g_bOpen = true;
    return true;
}

void HostSdlToggleFullScreen() {
    SDL_Window* pWindow = HostSdlWindow();
    if (!g_bOpen || pWindow == nullptr) {
        // Before the display opens this only changes what it will open with.
        g_Asked = HostSdlIsFullScreen() ? Mode::kWindow : Mode::kFullScreen;
        return;
    }
    if (HostSdlIsFullScreen()) {
        EnterWindow(pWindow);
    } else {
        SDL_GetWindowPosition(pWindow, &g_rcWindow.x, &g_rcWindow.y);
        SDL_GetWindowSize(pWindow, &g_rcWindow.w, &g_rcWindow.h);
        g_bHaveWindowRect = true;
        if (!EnterFullScreen(pWindow)) {
            std::fprintf(stderr, "corvale: cannot go full screen: %s\n", SDL_GetError());
            return;
        }
    }
    // A changed window starts out empty, and a wait (the logo's hold, a banner) presents
    // nothing until it ends: the last picture is shown again.
    HostSdlShowLastFrame();
}

void HostSdlWatchRequests() {
    if (g_bWatching)
        return;
    SDL_AddEventWatch(WatchEvent, nullptr);
    g_bWatching = true;
}

void HostSdlNoticeRequests() {
    if (g_bNoticing || !g_bWatching)
        return;
    g_bNoticing = true;
    HostSdlSyncGamepads();
    ActOnToggles();
    if (g_bShoot.exchange(false))
        HostSdlSaveScreenshot();
    g_bNoticing = false;
}

bool HostSdlIsToggleChord(const SDL_KeyboardEvent& key) {
    return IsEnter(key.keysym.scancode) && (key.keysym.mod & KMOD_ALT) != 0;
}

void HostSdlMaskChordKeys(unsigned char abKeys[256]) {
    if (!g_bChordEnter)
        return;
    // DirectInput's codes of the two Enter keys.
    constexpr unsigned char kEnter = 0x1C;
    constexpr unsigned char kPadEnter = 0x9C;
    abKeys[kEnter] = 0;
    abKeys[kPadEnter] = 0;
}
