// Interval timer with 100 independent channels, and the dice.
#pragma once

#include <cstdint>

class CFrameTimer {
public:
    static constexpr int kChannels = 100;

    CFrameTimer();

    // 1 when more than fInterval seconds passed on the channel since it last answered 1.
    int Elapsed(int nChannel, float fInterval);

    float m_fNow[kChannels];
    float m_fLast[kChannels];
    int32_t m_nCalls[kChannels];
    float m_fRate[kChannels];
    uint32_t m_dwLastMs[kChannels];  // clock reading at the last elapsed moment, for the wrap
};

// A random whole number from 0 to n - 1, reseeded from the calendar second on every call.
int Dice(int n);
