// The SDL host's screen: the window, its renderer and streaming texture, and the last frame
// shown, which is shown again whenever the window needs its picture back.
#include "host/sdl/screen.h"

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/host.h"
#include "host/pace/shown_frame.h"
#include "host/sdl/picture_scale.h"
#include "host/sdl/renderer_choice.h"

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
// The streaming texture holds none of the last frame (new, or made anew): the next upload is
// the whole frame, not only the rows that changed.
bool g_bTextureBlank = true;
// The window shows the last frame as ShowLastShown drew it, and nothing else drawn since: only
// rows that change need drawing again (where the renderer keeps its pixels).
bool g_bOutputCurrent = false;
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
    g_bTextureBlank = true;
    // The texture of the scale's sharp multiple went with the device too.
    HostSdlForgetScaleTexture();
}

// Rows of the last frame into the streaming texture, converted by SDL into the texture's format
// when it is not the frame's: the same conversion its software renderer makes at a present.
bool UploadRows(const SDL_Rect& rows, const void* pFirst) {
    Uint32 nFormat = SDL_PIXELFORMAT_RGB565;
    if (SDL_QueryTexture(g_pTexture, &nFormat, nullptr, nullptr, nullptr) != 0)
        return false;
    if (nFormat == SDL_PIXELFORMAT_RGB565)
        return SDL_UpdateTexture(g_pTexture, &rows, pFirst, g_LastShown.Pitch()) == 0;
    void* pPixels = nullptr;
    int nPitch = 0;
    if (SDL_LockTexture(g_pTexture, &rows, &pPixels, &nPitch) != 0)
        return false;
    const bool bDone = SDL_ConvertPixels(rows.w, rows.h, SDL_PIXELFORMAT_RGB565, pFirst,
                                         g_LastShown.Pitch(), nFormat, pPixels, nPitch) == 0;
    SDL_UnlockTexture(g_pTexture);
    return bDone;
}

