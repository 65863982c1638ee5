// The SDL host's side of the seam (host/host.h): the window, its messages, the display, the
// clock and message boxes. The top of the SDL host: it uses the other parts, none of them calls
// it. The keyboard, the mouse and the sound voices are in host/sdl/input.cpp and
// host/sdl/audio.cpp; the window, its renderer and the frame on screen in host/sdl/screen.cpp.
#include <SDL.h>

#include <cstdio>
#include <ctime>

#include "host/host.h"
#include "host/replay/host_replay.h"
#include "host/sdl/gamepad.h"
#include "host/sdl/lifecycle.h"
#include "host/sdl/pace.h"
#include "host/sdl/replay.h"
#include "host/sdl/screen.h"
#include "host/sdl/window.h"

namespace {

bool g_bVideoStarted = false;

// The quit message travels in SDL's own queue, behind everything queued before it.
Uint32 g_nQuitEvent = static_cast<Uint32>(-1);
bool g_bQuitPending = false;  // a quit that could not be queued
int g_nQuitCode = 0;

// How often a loop on the clock alone (the logo's hold) has the window's events looked at.
constexpr int64_t kLookEveryMs = 16;

int VirtualKey(const SDL_Keysym& key) {
    const SDL_Keycode code = key.sym;
    if (key.scancode == SDL_SCANCODE_ESCAPE)
        return VK_ESCAPE;
    if (code >= SDLK_a && code <= SDLK_z)
        return 'A' + (code - SDLK_a);
    if (code >= SDLK_0 && code <= SDLK_9)
        return '0' + (code - SDLK_0);
    switch (code) {
        case SDLK_SPACE:
            return 0x20;
        case SDLK_RETURN:
            return 0x0D;
        case SDLK_LEFT:
            return 0x25;
        case SDLK_UP:
            return 0x26;
        case SDLK_RIGHT:
            return 0x27;
        case SDLK_DOWN:
            return 0x28;
        default:
            return 0;
    }
}

HostMessage Translate(const SDL_Event& ev) {
    HostMessage msg = {HM_OTHER, 0, 0};
    switch (ev.type) {
        case SDL_KEYDOWN:
            if (HostSdlIsToggleChord(ev.key))
                break;
            msg.nType = HM_KEYDOWN;
            msg.nKey = VirtualKey(ev.key.keysym);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERAXISMOTION:
            if (HostSdlGamepadMessage(ev, &msg.nKey))
                msg.nType = HM_KEYDOWN;
            break;
        case SDL_QUIT:
            msg.nType = HM_DESTROY;
            break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    msg.nType = HM_DESTROY;
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    msg.nType = HM_MOVE;
                    break;
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    msg.nType = HM_SIZE;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return msg;
}

}  // namespace

// ---- Window and display ---------------------------------------------------------------------

static HWND LiveCreateWindow(const char* szTitle) {
    if (HostSdlWindow() != nullptr)
        return reinterpret_cast<HWND>(HostSdlWindow());
    // Signals and a lost display end the program from here on, whatever it is doing.
    HostSdlStartLifecycle();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return nullptr;
    }
    g_bVideoStarted = true;
    g_nQuitEvent = SDL_RegisterEvents(1);

    SDL_Window* pWindow = HostSdlMakeWindow(szTitle);
    if (pWindow == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_bVideoStarted = false;
        return nullptr;
    }
    HostSdlWatchDisplay(pWindow);
    // Keys arrive as key events; the game has no use for composed text.
    SDL_StopTextInput();
    SDL_ShowCursor(SDL_DISABLE);
    HostSdlWatchRequests();
    HostSdlOpenGamepads();
    return reinterpret_cast<HWND>(pWindow);
}

static BOOL LiveOpenDisplay(int nWidth, int nHeight, BOOL bFullScreen) {
    if (HostSdlWindow() == nullptr || nWidth <= 0 || nHeight <= 0)
        return FALSE;
    if (!HostSdlMakeRenderer())
        return FALSE;
    // After the renderer, which may make the window anew, losing its place.
    if (!HostSdlApplyWindowMode(nWidth, nHeight, bFullScreen != FALSE))
        return FALSE;
    return HostSdlMakePicture(nWidth, nHeight) ? TRUE : FALSE;
}

namespace {

// The logo's hold reads the clock and nothing else: every few milliseconds the host pumps the
// window's events itself, so that an uncovered window gets its picture even then.
void LookAfterWindow(int64_t nMs) {
    static int64_t s_nLastLookMs = 0;
    if (!g_bVideoStarted || !HostSdlWatchingPicture() || nMs - s_nLastLookMs < kLookEveryMs)
        return;
    s_nLastLookMs = nMs;
    SDL_PumpEvents();
    HostSdlShowWantedPicture();
}

}  // namespace

static void LivePresent(SDL_Surface* pBackBuffer) {
    HostSdlNoticeEnding();
    if (!HostSdlCanShow() || pBackBuffer == nullptr)
        return;
    HostSdlWatchPicture();
    if (HostSdlTakeDisplayChange())
        HostSdlFitVsyncToDisplay();
    // Every frame waits for its moment on the grid, shown or not: the game keeps its pace.
    HostSdlPaceFrame();
    if (!HostSdlShowFrame(pBackBuffer))
        return;
    HostSdlNoticeRequests();
}

void HostCloseDisplay() {
    // A dead connection is left alone: SDL would wait on it for ever.
    HostSdlEndIfDisplayLost();
    HostSdlForgetDisplay();
    HostSdlCloseScreen();
    HostSdlCloseGamepads();
    if (g_bVideoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_bVideoStarted = false;
    }
    HostSdlDisplayClosed();
}

