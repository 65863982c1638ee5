// The page's pace clock: the browser's monotonic clock, and a sleep that gives the browser its
// turn. A page's code must return to the browser for anything to happen (a frame to be shown,
// a key to arrive), so every sleep yields until its moment (emscripten_sleep, a timer of the
// browser's); the whole program is built to be paused there and resumed (ASYNCIFY).
#include <emscripten.h>

#include <cmath>

#include "host/pace/pace_clock.h"

int64_t SteadyPaceClock::Now() {
    // performance.now(): milliseconds with a fraction, from the page's start.
    return static_cast<int64_t>(emscripten_get_now() * static_cast<double>(kNsPerMs));
}

void SteadyPaceClock::SleepUntil(int64_t nUntil) {
    // A browser's timer may fire a little early by the page's clock: sleep again for the rest.
    for (int64_t nNow = Now(); nNow < nUntil; nNow = Now()) {
        const double fMs = static_cast<double>(nUntil - nNow) / static_cast<double>(kNsPerMs);
        emscripten_sleep(static_cast<unsigned>(std::ceil(fMs)));
    }
}
