// The SDL host: the window, its messages, the display, the clock and message boxes. The
// keyboard, the mouse and the sound voices are in host/sdl/input.cpp and host/sdl/audio.cpp.
#include "host/sdl/host_sdl.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "host/host.h"
#include "host/pace/shown_frame.h"
#include "host/replay/host_replay.h"
#include "host/sdl/gamepad.h"
#include "host/sdl/replay.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/window.h"

namespace {

constexpr char kIconFile[] = "corvale-icon.bmp";

SDL_Window* g_pWindow = nullptr;
SDL_Renderer* g_pRenderer = nullptr;
SDL_Texture* g_pTexture = nullptr;
bool g_bVideoStarted = false;

// The quit message travels in SDL's own queue, behind everything queued before it.
Uint32 g_nQuitEvent = static_cast<Uint32>(-1);
bool g_bQuitPending = false;  // a quit that could not be queued
int g_nQuitCode = 0;

// The last frame shown, for showing it again when the window needs its picture back.
ShownFrame g_LastShown;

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

SDL_Window* HostSdlWindow() {
    return g_pWindow;
}
SDL_Renderer* HostSdlRenderer() {
    return g_pRenderer;
}

// ---- Window and display ---------------------------------------------------------------------

static HWND LiveCreateWindow(const char* szTitle) {
    if (g_pWindow != nullptr)
        return reinterpret_cast<HWND>(g_pWindow);
    // Signals and a lost display end the program from here on, whatever it is doing.
    HostSdlStartLifecycle();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return nullptr;
    }
    g_bVideoStarted = true;
    g_nQuitEvent = SDL_RegisterEvents(1);

    SDL_DisplayMode desktop = {};
    int nWidth = 640;
    int nHeight = 480;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        nWidth = desktop.w;
        nHeight = desktop.h;
    }
    g_pWindow = SDL_CreateWindow(szTitle, 0, 0, nWidth, nHeight, SDL_WINDOW_BORDERLESS);
    if (g_pWindow == nullptr) {
        std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_bVideoStarted = false;
        return nullptr;
    }
    HostSdlWatchDisplay(g_pWindow);
    if (SDL_Surface* pIcon = SDL_LoadBMP(kIconFile)) {
        SDL_SetWindowIcon(g_pWindow, pIcon);
        SDL_FreeSurface(pIcon);
    }
    // Keys arrive as key events; the game has no use for composed text.
    SDL_StopTextInput();
    SDL_ShowCursor(SDL_DISABLE);
    HostSdlWatchRequests();
    HostSdlOpenGamepads();
    return reinterpret_cast<HWND>(g_pWindow);
}

static BOOL LiveOpenDisplay(int nWidth, int nHeight, BOOL bFullScreen) {
    if (g_pWindow == nullptr || nWidth <= 0 || nHeight <= 0)
        return FALSE;
    // Crisp pixels when the picture is scaled up.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (g_pRenderer == nullptr) {
        g_pRenderer =
            SDL_CreateRenderer(g_pWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    if (g_pRenderer == nullptr) {
        g_pRenderer = SDL_CreateRenderer(g_pWindow, -1, SDL_RENDERER_SOFTWARE);
    }
    if (g_pRenderer == nullptr) {
        std::fprintf(stderr, "SDL renderer: %s\n", SDL_GetError());
        return FALSE;
    }
    // After the renderer, which may make the window anew, losing its place.
    if (!HostSdlApplyWindowMode(nWidth, nHeight, bFullScreen != FALSE))
        return FALSE;
    // The picture keeps its aspect, letterboxed in black.
    SDL_RenderSetLogicalSize(g_pRenderer, nWidth, nHeight);
    if (g_pTexture != nullptr)
        SDL_DestroyTexture(g_pTexture);
    g_pTexture = SDL_CreateTexture(g_pRenderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                   nWidth, nHeight);
    if (g_pTexture == nullptr) {
        std::fprintf(stderr, "SDL texture: %s\n", SDL_GetError());
        return FALSE;
    }
    SDL_SetRenderDrawColor(g_pRenderer, 0, 0, 0, 255);
    SDL_RenderClear(g_pRenderer);
    SDL_RenderPresent(g_pRenderer);
    return TRUE;
}

namespace {

// A frame the same as the last one shown is not shown again (see HostSdlSetSkipUnchanged).
bool g_bSkipUnchanged = true;
bool g_bWatching = false;
// The window needs its picture again (uncovered, resized, its render target lost): the next
// chance to show a frame shows one, changed or not. Set by the event watch below.
std::atomic<bool> g_bPictureWanted{false};
// The renderer lost its textures; the streaming texture is made anew before the next upload.
std::atomic<bool> g_bTextureLost{false};
// The window may be on another display now (or has just opened): vsync is fitted to it.
std::atomic<bool> g_bDisplayMayHaveChanged{true};
// How often a loop on the clock alone (the logo's hold) has the window's events looked at.
constexpr int64_t kLookEveryMs = 16;

// Events after which the window needs its picture again.
bool WantsPictureAgain(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    return true;
                default:
                    return false;
            }
        case SDL_DISPLAYEVENT:
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            return true;
        default:
            return false;
    }
}