static void LiveClientRect(RECT* prc) {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    if (SDL_Window* pWindow = HostSdlWindow()) {
        SDL_GetWindowPosition(pWindow, &x, &y);
        SDL_GetWindowSize(pWindow, &w, &h);
    }
    *prc = RECT{x, y, x + w, y + h};
}

static void LiveScreenSize(int* pnWidth, int* pnHeight) {
    SDL_DisplayMode desktop = {};
    SDL_Window* pWindow = HostSdlWindow();
    const int nDisplay = pWindow != nullptr ? SDL_GetWindowDisplayIndex(pWindow) : 0;
    if (SDL_GetDesktopDisplayMode(nDisplay < 0 ? 0 : nDisplay, &desktop) == 0) {
        *pnWidth = desktop.w;
        *pnHeight = desktop.h;
    } else {
        *pnWidth = 0;
        *pnHeight = 0;
    }
}

// ---- Window messages ------------------------------------------------------------------------

static BOOL LivePeekMessage() {
    HostSdlNoticeEnding();
    if (g_bQuitPending)
        return TRUE;
    if (!g_bVideoStarted)
        return FALSE;
    HostSdlPumpEvents();
    HostSdlNoticeRequests();
    SDL_Event ev;
    return SDL_PeepEvents(&ev, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ? TRUE : FALSE;
}

static BOOL LiveGetMessage(HostMessage* pMsg) {
    SDL_Event ev;
    if (!g_bVideoStarted ||
        SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
        if (g_bQuitPending) {
            g_bQuitPending = false;
            *pMsg = HostMessage{HM_QUIT, 0, g_nQuitCode};
            return FALSE;
        }
        if (!g_bVideoStarted || SDL_WaitEvent(&ev) == 0) {
            *pMsg = HostMessage{HM_NONE, 0, 0};
            return TRUE;
        }
    }
    if (ev.type == g_nQuitEvent) {
        *pMsg = HostMessage{HM_QUIT, 0, static_cast<int>(ev.user.code)};
        return FALSE;
    }
    *pMsg = Translate(ev);
    return TRUE;
}

void HostPostQuit(int nExitCode) {
    if (g_bVideoStarted && g_nQuitEvent != static_cast<Uint32>(-1)) {
        SDL_Event ev = {};
        ev.type = g_nQuitEvent;
        ev.user.code = nExitCode;
        if (SDL_PushEvent(&ev) == 1)
            return;
    }
    g_bQuitPending = true;
    g_nQuitCode = nExitCode;
}

// ---- Time -----------------------------------------------------------------------------------

static DWORD LiveMilliseconds() {
    HostSdlNoticeEnding();
    const int64_t nMs = HostSdlPacedMilliseconds();
    LookAfterWindow(nMs);
    HostSdlNoticeRequests();
    // Kept to 32 bits, the clock wraps after 2^32 ms like the one the game was written for.
    return static_cast<DWORD>(static_cast<uint64_t>(nMs));
}

static int64_t LiveCalendarSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

// ---- Messages for the player and the developer ---------------------------------------------

void HostMessageBox(HWND hOwner, const char* szText, const char* szCaption) {
    const char* szSafeText = szText != nullptr ? szText : "";
    const char* szSafeCaption = szCaption != nullptr ? szCaption : "";
    std::fprintf(stderr, "%s: %s\n", szSafeCaption, szSafeText);
    std::fflush(stderr);
    SDL_Window* pOwner = hOwner != nullptr ? HostSdlWindow() : nullptr;
    // A request to end closes the box; the program then ends here.
    HostSdlBeginMessageBox();
    const int nShown =
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, szSafeCaption, szSafeText, pOwner);
    HostSdlEndMessageBox();
    // Without a way to show it (no X core font, no display) the line above is all there is.
    if (nShown != 0)
        std::fprintf(stderr, "(message box not shown: %s)\n", SDL_GetError());
}

void HostDebugText(const char* szText) {
    if (szText == nullptr)
        return;
    std::fputs(szText, stderr);
    std::fflush(stderr);
}

// ---- The seam: every answer passes the replay, recorded or played back ---------------------

HWND HostCreateWindow(const char* szTitle) {
    return replay::ActedWindow(LiveCreateWindow(szTitle));
}
BOOL HostOpenDisplay(HWND, int nWidth, int nHeight, BOOL bFullScreen) {
    return replay::ActedBool(replay::Q_OPEN_DISPLAY, LiveOpenDisplay(nWidth, nHeight, bFullScreen));
}
void HostPresent(SDL_Surface* pBackBuffer) {
    LivePresent(pBackBuffer);
    replay::Presented();
}
void HostClientRect(HWND, RECT* prc) {
    replay::AskRect(prc, [&] { LiveClientRect(prc); });
}
void HostScreenSize(int* pnWidth, int* pnHeight) {
    replay::AskPair(replay::Q_SCREEN_SIZE, pnWidth, pnHeight,
                    [&] { LiveScreenSize(pnWidth, pnHeight); });
}
BOOL HostPeekMessage() {
    return replay::AskBool(replay::Q_PEEK_MESSAGE, 0, LivePeekMessage);
}
BOOL HostGetMessage(HostMessage* pMsg) {
    return replay::AskMessage(pMsg, [&] { return LiveGetMessage(pMsg); });
}
DWORD HostMilliseconds() {
    const DWORD nMs = replay::AskClock(LiveMilliseconds);
    // Played back in the window, the recorded game keeps its own pace.
    if (replay::Playing())
        HostSdlPaceReplay(nMs);
    return nMs;
}
int64_t HostCalendarSeconds() {
    return replay::AskCalendar(LiveCalendarSeconds);
}
BOOL HostStepSucceeds(int nStep) {
    return replay::AskBool(replay::Q_STEP, nStep, [] { return TRUE; });
}
