// The game's window on a desktop.
#include "host/sdl/window_place.h"

#include <SDL.h>

#include "host/sdl/window_scale.h"

namespace {

// The smallest window the picture is shown in: one window pixel per picture pixel.
constexpr int kMinimumScale = 1;

// The desktop's usable area (without panels) of the display the window is on.
SDL_Rect UsableArea(SDL_Window* pWindow) {
    const int nDisplay = SDL_GetWindowDisplayIndex(pWindow);
    SDL_Rect rc = {0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(nDisplay < 0 ? 0 : nDisplay, &rc) != 0)
        SDL_GetDisplayBounds(nDisplay < 0 ? 0 : nDisplay, &rc);
    return rc;
}

}  // namespace

// The window of the size rule, centred in the usable area; or where the player had it.
void HostSdlPlaceWindow(SDL_Window* pWindow, int nPictureWidth, int nPictureHeight,
                        const SDL_Rect* pWhereItWas) {
    SDL_SetWindowFullscreen(pWindow, 0);
    SDL_SetWindowBordered(pWindow, SDL_TRUE);
    SDL_SetWindowResizable(pWindow, SDL_TRUE);
    SDL_SetWindowMinimumSize(pWindow, nPictureWidth * kMinimumScale,
                             nPictureHeight * kMinimumScale);
    if (pWhereItWas != nullptr) {
        SDL_SetWindowSize(pWindow, pWhereItWas->w, pWhereItWas->h);
        SDL_SetWindowPosition(pWindow, pWhereItWas->x, pWhereItWas->y);
        return;
    }
    const SDL_Rect rcArea = UsableArea(pWindow);
    // The frame a window manager draws around the window takes room too, where it says so.
    int nTop = 0;
    int nLeft = 0;
    int nBottom = 0;
    int nRight = 0;
    if (SDL_GetWindowBordersSize(pWindow, &nTop, &nLeft, &nBottom, &nRight) != 0) {
        nTop = nLeft = nBottom = nRight = 0;
    }
    const int nScale = HostSdlWindowScale(rcArea.w - nLeft - nRight, rcArea.h - nTop - nBottom,
                                          nPictureWidth, nPictureHeight);
    const int nWidth = nPictureWidth * nScale;
    const int nHeight = nPictureHeight * nScale;
    SDL_SetWindowSize(pWindow, nWidth, nHeight);
    int x = rcArea.x + (rcArea.w - nWidth) / 2;
    int y = rcArea.y + (rcArea.h - nHeight) / 2;
    // A window larger than the area (the 1x floor) keeps its top-left corner on it.
    if (x < rcArea.x)
        x = rcArea.x;
    if (y < rcArea.y)
        y = rcArea.y;
    SDL_SetWindowPosition(pWindow, x, y);
}

bool HostSdlPlaceFullScreen(SDL_Window* pWindow) {
    return SDL_SetWindowFullscreen(pWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

bool HostSdlPlacedFullScreen(SDL_Window* pWindow) {
    return (SDL_GetWindowFlags(pWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}
