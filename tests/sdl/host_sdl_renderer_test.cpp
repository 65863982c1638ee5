// Which renderer draws the window (host/sdl/renderer_choice.cpp): OpenGL drawn on the CPU is
// told apart by the name its driver gives, and without OpenGL there is still a renderer.
#include <SDL.h>
#include <gtest/gtest.h>

#include "host/sdl/renderer_choice.h"
#include "sdl_host_fixture.h"

namespace {

TEST(RendererChoice, TellsOpenGlDrawnOnTheCpuByItsName) {
    struct Case {
        const char* szName;
        bool bSoftware;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName != nullptr ? c.szName : "(none)");
        EXPECT_EQ(HostSdlNamesSoftwareOpenGl(c.szName), c.bSoftware);
    }
}

// SDL's dummy video driver has no OpenGL: the window still gets SDL's software renderer, which
// is not taken for OpenGL.
TEST(RendererChoice, AWindowWithoutOpenGlGetsTheSoftwareRenderer) {
    UseDummyDrivers();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* pWindow = SDL_CreateWindow("renderer", 0, 0, 64, 48, 0);
    ASSERT_NE(pWindow, nullptr) << SDL_GetError();
    SDL_Renderer* pRenderer = HostSdlChooseRenderer(pWindow);
    ASSERT_NE(pRenderer, nullptr) << SDL_GetError();
    SDL_RendererInfo info = {};
    ASSERT_EQ(SDL_GetRendererInfo(pRenderer, &info), 0);
    EXPECT_NE(info.flags & SDL_RENDERER_SOFTWARE, 0u);
    EXPECT_FALSE(HostSdlIsSoftwareOpenGl(pRenderer));
    SDL_DestroyRenderer(pRenderer);
    SDL_DestroyWindow(pWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
