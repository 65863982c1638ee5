// What the parts of the SDL host share among themselves, and the host features beside the
// game's seam; the game never includes this.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;

// The game's window and its renderer; null before the window and the display are open.
SDL_Window* HostSdlWindow();
SDL_Renderer* HostSdlRenderer();

// ---- Endings ----------------------------------------------------------------------------------

// Registers a function that finishes what the program writes (closes a file, renames a finished
// temporary into place). The registered functions run once, the last registered first, on every
// ending: a normal exit (after the game is over, before the static objects made before the
// registration are destroyed), a signal (SIGTERM, SIGINT, SIGHUP) and a lost display. On a lost
// display they run from inside Xlib's error handler and the program then leaves at once, so a
// flush must not touch the display, SDL's video or the sound, must not wait for anything, and
// leaves its file complete or consistent. They normally run on the main thread; only when the
// main thread is stuck away from the host for most of a second does the ending run them from
// another thread. Registering the same function twice keeps one; registering once the ending
// has begun does nothing.
void HostSdlAtShutdown(void (*pfnFlush)());

// Signal handlers, Xlib's IO error handler and the watcher thread; once, before SDL's video.
void HostSdlStartLifecycle();
// Watches the window's X connection for a hang-up while the game sits in a wait.
void HostSdlWatchDisplay(SDL_Window* pWindow);
// The connection is about to be closed on purpose: stop watching it.
void HostSdlForgetDisplay();
// The display is closed: nothing that follows can hold the ending up.
void HostSdlDisplayClosed();
// Ends the program (one line, the flushes, a failure status) if the display is gone.
void HostSdlEndIfDisplayLost();
// Called by the host's clock, key, present and message calls: a lost display ends the program
// at once; a request to end is queued as the window's close request and, if the game is still
// in a wait a moment later, ends the program from here.
void HostSdlNoticeEnding();
// Around a message box: a request to end closes the box and ends the program when it returns.
void HostSdlBeginMessageBox();
void HostSdlEndMessageBox();
// Ends the program now if a request to end is pending or the display is gone.
void HostSdlEndIfAsked();

// Shows the last frame shown again, uploaded and presented anew: for a window that needs its
// picture back (a switch between window and full screen, a lost render target). Does nothing
// before the first frame, and does not wait for the pace.
void HostSdlShowLastFrame();

// Shows the last frame again if the window asked for its picture since it was shown (an
// expose, a resize, a lost render target, seen in events pumped by anyone). The host's own
// calls that pump events during the game's waits call it.
void HostSdlShowWantedPicture();

// Off, every present is shown even when it is the same as the last one: benchmarks measure
// what showing a frame costs. On by default.
void HostSdlSetSkipUnchanged(bool bSkip);

// The last frame shown; empty before the first. What a screenshot saves.
class ShownFrame;
const ShownFrame& HostSdlLastShownFrame();

// ---- Pace (host/sdl/pace.cpp) ----------------------------------------------------------------

// Waits until the next frame is due on the 60-a-second grid (see FramePacer) and returns the
// moment, in nanoseconds of the monotonic clock. Every present passes here, and only here.
int64_t HostSdlPaceFrame();

// Milliseconds since the program started; a read in the same millisecond as the read before
// it first sleeps until the next one (see ClockReadPace).
int64_t HostSdlPacedMilliseconds();

// Called right before a key-state read: a read right after another first sleeps briefly
// (see KeyReadPace).
void HostSdlPaceKeyRead();

// Keeps vsync only where the display refreshes at least 59 times a second; called when the
// window may have moved to another display.
void HostSdlFitVsyncToDisplay();

// Off, presents are shown as soon as they come: benchmarks measure what a present costs.
void HostSdlSetPacing(bool bPaced);

// ---- What the player chooses ----------------------------------------------------------------

// Full screen (the default) or a window of the largest whole multiple of 640 x 480 that fits
// the desktop. Before the display opens this is what it opens with; afterwards it switches.
void HostSdlSetWindowMode(bool bFullScreen);

// The mode in force now: full screen or a window (Alt+Enter switches between them).
bool HostSdlIsFullScreen();

// The loudness of every sound, 0 (silent) to 100 (as recorded, the default); values outside
// are taken as the nearest end. Sounds keep playing and stopping as before, only quieter.
void HostSdlSetVolume(int nPercent);
int HostSdlVolume();
