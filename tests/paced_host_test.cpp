// The game's own waits and frames on the test host with paced time: the SDL host's pacing
// rules over a simulated clock. What a player sees keeps its designed timing (the logo's
// wipes, its 3 s hold, a key ending a banner, the main loop's 5 ms gate, 60 frames a second in
// the battle) while the waits sleep instead of spinning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/globals.h"
#include "game_reset.h"
#include "host/pace/frame_pacer.h"
#include "host/pace/poll_pace.h"
#include "platform/frame_timer.h"
#include "sprite/sprite_file.h"
#include "test_host.h"

namespace {

constexpr int64_t kFrame = kNsPerSecond / 60;
constexpr int kLogoPresents = 1 + 160 + 480;  // the black screen, then each wipe step
constexpr int64_t kPresentCost = 3 * kNsPerMs;

// Runs in the generated data folder, with paced time from the start.
class PacedHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGame();
        ASSERT_NE(getcwd(m_szOldDir, sizeof m_szOldDir), nullptr);
        ASSERT_EQ(chdir(CORVALE_DATA_DIR), 0);
        testhost::UsePacedTime();
        testhost::SetPresentCostNs(kPresentCost);
    }
    void TearDown() override {
        ResetGame();
        ASSERT_EQ(chdir(m_szOldDir), 0);
    }

    SimPaceClock& Clock() { return testhost::PacedClock(); }

    // The most presents that fall within any one second, from present nFirst on.
    static int MostInASecond(const std::vector<int64_t>& times, size_t nFirst) {
        int nMost = 0;
        size_t j = nFirst;
        for (size_t i = nFirst; i < times.size(); ++i) {
            while (times[i] - times[j] >= kNsPerSecond)
                ++j;
            nMost = std::max(nMost, static_cast<int>(i - j + 1));
        }
        return nMost;
    }

    char m_szOldDir[PATH_MAX] = {};
};

TEST_F(PacedHostTest, LogoWipesAtTheFramePaceAndHoldsThreeSecondsAsleep) {
    ASSERT_TRUE(g_Display.Init(nullptr, 640, 480, 16, TRUE));
    int64_t nAwakeAtLastPresent = 0;
    testhost::SetPresentHook([&] {
        if (testhost::PresentCount() == kLogoPresents)
            nAwakeAtLastPresent = Clock().AwakeNs();
    });

    ShowLogo();

    const std::vector<int64_t>& times = testhost::PresentTimes();
    ASSERT_EQ(times.size(), static_cast<size_t>(kLogoPresents));
    // The 640 wipe steps are never shown faster than the frame pace: at least 10.67 s.
    for (size_t i = 1; i < times.size(); ++i)
        ASSERT_GE(times[i] - times[i - 1], kFrame - 100) << "present " << i;
    EXPECT_GE(times.back() - times.front(), 640 * kFrame - 1000);
    EXPECT_LT(times.back() - times.front(), 640 * kFrame + kNsPerMs);

    // The hold, from the last step's wait (which ends at once after the present's work) to
    // the return: 3 s within 20 ms, and asleep nearly all of it.
    const int64_t nHoldFrom = times.back() + kPresentCost;
    const int64_t nHold = Clock().Peek() - nHoldFrom;
    EXPECT_GE(nHold, 3 * kNsPerSecond);
    EXPECT_LE(nHold, 3 * kNsPerSecond + 20 * kNsPerMs);
    const int64_t nAwake = Clock().AwakeNs() - nAwakeAtLastPresent - kPresentCost;
    EXPECT_LT(nAwake, nHold / 50) << "awake " << nAwake << " ns of the hold";
}

