#include "host/pace/frame_pacer.h"

int64_t FramePacer::StartGrid(int64_t nNow) {
    m_bOnGrid = true;
    m_nOrigin = nNow;
    m_nNext = 1;
    ++m_nGrids;
    return nNow;
}

int64_t FramePacer::WaitForFrame() {
    int64_t nNow = m_clock.Now();
    if (!m_bOnGrid)
        return StartGrid(nNow);

    const int64_t nDue = Deadline(m_nNext);
    // Later than a whole period (a long step, a wait for a key, a stalled machine): the
    // frames missed are not made up.
    if (nNow - nDue > Deadline(m_nNext + 1) - nDue)
        return StartGrid(nNow);

    if (nDue - nNow > kSpinNs)
        m_clock.SleepUntil(nDue - kSpinNs);
    while ((nNow = m_clock.Now()) < nDue) {
    }
    ++m_nNext;
    return nNow;
}
