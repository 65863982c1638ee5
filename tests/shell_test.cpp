// The shell: launch, its per-frame flight with sounds, camera, drawing and angle text, the
// explosion's ten frames, the damage and the hand-over of the turn.
#include "battle/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "battle/flight.h"
#include "battle_fixture.h"

using namespace battletest;

namespace {

std::vector<std::string> g_events;

class ShellTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        g_events.clear();
        MakeTankSet(16, 12);
        MakeBlastSet(20, 20);
        // Each explosion frame its own colour, to see which one is drawn.
        for (int i = 0; i < kBlastSpriteCount; ++i) {
            SDL_FillRect(g_BlastSprites[i].m_Surface.m_lpDDrawSurface, nullptr,
                         static_cast<uint32_t>(0x0100 + i));
        }
        MakeStage(2000, 1000);
        Paint(0, 600, 2000, 400);  // flat ground from row 600
        g_Player.Init(300, 587, g_PlayerSprites);
        g_Enemy.Init(1700, 587, g_PlayerSprites);
        g_Player.m_nFrame = 6;
        g_Enemy.m_nFrame = 6;
        ASSERT_NO_FATAL_FAILURE(MakeSoundBank(100));
        g_Trace.pfnContact = [](int x, int y, const char* sz, int nIn, int nOut, float fPower) {
            g_events.push_back("contact " + std::to_string(x) + "," + std::to_string(y) + " " + sz +
                               " " + std::to_string(nIn) + "->" + std::to_string(nOut) + " " +
                               std::to_string(fPower));
        };
        g_Trace.pfnExplode = [](int x, int y) {
            g_events.push_back("explode " + std::to_string(x) + "," + std::to_string(y));
        };
        g_Trace.pfnDamage = [](int bPlayer, int nAmount, int nHP) {
            g_events.push_back(std::string(bPlayer ? "player" : "enemy") + " -" +
                               std::to_string(nAmount) + " " + std::to_string(nHP));
        };
    }

    // Fires as a tank does: the battle state first, then the launch.
    void Fire(int x, int y, float fPower, int nAngle) {
        g_Stage.m_nBattleState = BS_SHELL_FLYING;
        g_Shell.Launch(x, y, fPower, nAngle);
    }

    // Battle frames of the shell until the state leaves flight; returns how many.
    int FlyToRest() {
        int n = 0;
        while (g_Stage.m_nBattleState == BS_SHELL_FLYING && n < 10000) {
            g_Shell.Update();
            ++n;
        }
        return n;
    }

    // An explosion at (x, y), ready for its first frame.
    void ExplodeAt(int x, int y) {
        g_Shell.m_bActive = 1;
        g_Shell.m_nX = x;
        g_Shell.m_nY = y;
        g_Stage.m_nBattleState = BS_EXPLODING;
        g_nBlastFrame = 10;
    }
};

TEST_F(ShellTest, LaunchAndRestart) {
    g_Shell.Launch(100, 200, 7.5f, 450);
    EXPECT_EQ(g_Shell.m_nX0, 100);
    EXPECT_EQ(g_Shell.m_nY0, 200);
    EXPECT_EQ(g_Shell.m_fPower, 7.5f);
    EXPECT_EQ(g_Shell.m_nAngle, 450);
    EXPECT_EQ(g_Shell.m_dAngle, HeadingToRadians(450));
    EXPECT_EQ(g_Shell.m_nX, 0);
    EXPECT_EQ(g_Shell.m_nY, 0);
    EXPECT_EQ(g_Shell.m_fTime, 0.0f);
    EXPECT_EQ(g_Shell.m_bActive, 1);

    g_Shell.m_nX = 130;
    g_Shell.m_nY = 150;
    g_Shell.m_fTime = 3.0f;
    g_Shell.Restart();
    EXPECT_EQ(g_Shell.m_nX0, 130);
    EXPECT_EQ(g_Shell.m_nY0, 150);
    EXPECT_EQ(g_Shell.m_fTime, 0.0f);
    EXPECT_EQ(g_Shell.m_nAngle, 450);
    EXPECT_EQ(g_Shell.m_fPower, 7.5f);
}

