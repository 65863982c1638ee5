// Stage set-up and the result screens: the stage table, the banners and their key waits, the
// jingle, quitting, and an Escape that waits its turn.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "app/game.h"
#include "app/globals.h"
#include "battle_fixture.h"
#include "game_reset.h"
#include "test_host.h"

using namespace battletest;

namespace {

// These tests run the real stage set-up, result screens and WinMain against a test host whose
// keys, messages and presented pixels they control. The keyboard read hook drives them: OnRead
// counts a read and lets the test press keys or inspect the game in the middle of a wait, so
// m_nReads tells how long a screen held. Banners are plain coloured blocks, which lets one pixel
// show which was drawn. The working folder is shared by the whole process, so SetUp moves into a
// folder of generated pictures and TearDown must move back out.
constexpr uint16_t kDefeatColour = 0xF800;
constexpr uint16_t kClearColour = 0x07E0;
constexpr uint16_t kAllClearColour = 0x001F;
constexpr uint16_t kPromptColour = 0xFFE0;
constexpr int kJingleSlot = 5;
// Far above the 10 reads of the longest scripted wait, so it cannot cut a correct run short.
constexpr int kGiveUpReads = 1000;

struct StageRow {
    int nPlayerX, nPlayerY, nEnemyX, nEnemyY;
};
// Expected start positions, indexed by the zero-based g_nStage.
const StageRow kStageRows[5] = {{120, 70, 1430, 70},
                                {150, 360, 1550, 100},
                                {210, 430, 1740, 430},
                                {165, 90, 1767, 210},
                                {305, 410, 1588, 194}};

// Each stage picture gets its own width, so the loaded one tells which file it was.
int PictureWidth(int nStage) {
    return 1800 + 10 * nStage;
}

std::string PictureName(int nStage) {
    char sz[32];
    // File names count from one: stage 0 uses Stage01.bmp.
    std::snprintf(sz, sizeof sz, "Stage%02d.bmp", nStage + 1);
    return sz;
}

void WritePicture(const std::string& file, int nWidth, int nHeight) {
    SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, nWidth, nHeight, 24, SDL_PIXELFORMAT_BGR24);
    ASSERT_NE(p, nullptr);
    SDL_FillRect(p, nullptr, SDL_MapRGB(p->format, 0, 0, 0));
    SDL_Rect rcGround = {0, nHeight - 100, nWidth, 100};
    SDL_FillRect(p, &rcGround, SDL_MapRGB(p->format, 120, 80, 40));
    ASSERT_EQ(SDL_SaveBMP(p, file.c_str()), 0);
    SDL_FreeSurface(p);
}

class StageSetupTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        // Set-up starts from this mode and leaves it for GM_STAGE_INTRO, which is how the tests
        // tell that it has finished.
        g_nGameMode = GM_STAGE_CLEAR;
        ASSERT_NE(getcwd(m_szOldDir, sizeof m_szOldDir), nullptr);
        // The process id keeps test processes that run side by side out of each other's folder.
        m_dir = testing::TempDir() + "/stage_setup_" + std::to_string(getpid());
        mkdir(m_dir.c_str(), 0755);
        for (int s = 0; s < 5; ++s) {
            WritePicture(m_dir + "/" + PictureName(s), PictureWidth(s), 600);
        }
        // The pictures are looked up by bare file name, so the current folder decides which ones
        // are loaded.
        ASSERT_EQ(chdir(m_dir.c_str()), 0);

        MakeBanners();
        OpenKeyboard();
        testhost::SetKeyReadHook([this] { OnRead(); });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture and must be gone before the fixture is.
        testhost::SetKeyReadHook(nullptr);
        ASSERT_EQ(chdir(m_szOldDir), 0);
        // rmdir removes only an empty folder, so the pictures go first. A picture that a test has
        // already deleted does no harm here, as the result of remove is ignored.
        for (int s = 0; s < 5; ++s) {
            std::remove((m_dir + "/" + PictureName(s)).c_str());
        }
        rmdir(m_dir.c_str());
        BattleTest::TearDown();
    }

    void MakeBanners() {
        MakeFrame(&g_UiSprites[7], 40, 20, 20, 10, kDefeatColour);
        MakeFrame(&g_UiSprites[8], 40, 20, 20, 10, kClearColour);
        MakeFrame(&g_UiSprites[9], 40, 20, 20, 10, kAllClearColour);
        MakeFrame(&g_UiSprites[10], 40, 20, 20, 10, kPromptColour);
        // Something already on screen, which a banner must clear away.
        SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, 0x1234);
    }

    // A wait for the wrong key would never end: after many reads every key goes down, and
    // the test fails on its count instead of hanging.
    void OnRead() {
        ++m_nReads;
        // The test's own script runs before the give-up check, so it sees the read numbers exactly
        // as they are counted.
        if (m_onRead)
            m_onRead(m_nReads);
        if (m_nReads == kGiveUpReads) {
            testhost::SetKey(DIK_RETURN, true);
            testhost::SetKey(DIK_SPACE, true);
        }
    }

    static void OpenKeyboard() {
        // The keyboard is created from g_Input, so that has to be opened first.
        ASSERT_EQ(g_Input.Create(nullptr, nullptr), S_OK);
        ASSERT_EQ(g_Keyboard.Create(nullptr, &g_Input), S_OK);
    }

    // Only the banner (and the prompt) on black.
    void ExpectBanner(uint16_t nBanner, bool bPrompt) {
        EXPECT_EQ(testhost::PresentedPixel(320, 240), nBanner);
        EXPECT_EQ(testhost::PresentedPixel(320, 400), bPrompt ? kPromptColour : 0);
        EXPECT_EQ(testhost::PresentedPixel(5, 5), 0);
        // A 40 x 20 banner with its hot spot at (20, 10), placed at (320, 240), covers x 300 to
        // 339 and y 230 to 249. This is its last pixel; the next check lies just outside it.
        EXPECT_EQ(testhost::PresentedPixel(339, 249), nBanner);
        EXPECT_EQ(testhost::PresentedPixel(341, 240), 0);
    }

    char m_szOldDir[PATH_MAX] = {};
    std::string m_dir;
    int m_nReads = 0;
    std::function<void(int)> m_onRead;
};

