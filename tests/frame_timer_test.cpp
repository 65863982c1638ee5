// CFrameTimer and Dice against the test host's driven clock.
#include "platform/frame_timer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_host.h"

namespace {

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testhost::Reset();
        // The clock stands still unless the test moves it.
        testhost::SetReadTick(0);
    }

    int At(uint32_t nMs, int nChannel, float fInterval) {
        testhost::SetClock(nMs);
        return m_Timer.Elapsed(nChannel, fInterval);
    }

    CFrameTimer m_Timer;
};

TEST_F(FrameTimerTest, StartsWithEveryChannelZero) {
    for (int i = 0; i < CFrameTimer::kChannels; ++i) {
        EXPECT_EQ(m_Timer.m_fNow[i], 0.0f);
        EXPECT_EQ(m_Timer.m_fLast[i], 0.0f);
        EXPECT_EQ(m_Timer.m_nCalls[i], 0);
        EXPECT_EQ(m_Timer.m_fRate[i], 0.0f);
    }
}

TEST_F(FrameTimerTest, FreshChannelAnswersAtOnceOnceTheClockPassedTheInterval) {
    EXPECT_EQ(At(20000, 0, 0.005f), 1);
    EXPECT_EQ(m_Timer.m_fLast[0], 20.0f);
    EXPECT_EQ(m_Timer.m_nCalls[0], 0);
    // The first call counted once and took 20 s since the clock's zero.
    EXPECT_FLOAT_EQ(m_Timer.m_fRate[0], 1.0f / 20.0f);
}

TEST_F(FrameTimerTest, FreshChannelWaitsWhileTheClockIsYoungerThanTheInterval) {
    EXPECT_EQ(At(3, 0, 0.005f), 0);
    EXPECT_EQ(m_Timer.m_nCalls[0], 1);
    EXPECT_EQ(m_Timer.m_fLast[0], 0.0f);
    EXPECT_EQ(At(6, 0, 0.005f), 1);
}

TEST_F(FrameTimerTest, OnlyAStrictlyGreaterDifferenceElapses) {
    ASSERT_EQ(At(1000, 0, 0.005f), 1);
    testhost::SetClock(1007);
    // The interval equal to the stored difference does not elapse; a hair less does.
    const float fDiff = static_cast<float>(1007) * 0.001f - m_Timer.m_fLast[0];
    EXPECT_EQ(m_Timer.Elapsed(0, fDiff), 0);
    EXPECT_EQ(m_Timer.Elapsed(0, std::nextafter(fDiff, 0.0f)), 1);
}

TEST_F(FrameTimerTest, CallsInsideTheIntervalAreCountedAndChangeNothingElse) {
    ASSERT_EQ(At(1000, 0, 0.04f), 1);
    const float fLast = m_Timer.m_fLast[0];
    const float fRate = m_Timer.m_fRate[0];
    EXPECT_EQ(At(1010, 0, 0.04f), 0);
    EXPECT_EQ(m_Timer.m_nCalls[0], 1);
    EXPECT_EQ(At(1030, 0, 0.04f), 0);
    EXPECT_EQ(m_Timer.m_nCalls[0], 2);
    EXPECT_EQ(m_Timer.m_fLast[0], fLast);
    EXPECT_EQ(m_Timer.m_fRate[0], fRate);
    EXPECT_EQ(m_Timer.m_fNow[0], 1030 * 0.001f);

    // The third call elapses: three calls over the 0.05 s since the last answer.
    EXPECT_EQ(At(1050, 0, 0.04f), 1);
    EXPECT_EQ(m_Timer.m_nCalls[0], 0);
    EXPECT_NEAR(m_Timer.m_fRate[0], 3 / 0.05f, 0.01f);
}

TEST_F(FrameTimerTest, NextIntervalCountsFromTheReadingThatAnswered) {
    ASSERT_EQ(At(1000, 0, 0.005f), 1);
    EXPECT_EQ(At(1005, 0, 0.005f), 0);
    EXPECT_EQ(At(1006, 0, 0.005f), 1);
    EXPECT_EQ(At(1010, 0, 0.005f), 0);
    EXPECT_EQ(At(1012, 0, 0.005f), 1);
}