TEST_F(ShellTest, InactiveShellDoesNothing) {
    g_Stage.m_nBattleState = BS_SHELL_FLYING;
    g_Shell.m_nX0 = 500;
    g_Shell.Update();
    EXPECT_EQ(g_Shell.m_fTime, 0.0f);
    EXPECT_EQ(g_Stage.m_rcCamera.left, 0);
}

// One flight step per battle frame, the camera jumping along, the shell drawn where the camera
// stood before it followed.
TEST_F(ShellTest, EachFrameFliesOneStepAndTheCameraFollows) {
    std::vector<std::pair<int, int>> flight;
    static std::vector<std::pair<int, int>>* s_pFlight = &flight;
    g_Trace.pfnFlight = [](int x, int y) { s_pFlight->push_back({x, y}); };
    g_Stage.m_rcCamera = RECT{0, 0, 640, 480};
    MakeFrame(&g_PlayerSprites[9], 1, 1, 0, 0, kRed);
    Fire(1000, 500, 10.0f, 315);

    const int expected[][2] = {{1003, 496}, {1007, 492}, {1010, 489}};
    int nCameraX = 0, nCameraY = 0;
    for (const auto& p : expected) {
        ClearBack(0);
        g_Shell.Update();
        EXPECT_EQ(g_Shell.m_nX, p[0]);
        EXPECT_EQ(g_Shell.m_nY, p[1]);
        // Drawn with the camera of the previous frame.
        const int sx = p[0] - nCameraX, sy = p[1] - nCameraY;
        if (sx >= 0 && sx < 640 && sy >= 0 && sy < 480) {
            EXPECT_EQ(BackPixel(sx, sy), kRed);
        }
        EXPECT_EQ(g_Stage.m_rcCamera.left, p[0] - 320);
        EXPECT_EQ(g_Stage.m_rcCamera.top, p[1] - 240);
        nCameraX = g_Stage.m_rcCamera.left;
        nCameraY = g_Stage.m_rcCamera.top;
    }
    ASSERT_EQ(flight.size(), 3u);
    EXPECT_EQ(flight[2], std::make_pair(1010, 489));
}

TEST_F(ShellTest, BouncesCostPowerAndSoundUntilTheShellRests) {
    // Power 5 bounces at 3 and 1, then rests: contact number 3 = ceil(5 / 2).
    Fire(1000, 590, 5.0f, 0);
    FlyToRest();
    EXPECT_EQ(g_Stage.m_nBattleState, BS_EXPLODING);
    EXPECT_EQ(testhost::VoicePlayCount(SND_BOUNCE), 2);
    EXPECT_EQ(testhost::VoicePlayCount(SND_EXPLODE), 1);
    EXPECT_EQ(g_Shell.m_fPower, 0.0f);
    ASSERT_EQ(g_events.size(), 4u);
    EXPECT_EQ(g_events[0].substr(g_events[0].size() - 8), "3.000000");
    EXPECT_EQ(g_events[2].substr(g_events[2].size() - 9), "-1.000000");
    EXPECT_EQ(g_events[3],
              "explode " + std::to_string(g_Shell.m_nX) + "," + std::to_string(g_Shell.m_nY));
}

TEST_F(ShellTest, PowerUpToTwoExplodesAtTheFirstContactWithoutABounce) {
    for (float fPower : {0.0f, 2.0f}) {
        SCOPED_TRACE(fPower);
        g_events.clear();
        const int nExplosions = testhost::VoicePlayCount(SND_EXPLODE);
        Fire(1000, 590, fPower, 0);
        FlyToRest();
        EXPECT_EQ(g_Stage.m_nBattleState, BS_EXPLODING);
        EXPECT_EQ(testhost::VoicePlayCount(SND_BOUNCE), 0);
        EXPECT_EQ(testhost::VoicePlayCount(SND_EXPLODE), nExplosions + 1);
        ASSERT_EQ(g_events.size(), 2u);
        EXPECT_EQ(g_events[0].rfind("contact", 0), 0u);
    }
}

