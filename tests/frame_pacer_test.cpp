// The 60-a-second grid frames are shown on, driven by a simulated clock: the work of a frame
// is time spent awake, the pacer's sleeps cost nothing real.
#include "host/pace/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim_pace_clock.h"

namespace {

constexpr int64_t kPeriod = kNsPerSecond / 60;  // rounded down by a third of a nanosecond

// The moment frame n of a grid started at nOrigin is due.
int64_t Due(int64_t nOrigin, int64_t n) {
    return nOrigin + n * kNsPerSecond / 60;
}

class FramePacerTest : public ::testing::Test {
protected:
    // Works nWorkNs, then shows a frame; returns the moment it was shown.
    int64_t Frame(int64_t nWorkNs) {
        m_clock.Spend(nWorkNs);
        const int64_t nShown = m_pacer.WaitForFrame();
        m_shown.push_back(nShown);
        return nShown;
    }

    SimPaceClock m_clock;
    FramePacer m_pacer{m_clock};
    std::vector<int64_t> m_shown;
};

TEST_F(FramePacerTest, FramesOfUnevenWorkAreShownOnTheGridWithoutDrift) {
    m_clock.SetNow(5 * kNsPerSecond);
    const int64_t nOrigin = Frame(0);
    EXPECT_EQ(nOrigin, m_clock.Peek());  // the first frame is shown at once

    // Ten minutes of frames whose work varies from nothing to most of a period.
    constexpr int kFrames = 36000;
    const int64_t kWork[] = {0, 3 * kNsPerMs, 11 * kNsPerMs, 500000, 16 * kNsPerMs, 7 * kNsPerMs};
    int64_t nWorst = 0;
    for (int n = 1; n <= kFrames; ++n) {
        const int64_t nShown = Frame(kWork[n % 6]);
        // Never before its deadline, and the spin leaves it at most a few readings after.
        ASSERT_GE(nShown, Due(nOrigin, n)) << "frame " << n;
        nWorst = std::max(nWorst, nShown - Due(nOrigin, n));
    }
    EXPECT_LT(nWorst, 1000);
    EXPECT_EQ(m_pacer.GridsStarted(), 1);
    // Ten minutes on the grid are ten minutes, to the microsecond.
    EXPECT_NEAR(static_cast<double>(m_shown.back() - nOrigin), 600.0 * kNsPerSecond, 1000.0);
}

TEST_F(FramePacerTest, WaitSleepsAndSpinsOnlyItsLastFraction) {
    Frame(0);
    const int64_t nAwakeBefore = m_clock.AwakeNs();
    const int64_t nSleepsBefore = m_clock.Sleeps();
    Frame(2 * kNsPerMs);
    // Awake: the frame's own 2 ms, then at most the spin (the wake-up comes 60 us late).
    const int64_t nPacerAwake = m_clock.AwakeNs() - nAwakeBefore - 2 * kNsPerMs;
    EXPECT_EQ(m_clock.Sleeps() - nSleepsBefore, 1);
    EXPECT_LE(nPacerAwake, FramePacer::kSpinNs);
    EXPECT_GE(m_clock.SleptNs(), kPeriod - 2 * kNsPerMs - FramePacer::kSpinNs);
}

TEST_F(FramePacerTest, WakingLaterThanTheSpinStillKeepsTheGrid) {
    // A loaded machine wakes the sleeper a whole millisecond late: the frames come that late,
    // none of them sooner than due, and the grid does not move.
    m_clock.SetWakeLate(kNsPerMs);
    const int64_t nOrigin = Frame(0);
    for (int n = 1; n <= 600; ++n) {
        const int64_t nLate = Frame(4 * kNsPerMs) - Due(nOrigin, n);
        ASSERT_GE(nLate, 0);
        ASSERT_LE(nLate, kNsPerMs);
    }
    EXPECT_EQ(m_pacer.GridsStarted(), 1);
}

// A frame that comes late: shown at once; within a period of its deadline the grid holds,
// beyond a whole period a new grid starts from it, and no burst makes up the frames missed.
struct LateCase {
    const char* szName;
    int64_t nWorkNs;
    bool bNewGrid;
};

class FramePacerLateTest : public FramePacerTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(FramePacerLateTest, LateFrameIsShownAtOnceAndTheNextIsNotHurried) {
    const LateCase& c = GetParam();
    const int64_t nOrigin = Frame(0);
    for (int n = 1; n <= 10; ++n)
        Frame(kNsPerMs);
    const int64_t nArrives = m_clock.Peek() + c.nWorkNs;
    const int64_t nLate = Frame(c.nWorkNs);
    EXPECT_GE(nLate, nArrives);
    EXPECT_LT(nLate - nArrives, 1000);  // at once
    EXPECT_EQ(m_pacer.GridsStarted(), c.bNewGrid ? 2 : 1);

    const int64_t nNext = Frame(kNsPerMs);
    if (c.bNewGrid) {
        // The new grid counts from the late frame: the next one a whole period after it.
        EXPECT_GE(nNext, nLate + kPeriod);
        EXPECT_LT(nNext, nLate + kPeriod + 1000);
    } else {
        // Back on the old grid: the next deadline after the late frame.
        EXPECT_GE(nNext, Due(nOrigin, 12));
        EXPECT_LT(nNext, Due(nOrigin, 12) + 1000);
    }
    // From here on, never two frames closer than a period.
    int64_t nPrev = Frame(kNsPerMs);
    for (int n = 0; n < 120; ++n) {
        const int64_t nShown = Frame(kNsPerMs);
        ASSERT_GE(nShown - nPrev, kPeriod - 100) << "frame " << n;
        nPrev = nShown;
    }
}

INSTANTIATE_TEST_SUITE_P(Lateness, FramePacerLateTest,
                         ::testing::Values(LateCase{"HalfAPeriodLate", 25 * kNsPerMs, false},
                                           LateCase{"JustUnderAPeriodLate", 32 * kNsPerMs, false},
                                           LateCase{"MoreThanAPeriodLate", 35 * kNsPerMs, true},
                                           LateCase{"AfterALongWait", 3 * kNsPerSecond, true}),
                         [](const ::testing::TestParamInfo<LateCase>& info) {
                             return info.param.szName;
                         });

TEST_F(FramePacerTest, RestartShowsTheNextFrameAtOnceOnANewGrid) {
    Frame(0);
    Frame(kNsPerMs);
    m_pacer.Restart();
    const int64_t nArrives = m_clock.Peek() + kNsPerMs;
    const int64_t nShown = Frame(kNsPerMs);
    EXPECT_LT(nShown - nArrives, 1000);
    EXPECT_EQ(m_pacer.GridsStarted(), 2);
}

}  // namespace
