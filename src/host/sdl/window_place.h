// Where the game's window goes on this machine: on a desktop, the whole screen or a window of
// the size rule in the middle of it (window_place.cpp); in a page, the browser's full screen or
// the page itself (window_place_web.cpp). window.cpp decides which and when.
#pragma once

struct SDL_Window;
struct SDL_Rect;

// A window for a picture of nPictureWidth x nPictureHeight: where the player had it
// (pWhereItWas), else the largest whole multiple of the picture that fits the desktop.
void HostSdlPlaceWindow(SDL_Window* pWindow, int nPictureWidth, int nPictureHeight,
                        const SDL_Rect* pWhereItWas);

// The whole screen, the picture scaled with its aspect; false when it cannot be had.
bool HostSdlPlaceFullScreen(SDL_Window* pWindow);

// The window is on the whole screen now (whoever put it there).
bool HostSdlPlacedFullScreen(SDL_Window* pWindow);