// The angle text shows in every flight step but the one that explodes.
TEST_F(ShellTest, AngleTextInEveryStepButTheExplodingOne) {
    if (CDisplay::m_pFont == nullptr) {
        GTEST_SKIP() << "no font on this machine";
    }
    auto RedInTextBox = [] {
        for (int y = 20; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (BackPixel(x, y) == kRed)
                    return true;
        return false;
    };
    // Keep the shell itself out of the text's corner.
    g_PlayerSprites[9].Set(0, 0, 2, 2);
    Fire(1000, 590, 0.0f, 90);
    ClearBack(0);
    g_Shell.Update();
    ASSERT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
    EXPECT_TRUE(RedInTextBox());
    while (g_Stage.m_nBattleState == BS_SHELL_FLYING) {
        ClearBack(0);
        g_Shell.Update();
    }
    EXPECT_FALSE(RedInTextBox());
}

// The contact frame draws explosion frame 0; nine more follow; the eleventh hands over.
TEST_F(ShellTest, ExplosionDrawsTenFramesThenHandsOver) {
    g_Stage.m_rcCamera = RECT{700, 300, 1340, 780};
    Fire(1000, 590, 0.0f, 90);
    FlyToRest();
    const int x = g_Shell.m_nX - g_Stage.m_rcCamera.left;
    const int y = g_Shell.m_nY - g_Stage.m_rcCamera.top;
    // FlyToRest ran the contact frame, which drew frame 0.
    EXPECT_EQ(g_nBlastFrame, 1);
    EXPECT_EQ(BackPixel(x, y), 0x0100);
    for (int i = 1; i < 10; ++i) {
        g_Shell.Update();
        EXPECT_EQ(g_nBlastFrame, i + 1);
        EXPECT_EQ(BackPixel(x, y), 0x0100 + i);
        EXPECT_EQ(g_Stage.m_nBattleState, BS_EXPLODING);
    }
    g_nScrollX = 7;
    g_bMouseScroll = 1;
    ClearBack(0);
    g_Shell.Update();
    EXPECT_EQ(BackPixel(x, y), 0) << "the hand-over frame draws nothing of the shell";
    EXPECT_EQ(g_Stage.m_nBattleState, BS_ENEMY_TURN);
    EXPECT_EQ(g_Stage.m_bPlayerFires, 0);
    EXPECT_EQ(g_Stage.m_bCameraLock, 1);
    EXPECT_EQ(g_bMouseScroll, 0);
    EXPECT_EQ(g_nScrollX, 7) << "the offsets come back at the next scroll";
    EXPECT_EQ(g_nBlastFrame, 0);
    EXPECT_EQ(g_Shell.m_bActive, 0);
    g_Shell.Update();
    EXPECT_EQ(g_Stage.m_nBattleState, BS_ENEMY_TURN);
}

TEST_F(ShellTest, DamageIsOverlapWidthPlusHeight) {
    const struct {
        int dx, dy, nDamage;
    } cases[] = {
        {10, 5, 50},                  // overlap 26 x 24
        {0, 0, 56},                   // the whole tank box: 32 + 24
        {35, 0, 25},                  // 1 x 24
        {36, 0, 0},                   // boxes that only touch
        {0, 32, 0},  {-30, -25, 13},  // 6 x 7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        g_Player.m_nHP = 300;
        g_Shell.m_nX = g_Player.m_nX + c.dx;
        g_Shell.m_nY = g_Player.m_nY + c.dy;
        const int nHits = testhost::VoicePlayCount(SND_HIT);
        g_Shell.ApplyDamage();
        EXPECT_EQ(g_Player.m_nHP, 300 - c.nDamage);
        EXPECT_EQ(testhost::VoicePlayCount(SND_HIT), nHits + (c.nDamage > 0 ? 1 : 0));
        EXPECT_EQ(g_nGameMode, GM_BATTLE);
    }
}

TEST_F(ShellTest, OneBlastHurtsBothTanksPlayerFirst) {
    g_Enemy.m_nX = g_Player.m_nX + 40;
    g_Shell.m_nX = g_Player.m_nX + 20;
    g_Shell.m_nY = g_Player.m_nY;
    g_Shell.ApplyDamage();
    EXPECT_EQ(testhost::VoicePlayCount(SND_HIT), 2);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0], "player -40 260");  // 16 + 24
    EXPECT_EQ(g_events[1], "enemy -40 260");
}

