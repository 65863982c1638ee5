// Frames shown only when they changed, on the test host, which shows what the SDL host would:
// the game presents every frame as it always did, the window shows the ones that differ from
// the last shown, and a window that lost its picture gets it back even while the game waits
// without presenting (the logo's hold, a banner).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <vector>

#include "app/game.h"
#include "app/globals.h"
#include "battle/stage.h"
#include "game_reset.h"
#include "sprite/sprite_file.h"
#include "test_host.h"

namespace {

constexpr int kLogoPresents = 1 + 160 + 480;

class PresentSkipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGame();
        ASSERT_NE(getcwd(m_szOldDir, sizeof m_szOldDir), nullptr);
        ASSERT_EQ(chdir(CORVALE_DATA_DIR), 0);
    }
    void TearDown() override {
        ResetGame();
        ASSERT_EQ(chdir(m_szOldDir), 0);
    }

    static int RunGame() {
        static char module;
        return WinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, nullptr, 10);
    }
    static bool InPlayersTurn() {
        return g_nGameMode == GM_BATTLE && g_Stage.m_nBattleState == BS_PLAYER_TURN &&
               !g_Stage.m_bCameraLock;
    }

    char m_szOldDir[PATH_MAX] = {};
};

TEST_F(PresentSkipTest, IntroShowsItsPansAnIdleTurnSkipsMostFramesAndAChangeIsShown) {
    // The whole program: the logo, the stage intro, the player's idle turn of 119 frames,
    // then Up held for a frame (the angle readout changes), then Escape.
    int nIntroPresents = 0;
    int nIntroShown = 0;
    int nIdlePresents = -1;
    int nIdleShown = 0;
    int nShownAtPress = 0;
    bool bChangeShown = false;
    int nLastShown = 0;
    testhost::SetPresentHook([&] {
        const bool bShown = testhost::ShownCount() != nLastShown;
        nLastShown = testhost::ShownCount();
        if (testhost::PresentCount() <= kLogoPresents)
            return;
        if (g_nGameMode == GM_STAGE_INTRO) {
            ++nIntroPresents;
            nIntroShown += bShown ? 1 : 0;
            return;
        }
        if (!InPlayersTurn() || nIdlePresents >= 119 + 3)
            return;
        ++nIdlePresents;
        if (nIdlePresents == 0)
            return;  // the first frame of the turn
        if (nIdlePresents <= 119) {
            nIdleShown += bShown ? 1 : 0;
        } else if (nIdlePresents == 120) {
            testhost::SetKey(DIK_UP, true);  // read by the next frame
            nShownAtPress = testhost::ShownCount();
        } else if (nIdlePresents == 121) {
            testhost::SetKey(DIK_UP, false);
            bChangeShown = testhost::ShownCount() == nShownAtPress + 1 &&
                           testhost::WindowPicture() == testhost::LastPresent();
        } else {
            testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
        }
    });

    EXPECT_EQ(RunGame(), 0);

    // The pans move the picture every frame: each is shown.
    ASSERT_GT(nIntroPresents, 600);
    EXPECT_GE(nIntroShown, nIntroPresents * 95 / 100);
    // Idle, only the tanks' idle animation and the counter change: most frames are skipped.
    ASSERT_EQ(nIdlePresents, 122);
    EXPECT_GE(nIdleShown, 2);
    EXPECT_LE(nIdleShown, 119 / 4);
    EXPECT_TRUE(bChangeShown);
    EXPECT_EQ(testhost::ReshowCount(), 0);
}

TEST_F(PresentSkipTest, WindowThatLosesItsPictureInTheLogosHoldGetsTheLogoBack) {
    ASSERT_TRUE(g_Display.Init(nullptr, 640, 480, 16, TRUE));
    // Halfway through the hold the window is uncovered; no frame is presented in the hold.
    bool bLost = false;
    bool bBlackWhileLost = false;
    uint32_t nHoldFrom = 0;
    testhost::SetClockReadHook([&] {
        if (testhost::PresentCount() < kLogoPresents)
            return;
        if (nHoldFrom == 0)
            nHoldFrom = testhost::Clock();
        if (!bLost && testhost::Clock() - nHoldFrom >= 1500) {
            bLost = true;
            testhost::LoseWindowPicture();
            bBlackWhileLost = testhost::WindowPicture() == std::vector<uint16_t>(640 * 480, 0);
        }
    });

    ShowLogo();

    ASSERT_TRUE(bLost);
    EXPECT_TRUE(bBlackWhileLost);
    EXPECT_EQ(testhost::PresentCount(), kLogoPresents);
    EXPECT_EQ(testhost::ReshowCount(), 1);
    EXPECT_EQ(testhost::WindowPicture(), testhost::LastPresent());
}

TEST_F(PresentSkipTest, WindowThatLosesItsPictureInABannerWaitGetsTheBannerBack) {
    ASSERT_TRUE(g_Display.Init(nullptr, 640, 480, 16, TRUE));
    LoadSpriteFile("ETC.Spr", g_UiSprites, kUiSpriteCount, 0);
    g_Input.Create(nullptr, nullptr);
    g_Keyboard.Create(nullptr, &g_Input);
    g_nStage = 1;
    g_nGameMode = GM_STAGE_CLEAR;
    int nReads = 0;
    bool bBackAfterLoss = false;
    testhost::SetKeyReadHook([&] {
        ++nReads;
        if (nReads == 3)
            testhost::LoseWindowPicture();
        if (nReads == 4)
            bBackAfterLoss = testhost::WindowPicture() == testhost::LastPresent();
        if (nReads == 10)
            testhost::SetKey(DIK_RETURN, true);
    });

    SetupStage();

    EXPECT_EQ(nReads, 10);
    EXPECT_TRUE(bBackAfterLoss);
    EXPECT_EQ(testhost::PresentCount(), 1);
    EXPECT_EQ(testhost::ShownCount(), 2);
    EXPECT_EQ(testhost::ReshowCount(), 1);
}

TEST_F(PresentSkipTest, UnchangedFrameIsShownAgainOnlyWhenTheWindowLostItsPicture) {
    ASSERT_TRUE(g_Display.Init(nullptr, 640, 480, 16, TRUE));
    SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, 0x1234);
    g_Display.Present();
    g_Display.Present();
    EXPECT_EQ(testhost::ShownCount(), 1);
    testhost::LoseWindowPicture();
    g_Display.Present();
    EXPECT_EQ(testhost::PresentCount(), 3);
    EXPECT_EQ(testhost::ShownCount(), 2);
    EXPECT_EQ(testhost::WindowPicture(), testhost::LastPresent());
    // One pixel changed: shown.
    SDL_Rect rc = {639, 479, 1, 1};
    SDL_FillRect(CDisplay::m_lpDDSBack, &rc, 0x4321);
    g_Display.Present();
    EXPECT_EQ(testhost::ShownCount(), 3);
    EXPECT_EQ(testhost::PresentedPixel(639, 479), 0x4321);
    EXPECT_EQ(testhost::WindowPicture()[479 * 640 + 639], 0x4321);
}

}  // namespace
