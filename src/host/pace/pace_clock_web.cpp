// The page's pace clock: the browser's monotonic clock, and a sleep that gives the browser its
// turn. A page's code must return to the browser for anything to happen (a frame to be shown,
// a key to arrive), so every sleep yields until its moment; the whole program is built to be
// paused there and resumed (ASYNCIFY).
//
// The sleep is a browser timer. A timer started from within a timer (as each wake-up of a
// chain of sleeps starts the next) waits at least 4 ms once the chain is a few deep, which
// would hold back every wait shorter than that (a millisecond's clock read): such a wait's
// timer is started from a message of the page's own instead. A longer one (a frame's wait)
// starts its timer at once, so that each frame costs the page one task, not two.
#include <emscripten.h>

#include <cmath>

#include "host/pace/pace_clock.h"

namespace {

// clang-format off
// Resumes the paused program through the browser's timer, as emscripten_sleep does (an import
// that may pause: web/web.cmake lists it for ASYNCIFY).
EM_JS(void, corvale_yield_for, (double fMs), {
    if (!Module["corvaleWakeChannel"]) Module["corvaleWakeChannel"] = new MessageChannel();
    const channel = Module["corvaleWakeChannel"];
    Asyncify.handleSleep((wakeUp) => {
        if (fMs >= 4) {
            safeSetTimeout(wakeUp, fMs);
            return;
        }
        channel.port1.onmessage = () => safeSetTimeout(wakeUp, fMs);
        channel.port2.postMessage(0);
    });
});
// clang-format on

}  // namespace

int64_t SteadyPaceClock::Now() {
    // performance.now(): milliseconds with a fraction, from the page's start.
    return static_cast<int64_t>(emscripten_get_now() * static_cast<double>(kNsPerMs));
}

void SteadyPaceClock::SleepUntil(int64_t nUntil) {
    // A browser's timer fires in whole milliseconds, and may fire a little early by the page's
    // clock: sleep again for the rest.
    for (int64_t nNow = Now(); nNow < nUntil; nNow = Now()) {
        const double fMs = static_cast<double>(nUntil - nNow) / static_cast<double>(kNsPerMs);
        corvale_yield_for(std::ceil(fMs));
    }
}
