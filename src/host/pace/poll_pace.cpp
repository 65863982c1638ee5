/*
 * Paces polling loops against one clock: both readers remember their previous read and sleep first
 * when the next one comes too soon to see anything new.
 */
#include "host/pace/poll_pace.h"

int64_t ClockReadPace::Read() {
    int64_t nNow = m_clock.Now();
    int64_t nMs = (nNow - m_nStart) / kNsPerMs;
    if (m_bRead && nMs == m_nLastMs && m_nReadsThisMs >= kFreeReadsPerMs) {
        if (!m_bPolling) {
            m_bPolling = true;
            m_nPollingSince = nNow;
        }
        const int64_t nStepMs = nNow - m_nPollingSince >= kLongWaitNs ? kLongWaitStepMs : 1;
        ++m_nSleptReads;
        m_clock.SleepUntil(m_nStart + (nMs + nStepMs) * kNsPerMs);
        nMs = (m_clock.Now() - m_nStart) / kNsPerMs;
    } else if (!m_bRead || nMs != m_nLastMs) {
        m_bPolling = false;
    }
    // A sleep lands in a new millisecond, so the count restarts at 1 and two more reads are free
    // before the next sleep.
    m_nReadsThisMs = m_bRead && nMs == m_nLastMs ? m_nReadsThisMs + 1 : 1;
    m_bRead = true;
    m_nLastMs = nMs;
    return nMs;
}

void KeyReadPace::BeforeRead() {
    int64_t nNow = m_clock.Now();
    if (m_bRead && nNow - m_nLastRead < kBackToBackNs) {
        ++m_nWaitedReads;
        m_clock.SleepUntil(nNow + kInputWaitNs);
        nNow = m_clock.Now();
    }
    m_bRead = true;
    m_nLastRead = nNow;
}
