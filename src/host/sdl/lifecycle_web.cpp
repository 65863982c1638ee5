// The endings in a page. A page gets no signals, has no X connection to lose and needs no
// watcher thread: the game ends when the player quits it (the flushes then run, as in the
// native program) or when the page goes away with everything in it. What the flushes write
// (a replay's record) is then offered by the page for download.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "host/sdl/gamepad_watch_web.h"
#include "host/sdl/lifecycle.h"

namespace {

constexpr int kMaxFlushes = 8;
void (*g_apfnFlushes[kMaxFlushes])() = {};
int g_nFlushes = 0;
bool g_bFlushesClaimed = false;

void FlushAtExit() {
    if (g_bFlushesClaimed)
        return;
    g_bFlushesClaimed = true;
    for (int i = g_nFlushes - 1; i >= 0; --i)
        g_apfnFlushes[i]();
}

}  // namespace

void HostSdlAtShutdown(void (*pfnFlush)()) {
    if (pfnFlush == nullptr || g_bFlushesClaimed)
        return;
    for (int i = 0; i < g_nFlushes; ++i) {
        if (g_apfnFlushes[i] == pfnFlush)
            return;
    }
    if (g_nFlushes >= kMaxFlushes) {
        std::fprintf(stderr, "corvale: too many shutdown flushes; one is not registered\n");
        return;
    }
    g_apfnFlushes[g_nFlushes++] = pfnFlush;
    // Registered again each time, so that a normal exit runs the flushes before the static
    // objects made before this registration are destroyed.
    std::atexit(FlushAtExit);
}

// Nothing in a page can end the program from outside: these have nothing to watch.
void HostSdlStartLifecycle() {
    // SDL would also yield to the browser in every present; the pace yields right after it
    // (host/pace/pace_clock_web.cpp), so a present need not wait for a browser timer of its own.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
    // The page's own part of the start: gamepads are watched for now and then.
    HostSdlWebWatchGamepadsNowAndThen();
}
void HostSdlWatchDisplay(SDL_Window*) {}
void HostSdlForgetDisplay() {}
void HostSdlDisplayClosed() {}
void HostSdlEndIfDisplayLost() {}
void HostSdlNoticeEnding() {}
void HostSdlBeginMessageBox() {}
void HostSdlEndMessageBox() {}
void HostSdlEndIfAsked() {}
