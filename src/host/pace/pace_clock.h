// The clock the host paces itself with: a monotonic reading in nanoseconds and a sleep until a
// moment of it. The pacing classes take it as a parameter, so that tests drive them with a
// clock of their own.
#pragma once

#include <cstdint>

class PaceClock {
public:
    virtual ~PaceClock() = default;
    // Nanoseconds on a monotonic clock; only differences mean anything.
    virtual int64_t Now() = 0;
    // Sleeps until the clock reads nUntil or later; returns at once for a moment passed.
    virtual void SleepUntil(int64_t nUntil) = 0;
};

// The machine's monotonic clock, and a sleep on it to an absolute moment (so that a wake-up
// late by the scheduler does not push the next deadline).
class SteadyPaceClock : public PaceClock {
public:
    int64_t Now() override;
    void SleepUntil(int64_t nUntil) override;
};

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerSecond = 1000000000;
