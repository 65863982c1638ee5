// A replay in the window: the clock readings of the record are kept to the wall clock, and the
// viewer's Escape or the window's close stops it. The game itself sees only the record.
#include "host/sdl/replay.h"

#include <SDL.h>

#include <chrono>

#include "host/replay/host_replay.h"
#include "host/sdl/lifecycle.h"
#include "host/sdl/pace.h"
#include "host/sdl/screen.h"

namespace {

// A longer jump of the recorded clock (a machine that slept, a damaged record) is not waited
// through: the pace starts again from there.
constexpr int64_t kMaxWaitMs = 1000;
// Behind by more than this (a slow machine), the pace starts again from now rather than
// rushing through the game to catch up.
constexpr int64_t kMaxLateMs = 250;
// How often the viewer's keys and the window are looked at, and the longest single sleep.
constexpr int64_t kLookIntervalMs = 10;
constexpr int64_t kSleepMs = 5;

bool g_bStarted = false;
int64_t g_nStartMs = 0;     // the wall clock where the recorded time 0 falls
int64_t g_nRecordedMs = 0;  // the recorded clock, unwrapped
DWORD g_nLastRecorded = 0;
int64_t g_nLastLookMs = 0;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Escape and the window's close stop the playback; every other event is the viewer's own
// and is let go, so none piles up.
void LookAtViewer() {
    // A request to end (a signal) arrives as the window's close request, handled below.
    HostSdlNoticeEnding();
    if (HostSdlWindow() == nullptr)
        return;
    SDL_Event ev;
    while (replay::Playing() && SDL_PollEvent(&ev) != 0) {
        if (ev.type == SDL_KEYDOWN && ev.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
            replay::StopPlayback("the replay was stopped with Escape");
        else if (ev.type == SDL_QUIT ||
                 (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE))
            replay::StopPlayback("the replay was stopped: its window was closed");
    }
}

}  // namespace

void HostSdlPaceReplay(DWORD nRecordedMs) {
    const int64_t nNow = NowMs();
    if (!g_bStarted) {
        g_bStarted = true;
        // The record's clock sets the pace; frames are shown as they come.
        HostSdlSetPacing(false);
        g_nStartMs = nNow;
        g_nRecordedMs = 0;
        g_nLastRecorded = nRecordedMs;
    }
    // The clock only moves on; unsigned steps carry it over its wrap.
    g_nRecordedMs += static_cast<DWORD>(nRecordedMs - g_nLastRecorded);
    g_nLastRecorded = nRecordedMs;
    int64_t nDue = g_nStartMs + g_nRecordedMs;
    if (nDue - nNow > kMaxWaitMs || nNow - nDue > kMaxLateMs) {
        g_nStartMs = nNow - g_nRecordedMs;
        nDue = nNow;
    }
    for (;;) {
        const int64_t nAt = NowMs();
        if (nAt - g_nLastLookMs >= kLookIntervalMs) {
            g_nLastLookMs = nAt;
            LookAtViewer();
        }
        if (nAt >= nDue || !replay::Playing())
            return;
        SDL_Delay(static_cast<Uint32>(nDue - nAt < kSleepMs ? nDue - nAt : kSleepMs));
    }
}
