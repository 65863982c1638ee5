// The SDL host's endings: the flushes that run on every way out, the requests to end that come
// from outside (SIGTERM, SIGINT, SIGHUP) and the loss of the X display.
#pragma once

struct SDL_Window;

// ---- For the whole program --------------------------------------------------------------------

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

// ---- For the other parts of the SDL host ----------------------------------------------------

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
