/*
 * Creates the window's SDL renderer and tells what kind a renderer is. The choice is made by
 * trial: an accelerated renderer is created first, its OpenGL driver is asked for its name, and a
 * name that means drawing on the CPU has it replaced by SDL's software renderer. The picture's
 * format depends on the renderer that came out, so it is asked for afterwards.
 */
#include "host/sdl/renderer_choice.h"

#include <SDL.h>

#include <cstring>

namespace {

constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER, for glGetString

}  // namespace

bool HostSdlNamesSoftwareOpenGl(const char* szGlRenderer) {
    if (szGlRenderer == nullptr)
        return false;
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "Software Rasterizer",
                                            "swrast"};
    // Drivers put versions and details around the name, so it may stand anywhere in the string;
    // case counts.
    for (const char* szName : kSoftware) {
        if (std::strstr(szGlRenderer, szName) != nullptr)
            return true;
    }
    return false;
}

bool HostSdlIsSoftwareOpenGl(SDL_Renderer* pRenderer) {
#ifdef __EMSCRIPTEN__
    (void)pRenderer;
    return false;
#else
    SDL_RendererInfo info = {};
    // Six characters compared, so "opengl", "opengles" and "opengles2" all pass, while "direct3d"
    // leaves before any GL call.
    if (pRenderer == nullptr || SDL_GetRendererInfo(pRenderer, &info) != 0 ||
        info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    // The renderer's context is the current one on this thread once the renderer is made.
    using GetString = const unsigned char* (*)(unsigned int);
    const auto pGetString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (pGetString == nullptr || SDL_GL_GetCurrentContext() == nullptr)
        return false;
    return HostSdlNamesSoftwareOpenGl(reinterpret_cast<const char*>(pGetString(kGlRenderer)));
#endif
}

bool HostSdlIsSoftwareRenderer(SDL_Renderer* pRenderer) {
    SDL_RendererInfo info = {};
    return pRenderer != nullptr && SDL_GetRendererInfo(pRenderer, &info) == 0 &&
           (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

unsigned int HostSdlPictureFormat(SDL_Renderer* pRenderer, SDL_Window* pWindow) {
    if (!HostSdlIsSoftwareRenderer(pRenderer))
        return SDL_PIXELFORMAT_RGB565;
    const Uint32 nWindow = SDL_GetWindowPixelFormat(pWindow);
    // Only a window of 4 bytes a pixel gives its own format; a 16-bit or 24-bit one gets RGB565.
    if (nWindow == SDL_PIXELFORMAT_UNKNOWN || SDL_ISPIXELFORMAT_INDEXED(nWindow) ||
        SDL_BYTESPERPIXEL(nWindow) != 4) {
        return SDL_PIXELFORMAT_RGB565;
    }
    return nWindow;
}

SDL_Renderer* HostSdlChooseRenderer(SDL_Window* pWindow) {
    const bool bPlayerChose = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    SDL_Renderer* pRenderer =
        SDL_CreateRenderer(pWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (pRenderer != nullptr && !bPlayerChose && HostSdlIsSoftwareOpenGl(pRenderer)) {
        // SDL allows a window one renderer at a time, so the first goes before the second is made.
        SDL_DestroyRenderer(pRenderer);
        // The window's own picture in shared memory, not a texture of an OpenGL renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        pRenderer = SDL_CreateRenderer(pWindow, -1, SDL_RENDERER_SOFTWARE);
        if (pRenderer == nullptr) {
            // No software renderer either: the hint is undone and OpenGL on the CPU is accepted,
            // unchecked this time.
            SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
            pRenderer = SDL_CreateRenderer(pWindow, -1,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        }
    }
    if (pRenderer == nullptr)
        pRenderer = SDL_CreateRenderer(pWindow, -1, SDL_RENDERER_SOFTWARE);
    return pRenderer;
}
