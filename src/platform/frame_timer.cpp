#include "platform/frame_timer.h"

#include <cstdlib>

#include "host/host.h"

namespace {

constexpr float kSecondsPerMs = 0.001f;

}  // namespace

CFrameTimer::CFrameTimer() {
    for (int i = 0; i < kChannels; ++i) {
        m_fNow[i] = 0.0f;
        m_fLast[i] = 0.0f;
        m_nCalls[i] = 0;
        m_fRate[i] = 0.0f;
        m_dwLastMs[i] = 0;
    }
}

int CFrameTimer::Elapsed(int nChannel, float fInterval) {
    const DWORD dwNowMs = HostMilliseconds();
    m_fNow[nChannel] = static_cast<float>(dwNowMs) * kSecondsPerMs;
    ++m_nCalls[nChannel];

    float fDiff = m_fNow[nChannel] - m_fLast[nChannel];
    // After the millisecond clock wrapped past 2^32 the seconds start again near 0; the
    // unsigned difference of the readings still counts the time that really passed.
    if (dwNowMs < m_dwLastMs[nChannel]) {
        fDiff = static_cast<float>(dwNowMs - m_dwLastMs[nChannel]) * kSecondsPerMs;
    }

    if (fDiff > fInterval) {
        m_fRate[nChannel] = static_cast<float>(m_nCalls[nChannel]) / fDiff;
        m_fLast[nChannel] = m_fNow[nChannel];
        m_dwLastMs[nChannel] = dwNowMs;
        m_nCalls[nChannel] = 0;
        return 1;
    }
    return 0;
}

int Dice(int n) {
    // A bound below 1 has no value to give; answering 0 keeps a bad bound from dividing by 0.
    if (n < 1)
        return 0;
    srand(static_cast<unsigned>(HostCalendarSeconds()));
    return rand() % n;
}
