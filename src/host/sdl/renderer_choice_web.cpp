// Which of SDL's renderers draws the page's canvas: always SDL's software renderer, whose
// picture SDL puts on a 2D canvas. Through WebGL every frame shown is also drawn by the
// browser's GPU process, which on a machine without a GPU (SwiftShader) costs some
// milliseconds of a core each; a 2D canvas takes the changed picture as it is. The game's
// picture is 640 x 480 on a canvas of that size (window_place_web.cpp): nothing is scaled
// here, the page scales the canvas.
#include <SDL.h>
#include <emscripten.h>

#include "host/sdl/renderer_choice.h"

namespace {

// clang-format off
// The canvas's 2D context, made before SDL asks for it (SDL then gets this one): opaque, as the
// game's picture is, so the browser blends nothing under it; and desynchronized, so that a
// picture put on it reaches the screen without waiting for the page's next frame to be
// composed: the browser's compositor wakes only for what changed.
EM_JS(void, MakeCanvasContext, (), {
    const canvas = Module["canvas"];
    if (canvas && canvas.getContext) canvas.getContext("2d", { alpha: false, desynchronized: true });
});
// clang-format on

}  // namespace

bool HostSdlIsSoftwareOpenGl(SDL_Renderer*) {
    return false;
}

bool HostSdlIsSoftwareRenderer(SDL_Renderer* pRenderer) {
    SDL_RendererInfo info = {};
    return pRenderer != nullptr && SDL_GetRendererInfo(pRenderer, &info) == 0 &&
           (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

unsigned int HostSdlPictureFormat(SDL_Renderer* pRenderer, SDL_Window* pWindow) {
    // The canvas's own picture (SDL's is 32 bits a pixel in the canvas's byte order), so that a
    // present copies the rows that changed without converting them again.
    SDL_Surface* pCanvas = HostSdlIsSoftwareRenderer(pRenderer) && pWindow != nullptr
                               ? SDL_GetWindowSurface(pWindow)
                               : nullptr;
    if (pCanvas == nullptr || pCanvas->format->BytesPerPixel != 4)
        return SDL_PIXELFORMAT_RGB565;
    return pCanvas->format->format;
}

SDL_Renderer* HostSdlChooseRenderer(SDL_Window* pWindow) {
    // The window's own picture, not a texture of a GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    MakeCanvasContext();
    return SDL_CreateRenderer(pWindow, -1, SDL_RENDERER_SOFTWARE);
}
