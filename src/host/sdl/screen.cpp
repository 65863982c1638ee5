// The SDL host's screen: the window, its renderer and streaming texture, and the last frame
// shown, which is shown again whenever the window needs its picture back.
#include "host/sdl/screen.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>

#include "host/pace/shown_frame.h"

namespace {

constexpr char kIconFile[] = "corvale-icon.bmp";

SDL_Window* g_pWindow = nullptr;
SDL_Renderer* g_pRenderer = nullptr;
SDL_Texture* g_pTexture = nullptr;

// The last frame shown, for showing it again when the window needs its picture back.
ShownFrame g_LastShown;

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

}  // namespace

// ---- Opening and closing ----------------------------------------------------------------------

SDL_Window* HostSdlMakeWindow(const char* szTitle) {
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
        return nullptr;
    }
    if (SDL_Surface* pIcon = SDL_LoadBMP(kIconFile)) {
        SDL_SetWindowIcon(g_pWindow, pIcon);
        SDL_FreeSurface(pIcon);
    }
    return g_pWindow;
}

bool HostSdlMakeRenderer() {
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
        return false;
    }
    return true;
}

bool HostSdlMakePicture(int nWidth, int nHeight) {
    // The picture keeps its aspect, letterboxed in black.
    SDL_RenderSetLogicalSize(g_pRenderer, nWidth, nHeight);
    if (g_pTexture != nullptr)
        SDL_DestroyTexture(g_pTexture);
    g_pTexture = SDL_CreateTexture(g_pRenderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                   nWidth, nHeight);
    if (g_pTexture == nullptr) {
        std::fprintf(stderr, "SDL texture: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetRenderDrawColor(g_pRenderer, 0, 0, 0, 255);
    SDL_RenderClear(g_pRenderer);
    SDL_RenderPresent(g_pRenderer);
    return true;
}

void HostSdlCloseScreen() {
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
}

// ---- What the other parts use -------------------------------------------------------------------

SDL_Window* HostSdlWindow() {
    return g_pWindow;
}

SDL_Renderer* HostSdlRenderer() {
    return g_pRenderer;
}

bool HostSdlCanShow() {
    return g_pRenderer != nullptr && g_pTexture != nullptr;
}

void HostSdlWatchPicture() {
    if (g_bWatching)
        return;
    SDL_AddEventWatch(WatchForLostPicture, nullptr);
    g_bWatching = true;
}

bool HostSdlWatchingPicture() {
    return g_bWatching;
}

bool HostSdlShowFrame(SDL_Surface* pBackBuffer) {
    if (!HostSdlCanShow() || pBackBuffer == nullptr)
        return true;
    if (SDL_MUSTLOCK(pBackBuffer) && SDL_LockSurface(pBackBuffer) != 0)
        return false;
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
    return true;
}

bool HostSdlTakeDisplayChange() {
    return g_bDisplayMayHaveChanged.exchange(false);
}

void HostSdlShowLastFrame() {
    if (!HostSdlCanShow() || g_LastShown.Empty())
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