TEST_F(StageSetupTest, FirstStageStartsAtOnceWithoutBanner) {
    SetupStage();

    // No key read and no presented frame together show that no banner was put up.
    EXPECT_EQ(m_nReads, 0);
    EXPECT_EQ(testhost::PresentCount(), 0);
    EXPECT_EQ(g_Player.m_nX, 120);
    EXPECT_EQ(g_Player.m_nY, 70);
    EXPECT_EQ(g_Enemy.m_nX, 1430);
    EXPECT_EQ(g_Enemy.m_nY, 70);
    EXPECT_EQ(g_Player.m_pSprites, g_PlayerSprites);
    EXPECT_EQ(g_Enemy.m_pSprites, g_PlayerSprites);
    EXPECT_EQ(g_Stage.m_Surface.m_nWidth, PictureWidth(0));
    // The lock was off, so the camera jumped onto the player's tank (clamped at the corner).
    EXPECT_EQ(g_Stage.m_rcCamera.left, 0);
    EXPECT_EQ(g_Stage.m_rcCamera.top, 0);
    EXPECT_EQ(g_nGameMode, GM_STAGE_INTRO);
    // A locked camera in intro mode on the enemy's turn is the state from which the camera pans to
    // the enemy's tank and back.
    EXPECT_EQ(g_Stage.m_bCameraLock, 1);
    EXPECT_EQ(g_Stage.m_nBattleState, BS_ENEMY_TURN);
    EXPECT_EQ(g_Stage.m_bPlayerFires, 1);
}

TEST_F(StageSetupTest, EveryStagePutsTheTanksAtItsStartAndLoadsItsPicture) {
    // With Enter already down, each stage-clear banner ends by itself and the loop needs no
    // script.
    testhost::SetKey(DIK_RETURN, true);
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        g_nStage = s;
        g_nGameMode = GM_STAGE_CLEAR;
        g_Stage.m_bCameraLock = 0;
        // Left as the last stage ended: the next-shooter flag and the gauge.
        g_Stage.m_bPlayerFires = 0;
        g_fPower = 7.5f;
        g_Player.m_nHP = 12;
        g_Player.m_nAngle = 77;
        g_Enemy.m_nHP = 0;
        // The count runs on through the loop, so only the difference matters: no frame for stage
        // 0, one banner for the others.
        const int nPresents = testhost::PresentCount();

        SetupStage();

        EXPECT_EQ(testhost::PresentCount(), nPresents + (s == 0 ? 0 : 1));
        EXPECT_EQ(g_Player.m_nX, kStageRows[s].nPlayerX);
        EXPECT_EQ(g_Player.m_nY, kStageRows[s].nPlayerY);
        EXPECT_EQ(g_Enemy.m_nX, kStageRows[s].nEnemyX);
        EXPECT_EQ(g_Enemy.m_nY, kStageRows[s].nEnemyY);
        EXPECT_EQ(g_Player.m_nHP, 300);
        EXPECT_EQ(g_Player.m_nAngle, 0);
        EXPECT_EQ(g_Enemy.m_nHP, 300);
        EXPECT_EQ(g_Stage.m_Surface.m_nWidth, PictureWidth(s));
        EXPECT_EQ(g_nGameMode, GM_STAGE_INTRO);
        EXPECT_EQ(g_Stage.m_nBattleState, BS_ENEMY_TURN);
        // Set-up renews positions, hit points and the angle, but must leave the next shooter and
        // the gauge as they were.
        EXPECT_EQ(g_Stage.m_bPlayerFires, 0);
        EXPECT_EQ(g_fPower, 7.5f);
        EXPECT_EQ(g_nStage, s);
    }
}

