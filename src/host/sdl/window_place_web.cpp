// The game's window in a page: the canvas, always 640 x 480 pixels (the picture itself), which
// the page lays out and scales with crisp pixels (web/index.html). Full screen is the browser's,
// for the element around the canvas; the browser grants it only in answer to a key or a click,
// which Alt+Enter is.
#include <SDL.h>
#include <emscripten.h>

#include "host/sdl/window_place.h"

namespace {

// clang-format off
EM_JS(void, RequestFullScreen, (), {
    const canvas = Module["canvas"];
    const around = canvas && canvas.parentElement ? canvas.parentElement : canvas;
    if (around && around.requestFullscreen && !document.fullscreenElement)
        around.requestFullscreen().catch(() => {});
});
EM_JS(void, ExitFullScreen, (), {
    if (document.fullscreenElement && document.exitFullscreen)
        document.exitFullscreen().catch(() => {});
});
EM_JS(int, IsFullScreen, (), {
    return document.fullscreenElement ? 1 : 0;
});
// clang-format on

}  // namespace

// The window stays where it was made, at the page's origin: the cursor is read relative to it.
void HostSdlPlaceWindow(SDL_Window* pWindow, int nPictureWidth, int nPictureHeight,
                        const SDL_Rect*) {
    ExitFullScreen();
    SDL_SetWindowSize(pWindow, nPictureWidth, nPictureHeight);
}

bool HostSdlPlaceFullScreen(SDL_Window*) {
    RequestFullScreen();
    return true;
}

bool HostSdlPlacedFullScreen(SDL_Window*) {
    return IsFullScreen() != 0;
}
