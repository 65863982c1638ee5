// What the parts of the SDL host share among themselves; the game never includes this.
#pragma once

struct SDL_Window;
struct SDL_Renderer;

// The game's window and its renderer; null before the window and the display are open.
SDL_Window* HostSdlWindow();
SDL_Renderer* HostSdlRenderer();
