// Which of SDL's renderers draws the game's window. With a GPU behind OpenGL, the accelerated
// renderer with vsync. With OpenGL drawn on the CPU (Mesa's llvmpipe or softpipe: a machine
// without a GPU driver, a virtual machine, Xvfb), SDL's own software renderer into the window's
// shared-memory picture instead: the same picture for a fraction of the CPU, in one thread
// instead of a crowd of them. SDL_RENDER_DRIVER, when the player sets it, is obeyed as it
// stands. Free of the rest of the host, so that the benches' floor picks the same way.
#pragma once

struct SDL_Renderer;
struct SDL_Window;

// Makes the window's renderer as above; null, with SDL's error set, when none can be made.
SDL_Renderer* HostSdlChooseRenderer(SDL_Window* pWindow);

// The OpenGL under an SDL renderer is drawn on the CPU, from the name the driver gives itself
// (GL_RENDERER); false for a renderer that is not OpenGL's or a name it cannot read.
bool HostSdlIsSoftwareOpenGl(SDL_Renderer* pRenderer);

// The renderer is SDL's software renderer, which draws into the window's own picture and keeps
// what was drawn on it from one present to the next (until the window changes size).
bool HostSdlIsSoftwareRenderer(SDL_Renderer* pRenderer);

// The pixel format for the texture of the game's 16-bit picture: the window's own where SDL's
// software renderer draws straight into the window's picture, so that a present is a plain
// copy and only the rows that change are converted, once; the game's RGB565 for a GPU, which
// takes it as it is.
unsigned int HostSdlPictureFormat(SDL_Renderer* pRenderer, SDL_Window* pWindow);

// Names the GL drivers give themselves that draw on the CPU: "llvmpipe (LLVM 15.0.6, 256 bits)".
bool HostSdlNamesSoftwareOpenGl(const char* szGlRenderer);