// Uploads the rows of the last frame that changed (all of them when the texture holds none of
// it) into the streaming texture and shows it, scaled as the host's scale says: the whole
// picture when bWhole (the window needs its picture again, or something else was drawn over
// it), else only what changed where the renderer keeps the rest.
void ShowLastShown(RowBand changed, bool bWhole) {
    g_bPictureWanted = false;
    if (g_bTextureLost.exchange(false))
        RemakeTexture();
    if (g_pTexture == nullptr || g_LastShown.Empty())
        return;
    // Only rows that change are drawn over a window that holds the rest, unchanged.
    bWhole = bWhole || g_bTextureBlank || !g_bOutputCurrent;
    if (g_bTextureBlank) {
        changed.nFirst = 0;
        changed.nEnd = g_LastShown.Height();
    }
    if (changed.nFirst < 0)
        changed.nFirst = 0;
    if (changed.nEnd > g_LastShown.Height())
        changed.nEnd = g_LastShown.Height();
    SDL_Rect rows = {0, 0, g_LastShown.Width(), 0};
    if (!changed.Empty()) {
        rows = {0, changed.nFirst, g_LastShown.Width(), changed.nEnd - changed.nFirst};
        const uint8_t* pFirst = static_cast<const uint8_t*>(g_LastShown.Pixels()) +
                                static_cast<size_t>(changed.nFirst) * g_LastShown.Pitch();
        if (UploadRows(rows, pFirst))
            g_bTextureBlank = false;
    }
    HostSdlDrawPicture(g_pRenderer, g_pTexture, g_LastShown.Width(), g_LastShown.Height(),
                       bWhole ? nullptr : &rows);
    SDL_RenderPresent(g_pRenderer);
    g_bOutputCurrent = !g_bTextureBlank;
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
    if (g_pRenderer == nullptr)
        g_pRenderer = HostSdlChooseRenderer(g_pWindow);
    if (g_pRenderer == nullptr) {
        std::fprintf(stderr, "SDL renderer: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

bool HostSdlMakePicture(int nWidth, int nHeight) {
    // The picture keeps its aspect, in black, scaled evenly (see picture_scale.h).
    HostSdlPrepareScale(g_pRenderer, nWidth, nHeight);
    if (g_pTexture != nullptr)
        SDL_DestroyTexture(g_pTexture);
    g_pTexture = SDL_CreateTexture(g_pRenderer, HostSdlPictureFormat(g_pRenderer, g_pWindow),
                                   SDL_TEXTUREACCESS_STREAMING, nWidth, nHeight);
    g_bTextureBlank = true;
    if (g_pTexture == nullptr) {
        std::fprintf(stderr, "SDL texture: %s\n", SDL_GetError());
        return false;
    }
    // The frame is opaque: a window format with an alpha channel blends nothing.
    SDL_SetTextureBlendMode(g_pTexture, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(g_pRenderer, 0, 0, 0, 255);
    SDL_RenderClear(g_pRenderer);
    SDL_RenderPresent(g_pRenderer);
    g_bOutputCurrent = false;
    return true;
}

void HostSdlCloseScreen() {
    if (g_pTexture != nullptr) {
        SDL_DestroyTexture(g_pTexture);
        g_pTexture = nullptr;
    }
    HostSdlForgetScaleTexture();
    g_bOutputCurrent = false;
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

namespace {

// The back buffer's content version, as HostPresent's contract gives it; none: all 0.
HostContentVersion ContentVersion(const SDL_Surface* pBackBuffer) {
    return pBackBuffer->userdata != nullptr
               ? *static_cast<const HostContentVersion*>(pBackBuffer->userdata)
               : HostContentVersion{};
}

}  // namespace

bool HostSdlShowFrame(SDL_Surface* pBackBuffer) {
    if (!HostSdlCanShow() || pBackBuffer == nullptr)
        return true;
    if (SDL_MUSTLOCK(pBackBuffer) && SDL_LockSurface(pBackBuffer) != 0)
        return false;
    RowBand changed;
    if (g_bSkipUnchanged) {
        // Only the rows that differ from the frame on screen are kept and uploaded; a frame of
        // the version on screen is not even compared, and of a frame drawn in part over the
        // one on screen only the rows it drew in are.
        const HostContentVersion version = ContentVersion(pBackBuffer);
        const bool bRowsKnown = version.nChangedTo != 0 && version.nChangedTo == version.nVersion;
        changed = g_LastShown.Update(pBackBuffer->pixels, pBackBuffer->pitch, pBackBuffer->w,
                                     pBackBuffer->h, pBackBuffer->format->BytesPerPixel,
                                     version.nVersion, bRowsKnown ? version.nChangedFrom : 0,
                                     RowBand{version.nFirstRow, version.nEndRow});
    } else {
        g_LastShown.Keep(pBackBuffer->pixels, pBackBuffer->pitch, pBackBuffer->w, pBackBuffer->h,
                         pBackBuffer->format->BytesPerPixel);
        changed.nEnd = g_LastShown.Height();
    }
    if (SDL_MUSTLOCK(pBackBuffer))
        SDL_UnlockSurface(pBackBuffer);
    // The same picture as the one on screen costs neither an upload nor a present.
    if (!changed.Empty() || g_bPictureWanted)
        ShowLastShown(changed, g_bPictureWanted);
    return true;
}

bool HostSdlTakeDisplayChange() {
    return g_bDisplayMayHaveChanged.exchange(false);
}

void HostSdlShowLastFrame() {
    if (!HostSdlCanShow() || g_LastShown.Empty())
        return;
    ShowLastShown(RowBand{}, true);
}

void HostSdlShowWantedPicture() {
    if (g_bPictureWanted)
        HostSdlShowLastFrame();
}

void HostSdlPictureDrawnOver() {
    g_bOutputCurrent = false;
}

void HostSdlSetSkipUnchanged(bool bSkip) {
    g_bSkipUnchanged = bSkip;
}

const ShownFrame& HostSdlLastShownFrame() {
    return g_LastShown;
}