// Sees every event as it is queued, whoever pumps it: the waits of the game take no messages,
// yet the window gets its picture back.
int SDLCALL WatchForLostPicture(void*, SDL_Event* pEv) {
    if (pEv->type == SDL_RENDER_DEVICE_RESET)
        g_bTextureLost = true;
    if (pEv->type == SDL_DISPLAYEVENT ||
        (pEv->type == SDL_WINDOWEVENT && pEv->window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)) {
        g_bDisplayMayHaveChanged = true;
    }
    if (WantsPictureAgain(*pEv))
        g_bPictureWanted = true;
    return 0;
}

// After a device reset the old texture is gone: a new one of the same kind.
void RemakeTexture() {
    Uint32 nFormat = SDL_PIXELFORMAT_RGB565;
    int nAccess = SDL_TEXTUREACCESS_STREAMING;
    int nWidth = g_LastShown.Width();
    int nHeight = g_LastShown.Height();
    SDL_QueryTexture(g_pTexture, &nFormat, &nAccess, &nWidth, &nHeight);
    SDL_DestroyTexture(g_pTexture);
    g_pTexture = SDL_CreateTexture(g_pRenderer, nFormat, nAccess, nWidth, nHeight);
}

// Uploads the last frame into the streaming texture and shows it, letterboxed.
void ShowLastShown() {
    g_bPictureWanted = false;
    if (g_bTextureLost.exchange(false))
        RemakeTexture();
    if (g_pTexture == nullptr || g_LastShown.Empty())
        return;
    SDL_UpdateTexture(g_pTexture, nullptr, g_LastShown.Pixels(), g_LastShown.Pitch());
    SDL_RenderClear(g_pRenderer);
    SDL_RenderCopy(g_pRenderer, g_pTexture, nullptr, nullptr);
    SDL_RenderPresent(g_pRenderer);
}

// The logo's hold reads the clock and nothing else: every few milliseconds the host pumps the
// window's events itself, so that an uncovered window gets its picture even then.
void LookAfterWindow(int64_t nMs) {
    static int64_t s_nLastLookMs = 0;
    if (!g_bVideoStarted || !g_bWatching || nMs - s_nLastLookMs < kLookEveryMs)
        return;
    s_nLastLookMs = nMs;
    SDL_PumpEvents();
    HostSdlShowWantedPicture();
}

}  // namespace

static void LivePresent(SDL_Surface* pBackBuffer) {
    HostSdlNoticeEnding();
    if (g_pRenderer == nullptr || g_pTexture == nullptr || pBackBuffer == nullptr)
        return;
    if (!g_bWatching) {
        SDL_AddEventWatch(WatchForLostPicture, nullptr);
        g_bWatching = true;
    }
    if (g_bDisplayMayHaveChanged.exchange(false))
        HostSdlFitVsyncToDisplay();
    // Every frame waits for its moment on the grid, shown or not: the game keeps its pace.
    HostSdlPaceFrame();
    if (SDL_MUSTLOCK(pBackBuffer) && SDL_LockSurface(pBackBuffer) != 0)
        return;
    const bool bChanged =
        !g_bSkipUnchanged ||
        g_LastShown.Differs(pBackBuffer->pixels, pBackBuffer->pitch, pBackBuffer->w, pBackBuffer->h,
                            pBackBuffer->format->BytesPerPixel);
    if (bChanged) {
        g_LastShown.Keep(pBackBuffer->pixels, pBackBuffer->pitch, pBackBuffer->w, pBackBuffer->h,
                         pBackBuffer->format->BytesPerPixel);
    }
    if (SDL_MUSTLOCK(pBackBuffer))
        SDL_UnlockSurface(pBackBuffer);
    // The same picture as the one on screen costs neither an upload nor a present.
    if (bChanged || g_bPictureWanted)
        ShowLastShown();
    HostSdlNoticeRequests();
}

void HostSdlShowLastFrame() {
    if (g_pRenderer == nullptr || g_pTexture == nullptr || g_LastShown.Empty())
        return;
    ShowLastShown();
}

void HostSdlShowWantedPicture() {
    if (g_bPictureWanted)
        HostSdlShowLastFrame();
}

void HostSdlSetSkipUnchanged(bool bSkip) {
    g_bSkipUnchanged = bSkip;
}

const ShownFrame& HostSdlLastShownFrame() {
    return g_LastShown;
}

void HostCloseDisplay() {
    // A dead connection is left alone: SDL would wait on it for ever.
    HostSdlEndIfDisplayLost();
    HostSdlForgetDisplay();
    if (g_pTexture != nullptr) {
        SDL_DestroyTexture(g_pTexture);
        g_pTexture = nullptr;
    }
    if (g_pRenderer != nullptr) {
        SDL_DestroyRenderer(g_pRenderer);
        g_pRenderer = nullptr;
    }
    if (g_pWindow != nullptr) {
        SDL_DestroyWindow(g_pWindow);
        g_pWindow = nullptr;
    }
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
    if (g_pWindow != nullptr) {
        SDL_GetWindowPosition(g_pWindow, &x, &y);
        SDL_GetWindowSize(g_pWindow, &w, &h);
    }
    *prc = RECT{x, y, x + w, y + h};
}

static void LiveScreenSize(int* pnWidth, int* pnHeight) {
    SDL_DisplayMode desktop = {};
    const int nDisplay = g_pWindow != nullptr ? SDL_GetWindowDisplayIndex(g_pWindow) : 0;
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
    SDL_PumpEvents();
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
    SDL_Window* pOwner = hOwner != nullptr ? g_pWindow : nullptr;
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