TEST_F(StageSetupTest, CameraStillLockedFromTheLastStageTakesOnePanStep) {
    testhost::SetKey(DIK_RETURN, true);
    g_nStage = 1;
    g_Stage.m_bCameraLock = 1;
    // The battle state matters here: with a shell flying or exploding, even a locked camera jumps
    // instead of panning.
    g_Stage.m_nBattleState = BS_PLAYER_TURN;
    g_Stage.m_rcCamera = RECT{500, 100, 1140, 580};

    SetupStage();

    // Towards (150 - 320, 360 - 240): one pixel left, one down.
    EXPECT_EQ(g_Stage.m_rcCamera.left, 499);
    EXPECT_EQ(g_Stage.m_rcCamera.top, 101);
}

TEST_F(StageSetupTest, StageClearBannerWaitsForEnterNotSpace) {
    g_nStage = 1;
    bool bPlacedDuringWait = false;
    m_onRead = [&](int nRead) {
        // 150 is the player's start x in stage 1, so seeing it, or a changed mode, during a read
        // would mean that set-up did not wait for the key.
        if (g_nGameMode != GM_STAGE_CLEAR || g_Player.m_nX == 150)
            bPlacedDuringWait = true;
        if (nRead == 3)
            testhost::SetKey(DIK_SPACE, true);
        if (nRead == 8)
            testhost::SetKey(DIK_RETURN, true);
    };

    SetupStage();

    // Space from read 3 on is ignored, and Enter pressed inside read 8 is noticed by that same
    // read.
    EXPECT_EQ(m_nReads, 8);
    EXPECT_FALSE(bPlacedDuringWait);
    // The banner is presented once, not again for each read of the wait.
    EXPECT_EQ(testhost::PresentCount(), 1);
    ExpectBanner(kClearColour, false);
    EXPECT_EQ(g_nGameMode, GM_STAGE_INTRO);
    EXPECT_EQ(g_Player.m_nX, 150);
}

TEST_F(StageSetupTest, StagePictureThatFailsToLoadStillStartsTheStage) {
    testhost::SetKey(DIK_RETURN, true);
    // The bare name works because SetUp has moved into the picture folder. Stage 2 loads
    // Stage03.bmp, the one removed here.
    std::remove(PictureName(2).c_str());
    g_nStage = 2;

    SetupStage();

    EXPECT_FALSE(g_Stage.HasPicture());
    ASSERT_EQ(testhost::MessageBoxes().size(), 1u);
    EXPECT_EQ(testhost::MessageBoxes()[0].text, "그림 읽기 실패");
    EXPECT_EQ(g_nGameMode, GM_STAGE_INTRO);
    EXPECT_EQ(g_Player.m_nX, 210);
}

TEST_F(StageSetupTest, ResultScreenWithSpaceHeldEndsAtOnceAndQuits) {
    struct Case {
        const char* szName;
        void (*pfnScreen)();
        int nMode;
        uint16_t nBanner;
    } const cases[] = {{"defeat", ShowDefeat, GM_DEFEAT, kDefeatColour},
                       {"all clear", ShowAllClear, GM_ALL_CLEAR, kAllClearColour}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        // Quitting destroys the sound bank, so the second case needs the display, banners,
        // keyboard, sounds and hook set up again.
        ResetGame();
        ASSERT_TRUE(g_Display.Init(nullptr, 640, 480, 16, TRUE));
        MakeBanners();
        OpenKeyboard();
        MakeSoundBank(22050);
        testhost::SetKeyReadHook([this] { OnRead(); });
        m_nReads = 0;
        g_nGameMode = c.nMode;
        testhost::SetKey(DIK_SPACE, true);

        c.pfnScreen();

        // A key held since before the screen counts; no fresh press is needed, and the jingle need
        // not finish first.
        EXPECT_EQ(m_nReads, 1);
        EXPECT_EQ(testhost::VoicePlayCount(kJingleSlot), 1);
        ExpectBanner(c.nBanner, true);
        // Quitting destroyed the sound bank and posted the quit with exit code 0.
        EXPECT_EQ(g_pSoundBank, nullptr);
        EXPECT_FALSE(testhost::AudioOpen());
        EXPECT_EQ(testhost::QuitsPosted(), 1);
        EXPECT_EQ(g_nGameMode, c.nMode);
        // The exit code starts at -1, so the 0 checked below must have come from the quit message.
        HostMessage msg = {HM_NONE, 0, -1};
        EXPECT_FALSE(HostGetMessage(&msg));
        EXPECT_EQ(msg.nExitCode, 0);
    }
}

