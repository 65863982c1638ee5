// A pace clock that runs on simulated time: sleeping moves it to the moment slept for (and a
// little past it, as a real scheduler wakes late), and every reading costs a little, so that a
// loop spinning on it still ends. It tells apart the time slept and the time spent awake.
#pragma once

#include <cstdint>

#include "host/pace/pace_clock.h"

class SimPaceClock : public PaceClock {
public:
    static constexpr int64_t kDefaultReadCostNs = 25;
    static constexpr int64_t kDefaultWakeLateNs = 60000;

    int64_t Now() override {
        Spend(m_nReadCostNs);
        ++m_nReads;
        return m_nNow;
    }
    void SleepUntil(int64_t nUntil) override {
        ++m_nSleeps;
        const int64_t nWake = (nUntil > m_nNow ? nUntil : m_nNow) + m_nWakeLateNs;
        m_nSleptNs += nWake - m_nNow;
        m_nNow = nWake;
    }

    // Time the caller spends working (awake) between readings.
    void Spend(int64_t nNs) {
        m_nNow += nNs;
        m_nAwakeNs += nNs;
    }
    // The time as it is, without the cost of a reading.
    int64_t Peek() const { return m_nNow; }

    void SetNow(int64_t nNow) { m_nNow = nNow; }
    void SetReadCost(int64_t nNs) { m_nReadCostNs = nNs; }
    void SetWakeLate(int64_t nNs) { m_nWakeLateNs = nNs; }

    int64_t AwakeNs() const { return m_nAwakeNs; }
    int64_t SleptNs() const { return m_nSleptNs; }
    int64_t Reads() const { return m_nReads; }
    int64_t Sleeps() const { return m_nSleeps; }

private:
    int64_t m_nNow = 0;
    int64_t m_nReadCostNs = kDefaultReadCostNs;
    int64_t m_nWakeLateNs = kDefaultWakeLateNs;
    int64_t m_nAwakeNs = 0;
    int64_t m_nSleptNs = 0;
    int64_t m_nReads = 0;
    int64_t m_nSleeps = 0;
};
