// Busy waits made cheap: the clock reads and key reads of a loop that polls sleep, on a
// simulated clock, while the loop still sees what it waits for in time.
#include "host/pace/poll_pace.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sim_pace_clock.h"

namespace {

class ClockReadPaceTest : public ::testing::Test {
protected:
    // Polls like the game's loops until the reading reaches nMs; returns the reading.
    int64_t PollUntil(int64_t nMs) {
        int64_t nRead = m_reads.Read();
        while (nRead < nMs)
            nRead = m_reads.Read();
        return nRead;
    }
    // The moment reading nMs begins.
    int64_t MsStarts(int64_t nMs) const { return m_nStart + nMs * kNsPerMs; }

    SimPaceClock m_clock;
    ClockReadPace m_reads{m_clock};
    int64_t m_nStart = m_clock.Peek();  // the reading the clock counts from
};

TEST_F(ClockReadPaceTest, OnlyALoopsReadsInTheSameMillisecondSleepAndWakeInTheNext) {
    EXPECT_EQ(m_reads.Read(), 0);
    // Work between reads: each finds a new millisecond and answers at once, and so do the few
    // more reads a frame makes in the same millisecond.
    for (int n = 1; n <= 5; ++n) {
        m_clock.Spend(kNsPerMs);
        for (int k = 0; k < ClockReadPace::kFreeReadsPerMs; ++k)
            EXPECT_EQ(m_reads.Read(), n);
    }
    EXPECT_EQ(m_reads.SleptReads(), 0);
    EXPECT_EQ(m_clock.Sleeps(), 0);

    // One read more at once is a loop's: it sleeps until the next millisecond and reads it.
    EXPECT_EQ(m_reads.Read(), 6);
    EXPECT_EQ(m_reads.SleptReads(), 1);
    EXPECT_GE(m_clock.Peek(), MsStarts(6));
    EXPECT_LT(m_clock.Peek(), MsStarts(6) + SimPaceClock::kDefaultWakeLateNs + 1000);
}

TEST_F(ClockReadPaceTest, AShortWaitEndsWithinAMillisecondOfItsTime) {
    // The main loop's gate: after a step, polls for a few milliseconds. Whatever the reading
    // waited for is seen well within a millisecond of its moment.
    for (int64_t nGap = 1; nGap <= 40; ++nGap) {
        m_clock.Spend(1300000);  // a step's work: the next read finds a new millisecond
        const int64_t nFrom = m_reads.Read();
        EXPECT_EQ(PollUntil(nFrom + nGap), nFrom + nGap);
        EXPECT_LT(m_clock.Peek() - MsStarts(nFrom + nGap), kNsPerMs / 10) << "gap " << nGap;
    }
}

TEST_F(ClockReadPaceTest, ALongWaitSleepsNearlyAllOfItAndEndsOnTime) {
    // The logo's hold: 3 s of nothing but reading the clock.
    const int64_t nAwakeBefore = m_clock.AwakeNs();
    const int64_t nRead = PollUntil(3000);
    const int64_t nEnd = m_clock.Peek();
    // Ends when the reading is due, give or take one of the long wait's steps.
    EXPECT_GE(nRead, 3000);
    EXPECT_LT(nRead, 3000 + ClockReadPace::kLongWaitStepMs);
    EXPECT_GE(nEnd, MsStarts(3000));
    EXPECT_LE(nEnd, MsStarts(3000) + ClockReadPace::kLongWaitStepMs * kNsPerMs +
                        SimPaceClock::kDefaultWakeLateNs);
    // A millisecond's steps for the first 50 ms, then a few milliseconds each.
    EXPECT_LE(m_clock.Sleeps(), 50 + 3000 / ClockReadPace::kLongWaitStepMs + 10);
    EXPECT_LT(m_clock.AwakeNs() - nAwakeBefore, (nEnd - MsStarts(0)) / 1000);
}

TEST_F(ClockReadPaceTest, WorkBetweenReadsEndsALongWaitsCoarseSteps) {
    PollUntil(200);
    // A frame's work, then a wait of a few milliseconds: millisecond steps again.
    m_clock.Spend(16 * kNsPerMs);
    const int64_t nNow = m_reads.Read();
    EXPECT_EQ(PollUntil(nNow + 5), nNow + 5);
    EXPECT_LT(m_clock.Peek() - MsStarts(nNow + 5), kNsPerMs / 10);
}

class KeyReadPaceTest : public ::testing::Test {
protected:
    SimPaceClock m_clock;
    KeyReadPace m_keys{m_clock};
};

TEST_F(KeyReadPaceTest, ReadsAFrameApartNeverWait) {
    for (int n = 0; n < 100; ++n) {
        m_keys.BeforeRead();
        m_clock.Spend(16 * kNsPerMs);
    }
    EXPECT_EQ(m_keys.WaitedReads(), 0);
    EXPECT_EQ(m_clock.Sleeps(), 0);
}

TEST_F(KeyReadPaceTest, ABannerWaitSleepsAndSeesAKeyWithinAFrame) {
    // A banner polls the keys back to back; a key goes down at moments all over a frame.
    constexpr int64_t kFrame = kNsPerSecond / 60;
    const int64_t nAwakeBefore = m_clock.AwakeNs();
    const int64_t nStart = m_clock.Peek();
    int64_t nWorstNs = 0;
    for (int64_t i = 0; i < 120; ++i) {
        const int64_t nPress = m_clock.Peek() + (i * 777777) % kFrame + 1;
        do {
            m_keys.BeforeRead();
            m_clock.Spend(20000);  // the read itself
        } while (m_clock.Peek() < nPress);
        nWorstNs = std::max(nWorstNs, m_clock.Peek() - nPress);
    }
    EXPECT_LT(nWorstNs, kFrame);
    EXPECT_LE(nWorstNs, KeyReadPace::kInputWaitNs + SimPaceClock::kDefaultWakeLateNs + 20000);
    // Awake for the reads only: about 20 us in every 8 ms.
    const int64_t nSpan = m_clock.Peek() - nStart;
    EXPECT_LT(m_clock.AwakeNs() - nAwakeBefore, nSpan / 50);
}

}  // namespace