TEST_F(PacedHostTest, BannerWaitSleepsAndAKeyEndsItWithinAFrame) {
    ASSERT_TRUE(g_Display.Init(nullptr, 640, 480, 16, TRUE));
    LoadSpriteFile("ETC.Spr", g_UiSprites, kUiSpriteCount, 0);
    g_Input.Create(nullptr, nullptr);
    g_Keyboard.Create(nullptr, &g_Input);
    g_nStage = 1;
    g_nGameMode = GM_STAGE_CLEAR;
    const int64_t nAwakeAtStart = Clock().AwakeNs();

    // Enter goes down two seconds into the wait, between two reads.
    int64_t nPress = -1;
    int64_t nWaitFrom = -1;
    int64_t nAwakeAtPress = 0;
    int nReads = 0;
    testhost::SetKeyReadHook([&] {
        ++nReads;
        const int64_t nNow = Clock().Peek();
        if (nWaitFrom < 0)
            nWaitFrom = nNow;
        if (nPress < 0 && nNow >= nWaitFrom + 2 * kNsPerSecond) {
            nPress = nNow + 1300000;  // between two reads
            nAwakeAtPress = Clock().AwakeNs();
        }
        if (nPress >= 0 && nNow >= nPress)
            testhost::SetKey(DIK_RETURN, true);
    });

    SetupStage();

    ASSERT_GE(nPress, 0);
    EXPECT_EQ(g_nGameMode, GM_STAGE_INTRO);
    const int64_t nEnded = Clock().Peek();
    EXPECT_GT(nEnded, nPress);
    EXPECT_LT(nEnded - nPress, kFrame);
    // Two seconds of waiting: a read every few milliseconds, awake for the reads alone.
    const int64_t nWaited = nPress - nWaitFrom;
    EXPECT_LE(nReads, 2000 / (KeyReadPace::kInputWaitNs / kNsPerMs) + 10);
    EXPECT_LT(nAwakeAtPress - nAwakeAtStart, nWaited / 50);
}

TEST_F(PacedHostTest, MainLoopsGateOpensWithinAMillisecondOfItsTime) {
    // The main loop's 5 ms gate on the game's own timer, after steps of varied work: the rule
    // decides which reading opens it, the paced clock only how soon that reading is seen.
    CFrameTimer timer;
    timer.Elapsed(0, 0.005f);
    for (int n = 0; n < 50; ++n) {
        const DWORD dwLast = timer.m_dwLastMs[0];
        Clock().Spend(700000 + n * 37000);  // the step's work
        while (!timer.Elapsed(0, 0.005f)) {
        }
        // The first reading on which the rule holds, and the moment it began.
        DWORD dwDue = dwLast + 1;
        while (
            !(static_cast<float>(dwDue) * 0.001f - static_cast<float>(dwLast) * 0.001f > 0.005f)) {
            ++dwDue;
        }
        EXPECT_EQ(timer.m_dwLastMs[0], dwDue) << "step " << n;
        EXPECT_LT(Clock().Peek() - static_cast<int64_t>(dwDue) * kNsPerMs, kNsPerMs)
            << "step " << n;
    }
}

TEST_F(PacedHostTest, WholeGameRunsItsBattleAtSixtyFramesASecond) {
    // Start-up, the logo, the stage set-up and four seconds of the stage intro, then Escape.
    static char module;
    int nBattleFrames = 0;
    int nFpsShown = -1;
    testhost::SetPresentHook([&] {
        if (g_nGameMode != GM_STAGE_INTRO && g_nGameMode != GM_BATTLE)
            return;
        ++nBattleFrames;
        if (nBattleFrames == 240) {
            nFpsShown = g_nFps;
            testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
        }
    });

    EXPECT_EQ(WinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, nullptr, 10), 0);

    const std::vector<int64_t>& times = testhost::PresentTimes();
    ASSERT_EQ(times.size(), static_cast<size_t>(kLogoPresents + 240));
    for (size_t i = 1; i < times.size(); ++i)
        ASSERT_GE(times[i] - times[i - 1], kFrame - 100) << "present " << i;
    EXPECT_LE(MostInASecond(times, kLogoPresents), 61);
    // The counter counts the frames of a little over a second.
    EXPECT_GE(nFpsShown, 60);
    EXPECT_LE(nFpsShown, 61);
}

}  // namespace