TEST_F(StageSetupTest, ResultScreenWaitsForSpaceOnly) {
    g_nGameMode = GM_DEFEAT;
    m_onRead = [&](int nRead) {
        if (nRead == 2)
            testhost::SetKey(DIK_RETURN, true);
        if (nRead == 6)
            testhost::SetKey(DIK_SPACE, true);
    };
    ShowDefeat();
    // Enter from read 2 on does not end a result screen, the reverse of the stage-clear banner.
    EXPECT_EQ(m_nReads, 6);
    EXPECT_EQ(testhost::QuitsPosted(), 1);
}

TEST_F(StageSetupTest, JingleThatCannotPlayDoesNotHoldTheBanner) {
    // A bank whose jingle slot holds no sound: it never reports the jingle as playing.
    g_pSoundBank = new CSoundBank(nullptr);
    // Eight slots make the jingle's slot 5 a valid index, although nothing is loaded into it.
    g_pSoundBank->SetSlotCount(8);
    g_nStage = 3;
    testhost::SetKey(DIK_RETURN, true);

    SetupStage();

    EXPECT_EQ(m_nReads, 1);
    EXPECT_EQ(g_nGameMode, GM_STAGE_INTRO);
}

TEST_F(StageSetupTest, BannerWithoutAKeyboardDoesNotHangTheGame) {
    // No key could ever end the wait.
    g_Keyboard.Release();
    g_nGameMode = GM_DEFEAT;
    ShowDefeat();
    // Without a keyboard the screen goes straight on to quitting, without a single read.
    EXPECT_EQ(m_nReads, 0);
    EXPECT_EQ(testhost::QuitsPosted(), 1);
}

TEST_F(StageSetupTest, EscapeDuringTheBannerIsHandledAfterIt) {
    // WinMain opens its own keyboard.
    g_Keyboard.Release();
    g_Input.Release();
    // The whole program: start-up in a folder with only the stage pictures, then the main
    // loop, whose first step is the stage-clear banner of stage 1.
    g_nStage = 1;
    size_t nQueuedAtEnter = 0;
    int nPresentsAtEnter = 0;
    // Starting at -1 makes the later check for 0 prove that the hook really reached read 10.
    int nQuitsAtEnter = -1;
    m_onRead = [&](int nRead) {
        // The Escape arrives seven reads before Enter, so the wait has ample chance to take it too
        // early.
        if (nRead == 3)
            testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
        if (nRead == 10) {
            testhost::SetKey(DIK_RETURN, true);
            nQueuedAtEnter = testhost::QueuedMessages();
            nPresentsAtEnter = testhost::PresentCount();
            nQuitsAtEnter = testhost::QuitsPosted();
        }
    };

    const int nExitCode = WinMain(nullptr, nullptr, nullptr, 10);

    EXPECT_EQ(nExitCode, 0);
    EXPECT_EQ(m_nReads, 10);
    // The Escape is still queued at read 10, so the banner's wait takes no messages from the
    // queue.
    EXPECT_EQ(nQueuedAtEnter, 1u);
    EXPECT_EQ(nQuitsAtEnter, 0);
    // The stage was set up, and the Escape then ended the program before any battle frame.
    EXPECT_EQ(g_nGameMode, GM_STAGE_INTRO);
    EXPECT_EQ(g_Player.m_nX, 150);
    // The banner was already presented by read 10, so an equal count means that no frame followed
    // it.
    EXPECT_EQ(testhost::PresentCount(), nPresentsAtEnter);
    EXPECT_EQ(testhost::QuitsPosted(), 1);
    EXPECT_EQ(testhost::QueuedMessages(), 0u);
}

}  // namespace
