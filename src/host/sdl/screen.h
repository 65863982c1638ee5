// The SDL host's screen: the window, its renderer and streaming texture, and the last frame
// shown. The bottom of the SDL host: the other parts use these, and this part calls none of
// them but the picture's scale (picture_scale.h) and the renderer's choice
// (renderer_choice.h). host_sdl.cpp opens and closes it for the seam.
#pragma once

struct SDL_Surface;
struct SDL_Window;
struct SDL_Renderer;
class ShownFrame;

// ---- Opening and closing ----------------------------------------------------------------------

// Makes the game's window, borderless and of the desktop's size, with the icon beside the game's
// files; SDL's video must be started. Null, with one line on stderr, when it cannot be made.
SDL_Window* HostSdlMakeWindow(const char* szTitle);

// Makes the renderer once (as renderer_choice.h chooses it); false, with one line on stderr,
// when there is none.
bool HostSdlMakeRenderer();

// Fits the renderer to a picture of nWidth x nHeight, letterboxed, makes the streaming texture
// for it anew and shows black. false, with one line on stderr, when there is no texture.
bool HostSdlMakePicture(int nWidth, int nHeight);

// Destroys the texture, the renderer and the window, in that order.
void HostSdlCloseScreen();

// ---- What the other parts use -------------------------------------------------------------------

// The game's window and its renderer; null before the window and the display are open.
SDL_Window* HostSdlWindow();
SDL_Renderer* HostSdlRenderer();

// The renderer and its texture are there: frames can be shown.
bool HostSdlCanShow();

// Starts watching the window's events for a lost picture, once; the first present does.
void HostSdlWatchPicture();
// The window's events are being watched for a lost picture.
bool HostSdlWatchingPicture();

// Shows a back buffer: the rows in which it differs from the last frame are kept and uploaded
// (every row, whether it differs or not, see HostSdlSetSkipUnchanged), and the picture is
// presented when it changed or the window asked for its picture since the last one. false when
// the back buffer could not be locked for reading.
bool HostSdlShowFrame(SDL_Surface* pBackBuffer);

// The window may be on another display since the last call (true the first time): the caller
// fits vsync to it.
bool HostSdlTakeDisplayChange();

// Shows the last frame shown again, presented anew (uploaded anew when the texture lost it):
// for a window that needs its picture back (a switch between window and full screen, a lost render
// target). Does nothing before the first frame, and does not wait for the pace.
void HostSdlShowLastFrame();

// Shows the last frame again if the window asked for its picture since it was shown (an
// expose, a resize, a lost render target, seen in events pumped by anyone). The host's own
// calls that pump events during the game's waits call it.
void HostSdlShowWantedPicture();

// Something other than the last frame was drawn in the window (a notice over it): the next
// frame shown is drawn whole, not only in the rows that changed.
void HostSdlPictureDrawnOver();

// Off, every present is shown even when it is the same as the last one: benchmarks measure
// what showing a frame costs. On by default.
void HostSdlSetSkipUnchanged(bool bSkip);

// The last frame shown; empty before the first. What a screenshot saves.
const ShownFrame& HostSdlLastShownFrame();
