#include "host/pace/pace_clock.h"

#include <cerrno>
#include <ctime>

int64_t SteadyPaceClock::Now() {
    timespec ts = {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void SteadyPaceClock::SleepUntil(int64_t nUntil) {
    if (nUntil <= 0)
        return;
    timespec ts = {};
    ts.tv_sec = static_cast<time_t>(nUntil / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(nUntil % kNsPerSecond);
    // A signal cuts the sleep short; the moment is absolute, so it is simply slept again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}