struct EndCase {
    const char* szName;
    int nStage;
    int nPlayerHP, nEnemyHP;
    int nMode, nStageAfter;
    int nDowns, nJingles;
};

TEST_F(ShellTest, DestroyedTanksEndTheBattle) {
    const EndCase cases[] = {
        {"player destroyed", 0, 10, 300, GM_DEFEAT, 0, 1, 0},
        {"computer destroyed", 0, 300, 10, GM_STAGE_CLEAR, 1, 0, 1},
        {"computer destroyed on stage 3", 3, 300, 10, GM_STAGE_CLEAR, 4, 0, 1},
        {"computer destroyed on the last stage", 4, 300, 10, GM_ALL_CLEAR, 4, 0, 1},
        {"both destroyed", 2, 10, 10, GM_STAGE_CLEAR, 3, 1, 1},
        {"both destroyed on the last stage", 4, 10, 10, GM_ALL_CLEAR, 4, 1, 1},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const int nDowns = testhost::VoicePlayCount(SND_PLAYER_DOWN);
        const int nJingles = testhost::VoicePlayCount(SND_JINGLE);
        g_nGameMode = GM_BATTLE;
        g_nStage = c.nStage;
        g_Stage.m_nBattleState = BS_EXPLODING;
        g_Stage.m_bPlayerFires = 1;
        g_Player.m_nHP = c.nPlayerHP;
        g_Enemy.m_nHP = c.nEnemyHP;
        g_Enemy.m_nX = g_Player.m_nX + 40;
        g_Shell.m_nX = g_Player.m_nX + 20;
        g_Shell.m_nY = g_Player.m_nY;
        g_Shell.ApplyDamage();
        EXPECT_EQ(g_nGameMode, c.nMode);
        EXPECT_EQ(g_nStage, c.nStageAfter);
        EXPECT_GE(g_Player.m_nHP, 0);
        EXPECT_GE(g_Enemy.m_nHP, 0);
        EXPECT_EQ(testhost::VoicePlayCount(SND_PLAYER_DOWN), nDowns + c.nDowns);
        EXPECT_EQ(testhost::VoicePlayCount(SND_JINGLE), nJingles + c.nJingles);
        if (c.nEnemyHP == 10) {
            EXPECT_EQ(g_Enemy.m_nHP, 0);
            EXPECT_EQ(g_Stage.m_nBattleState, BS_ENEMY_TURN);
            EXPECT_EQ(g_Stage.m_bPlayerFires, 0);
        }
        if (c.nPlayerHP == 10) {
            EXPECT_EQ(g_Player.m_nHP, 0);
        }
    }
}

TEST_F(ShellTest, HandOverFollowsTheNextShooterFlag) {
    // The player's shot: the computer's turn; the player's pose becomes idle unless firing.
    for (int nFrame : {13, 15}) {
        ExplodeAt(1000, 500);
        g_Stage.m_bPlayerFires = 1;
        g_Player.m_nFrame = nFrame;
        g_Player.m_nMovePoints = 3;
        g_Shell.Update();
        EXPECT_EQ(g_Stage.m_nBattleState, BS_ENEMY_TURN);
        EXPECT_EQ(g_Stage.m_bPlayerFires, 0);
        EXPECT_EQ(g_Player.m_nFrame, nFrame == 15 ? 15 : 6);
        EXPECT_EQ(g_Player.m_nMovePoints, 3);
    }

    // The computer's shot: the player's turn with fresh move points and a new walk chosen.
    ExplodeAt(1000, 500);
    g_Stage.m_bPlayerFires = 0;
    g_Enemy.m_nFrame = 14;
    g_Enemy.m_nWalkDir = 9;
    g_Enemy.m_nWalkLeft = 500;
    g_Player.m_nMovePoints = 0;
    g_Shell.Update();
    EXPECT_EQ(g_Stage.m_nBattleState, BS_PLAYER_TURN);
    EXPECT_EQ(g_Stage.m_bPlayerFires, 1);
    EXPECT_EQ(g_Enemy.m_nFrame, 6);
    EXPECT_EQ(g_Player.m_nMovePoints, 150);
    EXPECT_TRUE(g_Enemy.m_nWalkDir == 0 || g_Enemy.m_nWalkDir == 1);
    EXPECT_GE(g_Enemy.m_nWalkLeft, 0);
    EXPECT_LT(g_Enemy.m_nWalkLeft, 200);
    EXPECT_EQ(g_Stage.m_bCameraLock, 1);
}

