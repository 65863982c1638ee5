// The game waits by busy loops, as designed: the logo's wipes and hold read the clock until
// an interval has passed, the banners read the keys until one is down, and the main loop reads
// the clock between steps. These two keep such loops from spinning a core. A loop still makes
// its passes and sees every change as soon as it can: only a pass that could not see anything
// new is slowed.
#pragma once

#include <cstdint>

#include "host/pace/pace_clock.h"

// The millisecond clock. A read that finds the same millisecond as the reads before it first
// sleeps until the next millisecond begins: nothing a loop on the clock waits for can happen
// sooner. A frame reads the clock a few times in one millisecond (the main loop's step timer,
// the charge timer, the frame counter): up to kFreeReadsPerMs reads of one millisecond answer
// at once, so that a frame costs no wake-up of its own. Once reads have done nothing but that for a
// while, the loop is a long wait (the logo's 3 s hold) that needs no millisecond's precision: its
// reads then sleep a few milliseconds each. Anything else the caller does between two reads (a
// frame, a step) shows as a new millisecond found without sleeping, and ends such a stretch.
class ClockReadPace {
public:
    static constexpr int64_t kLongWaitNs = 50 * kNsPerMs;
    static constexpr int64_t kLongWaitStepMs = 4;
    static constexpr int kFreeReadsPerMs = 3;

    // Counts from the clock's reading now.
    explicit ClockReadPace(PaceClock& clock) : m_clock(clock), m_nStart(clock.Now()) {}

    // Whole milliseconds since the start.
    int64_t Read();

    // Reads that slept before they answered.
    int64_t SleptReads() const { return m_nSleptReads; }

private:
    PaceClock& m_clock;
    int64_t m_nStart;
    bool m_bRead = false;
    int64_t m_nLastMs = 0;
    int m_nReadsThisMs = 0;   // reads that found m_nLastMs
    bool m_bPolling = false;  // the reads since m_nPollingSince all slept
    int64_t m_nPollingSince = 0;
    int64_t m_nSleptReads = 0;
};

// Key-state reads. A read that follows the previous one within a millisecond is a loop
// waiting for a key: it first sleeps briefly, letting input arrive, for half a frame, so a
// key still ends the wait well within a frame of being pressed.
class KeyReadPace {
public:
    static constexpr int64_t kBackToBackNs = 1 * kNsPerMs;
    static constexpr int64_t kInputWaitNs = 8 * kNsPerMs;

    explicit KeyReadPace(PaceClock& clock) : m_clock(clock) {}

    // Called right before the key states are read.
    void BeforeRead();

    int64_t WaitedReads() const { return m_nWaitedReads; }

private:
    PaceClock& m_clock;
    bool m_bRead = false;
    int64_t m_nLastRead = 0;
    int64_t m_nWaitedReads = 0;
};