TEST_F(FrameTimerTest, ChannelsAreIndependent) {
    ASSERT_EQ(At(1000, 0, 0.005f), 1);
    EXPECT_EQ(At(1001, 99, 0.005f), 1);
    EXPECT_EQ(At(1002, 0, 0.005f), 0);
    EXPECT_EQ(m_Timer.m_nCalls[0], 1);
    EXPECT_EQ(m_Timer.m_nCalls[99], 0);
    EXPECT_EQ(m_Timer.m_nCalls[50], 0);
}

TEST_F(FrameTimerTest, KeepsElapsingAcrossTheClockWrap) {
    const uint32_t kBeforeWrap = 0xFFFFFFFFu - 2;  // 3 ms before the clock turns to 0
    ASSERT_EQ(At(kBeforeWrap, 0, 0.005f), 1);
    EXPECT_EQ(At(1, 0, 0.005f), 0);  // 4 ms later
    EXPECT_EQ(At(3, 0, 0.005f), 1);  // 6 ms later
    EXPECT_EQ(m_Timer.m_fLast[0], 3 * 0.001f);
    EXPECT_EQ(At(7, 0, 0.005f), 0);
    EXPECT_EQ(At(9, 0, 0.005f), 1);
}

TEST_F(FrameTimerTest, MainLoopPaceHoldsOverTheWrap) {
    // The clock stepped 1 ms at a time up to the wrap: near 2^32 ms the float seconds are
    // coarse (half a second), so the channel answers rarely there.
    uint32_t nMs = 0xFFFFFFFFu - 600;
    ASSERT_EQ(At(nMs, 0, 0.005f), 1);
    while (nMs != 0xFFFFFFFFu)
        At(++nMs, 0, 0.005f);

    // The first reading after the wrap answers at once; then the fine seconds near 0 give an
    // answer every 5 or 6 ms (which of the two depends on how the float seconds round).
    EXPECT_EQ(At(++nMs, 0, 0.005f), 1);
    uint32_t nLastAnswer = nMs;
    int nAnswers = 0;
    for (int i = 0; i < 600; ++i) {
        if (At(++nMs, 0, 0.005f) == 1) {
            const uint32_t nGap = nMs - nLastAnswer;
            nLastAnswer = nMs;
            ++nAnswers;
            EXPECT_TRUE(nGap == 5 || nGap == 6) << "gap " << nGap << " at " << nMs;
        }
    }
    EXPECT_GE(nAnswers, 100);
}

TEST(DiceTest, SameSecondSameValueAndOneGeneratorValueForAllBounds) {
    testhost::Reset();
    testhost::SetReadTick(0);
    testhost::SetCalendarStart(1234567);
    const int nWalk = Dice(100);
    EXPECT_EQ(Dice(100), nWalk);
    const int nPower = Dice(10);
    const int nAngle = Dice(360);
    EXPECT_EQ(nPower, nAngle % 10);
    EXPECT_EQ(Dice(200) % 10, nPower);
    for (int n : {1, 2, 7, 100, 200, 360, 32767}) {
        const int v = Dice(n);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, n);
    }
    EXPECT_EQ(Dice(1), 0);
}

TEST(DiceTest, FollowsTheCalendarSecond) {
    testhost::Reset();
    testhost::SetReadTick(0);
    // Over a run of seconds the value changes: the seed is the second, not a fixed number.
    int nChanges = 0;
    int nPrevious = -1;
    for (int64_t s = 0; s < 20; ++s) {
        testhost::SetCalendarStart(5000000 + s);
        const int v = Dice(360);
        if (nPrevious >= 0 && v != nPrevious)
            ++nChanges;
        nPrevious = v;
    }
    EXPECT_GT(nChanges, 10);
}

TEST(DiceTest, ABoundBelowOneGivesZeroInsteadOfDividingByZero) {
    testhost::Reset();
    EXPECT_EQ(Dice(0), 0);
    EXPECT_EQ(Dice(-5), 0);
}

}  // namespace