// The computer destroyed by its own shot: the flag as it was before the damage decides.
TEST_F(ShellTest, ComputerDestroyedByItsOwnShotGivesThePlayersTurn) {
    g_Enemy.m_nHP = 5;
    ExplodeAt(g_Enemy.m_nX, g_Enemy.m_nY);
    g_Stage.m_bPlayerFires = 0;
    g_Shell.Update();
    EXPECT_EQ(g_nGameMode, GM_STAGE_CLEAR);
    EXPECT_EQ(g_Stage.m_nBattleState, BS_PLAYER_TURN);
    EXPECT_EQ(g_Stage.m_bPlayerFires, 1);
}

// A stage won by the player's shot leaves the flag at 0: in the next stage the player's first
// shot is followed by another turn of the player's.
TEST_F(ShellTest, NextShooterFlagCarriesAcrossAStage) {
    ASSERT_EQ(g_Input.Create(nullptr, nullptr), S_OK);
    ASSERT_EQ(g_Keyboard.Create(nullptr, &g_Input), S_OK);
    g_Enemy.m_nHP = 5;
    ExplodeAt(g_Enemy.m_nX, g_Enemy.m_nY);
    g_Stage.m_bPlayerFires = 1;
    g_Shell.Update();
    ASSERT_EQ(g_nGameMode, GM_STAGE_CLEAR);
    ASSERT_EQ(g_nStage, 1);
    EXPECT_EQ(g_Stage.m_bPlayerFires, 0);

    // The stage-clear banner waits for Enter.
    testhost::SetKey(DIK_RETURN, true);
    SetupStage();
    testhost::SetKey(DIK_RETURN, false);
    EXPECT_EQ(g_Stage.m_bPlayerFires, 0);
    g_nGameMode = GM_BATTLE;
    g_Stage.m_nBattleState = BS_SHELL_FLYING;
    g_Stage.m_bCameraLock = 0;
    g_Player.m_nMovePoints = 20;

    ExplodeAt(g_Player.m_nX + 500, g_Player.m_nY);
    g_Shell.Update();
    EXPECT_EQ(g_Stage.m_nBattleState, BS_PLAYER_TURN);
    EXPECT_EQ(g_Stage.m_bPlayerFires, 1);
    EXPECT_EQ(g_Player.m_nMovePoints, 150);
}

// Without a picture a shell bounces inside the screen box and still comes to rest.
TEST_F(ShellTest, WithoutAPictureTheShellStillExplodes) {
    g_Stage.m_Surface.Release();
    Fire(320, 240, 15.0f, 300);
    const int nFrames = FlyToRest();
    EXPECT_LT(nFrames, 10000);
    EXPECT_EQ(g_Stage.m_nBattleState, BS_EXPLODING);
    EXPECT_EQ(g_Stage.m_rcCamera.left, 0);
    EXPECT_EQ(g_Stage.m_rcCamera.top, 0);
}

// No sound bank: the flight and the damage go on in silence.
TEST_F(ShellTest, NoSoundBankIsSilent) {
    delete g_pSoundBank;
    g_pSoundBank = nullptr;
    g_Player.m_nHP = 10;
    Fire(g_Player.m_nX, g_Player.m_nY - 20, 3.0f, 90);
    FlyToRest();
    EXPECT_EQ(g_Stage.m_nBattleState, BS_EXPLODING);
    g_Shell.ApplyDamage();
    EXPECT_EQ(g_nGameMode, GM_DEFEAT);
}

}  // namespace
