// The computer's tank: when it acts, walking with its sound, setting up the search, firing the
// found shot with the stage's jitter or a random one, the aiming mark, settling and drawing.
#include "battle/enemy.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "battle_fixture.h"

using namespace battletest;

namespace {

constexpr uint32_t kMarkColor = 0x001F;
// At rest on the ground from row 600 with hot spot (16, 12).
constexpr int kRestY = 589;

class EnemyTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        MakeTankSet(16, 12);
        MakeBlastSet(20, 20);
        MakeFrame(&g_UiSprites[4], 1, 1, 0, 0, kMarkColor);
        MakeStage(3000, 1000);
        Paint(0, 600, 3000, 400);
        g_Player.Init(300, kRestY, g_PlayerSprites);
        g_Enemy.Init(1700, kRestY, g_PlayerSprites);
        g_Enemy.m_nFrame = 6;
        g_Stage.m_nBattleState = BS_ENEMY_TURN;
        // Sounds of a second, so a started one is still playing in the next frames.
        ASSERT_NO_FATAL_FAILURE(MakeSoundBank(22050));
    }

    void Frame() {
        testhost::AdvanceClock(16);
        g_Enemy.Update();
    }

    // The player's tank where the first trial (heading 0, power 0) lands on it.
    void PlayerBesideTheEnemy() {
        g_Player.m_nX = g_Enemy.m_nX + 20;
        g_Player.m_nY = g_Enemy.m_nY;
    }
};

TEST_F(EnemyTest, InitResetsTheTurnButKeepsAnimationAndAim) {
    g_Enemy.m_nFrame = 14;
    g_Enemy.m_nAnimTick = 5;
    g_Enemy.m_bMoved = 1;
    g_Enemy.m_fFirePower = 3.5f;
    g_Enemy.m_rcTarget = RECT{1, 2, 3, 4};
    g_Enemy.m_nWalkLeft = 9;
    g_Enemy.m_nWalkDir = 1;
    g_Enemy.m_nFireAngle = 7;
    g_Enemy.m_nAiState = AI_SEARCHING;
    g_Enemy.m_bAirborne = 1;
    g_Enemy.m_nHP = 0;
    g_Enemy.Init(5, 6, g_PlayerSprites);
    EXPECT_EQ(g_Enemy.m_nX, 5);
    EXPECT_EQ(g_Enemy.m_nY, 6);
    EXPECT_EQ(g_Enemy.m_nHP, 300);
    EXPECT_EQ(g_Enemy.m_nWalkLeft, 0);
    EXPECT_EQ(g_Enemy.m_nWalkDir, 0);
    EXPECT_EQ(g_Enemy.m_nFireAngle, 0);
    EXPECT_EQ(g_Enemy.m_nAiState, AI_READY);
    EXPECT_EQ(g_Enemy.m_bAirborne, 0);
    EXPECT_EQ(g_Enemy.m_nFrame, 14);
    EXPECT_EQ(g_Enemy.m_nAnimTick, 5);
    EXPECT_EQ(g_Enemy.m_bMoved, 1);
    EXPECT_EQ(g_Enemy.m_fFirePower, 3.5f);
    EXPECT_EQ(g_Enemy.m_rcTarget.right, 3);
}

TEST_F(EnemyTest, ActsOnlyInItsTurnWithTheCameraArrivedInBattle) {
    const struct {
        const char* szName;
        int nState, bLock, nMode;
        bool bActs;
    } cases[] = {
        {"its turn", BS_ENEMY_TURN, 0, GM_BATTLE, true},
        {"camera panning", BS_ENEMY_TURN, 1, GM_BATTLE, false},
        {"player's turn", BS_PLAYER_TURN, 0, GM_BATTLE, false},
        {"shell flying", BS_SHELL_FLYING, 0, GM_BATTLE, false},
        {"stage intro", BS_ENEMY_TURN, 0, GM_STAGE_INTRO, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        g_Stage.m_nBattleState = c.nState;
        g_Stage.m_bCameraLock = c.bLock;
        // Far from the tank, so a pan cannot arrive and release the lock in these frames.
        g_Stage.m_rcCamera = RECT{0, 0, 640, 480};
        g_nGameMode = c.nMode;
        g_Enemy.m_nWalkLeft = 5;
        g_Enemy.m_nAiState = AI_READY;
        Frame();
        EXPECT_EQ(g_Enemy.m_nWalkLeft, c.bActs ? 4 : 5);
        g_Enemy.m_nWalkLeft = 0;
        Frame();
        EXPECT_EQ(g_Enemy.m_nAiState, c.bActs ? AI_SEARCHING : AI_READY);
    }
}

// While it falls it does not act; its turn goes on once it has landed.
TEST_F(EnemyTest, NoActingWhileAirborne) {
    g_Enemy.m_nY = kRestY - 20;
    g_Enemy.m_nWalkLeft = 50;
    g_Enemy.m_nWalkDir = 1;
    // Init left it on the ground, so the first frame acts, then settling finds the air.
    Frame();
    EXPECT_EQ(g_Enemy.m_nWalkLeft, 49);
    EXPECT_EQ(g_Enemy.m_bAirborne, 1);
    int nFalling = 0;
    while (g_Enemy.m_bAirborne == 1 && nFalling < 50) {
        Frame();
        ++nFalling;
        if (g_Enemy.m_bAirborne == 1) {
            EXPECT_EQ(g_Enemy.m_nWalkLeft, 49);
        }
    }
    EXPECT_GT(nFalling, 5);
    EXPECT_EQ(g_Enemy.m_nWalkLeft, 49);
    Frame();
    EXPECT_EQ(g_Enemy.m_nWalkLeft, 48);
}

TEST_F(EnemyTest, WalksItsDistanceWithTheWalkingSoundThenSetsUpTheSearch) {
    g_Enemy.m_nWalkLeft = 30;
    g_Enemy.m_nWalkDir = 0;
    for (int i = 0; i < 30; ++i) {
        Frame();
        EXPECT_TRUE(testhost::VoicePlayCount(SND_WALK) >= 1);
        ASSERT_TRUE(g_pSoundBank->IsPlaying(SND_WALK)) << "frame " << i;
    }
    EXPECT_EQ(g_Enemy.m_nX, 1670);
    EXPECT_EQ(testhost::VoicePlayCount(SND_WALK), 1) << "started once, kept playing";
    // Frames 0, 1, 2 of the walk to the left, one per twelve walking frames.
    EXPECT_EQ(g_Enemy.m_nFrame, 1);

    g_Player.m_nX = 250;
    Frame();
    EXPECT_FALSE(g_pSoundBank->IsPlaying(SND_WALK));
    EXPECT_EQ(g_Enemy.m_nAiState, AI_SEARCHING);
    EXPECT_EQ(g_Enemy.m_nFrame, 11);
    EXPECT_EQ(g_nSearchAngle, 0);
    EXPECT_EQ(g_fSearchPower, 0.0f);
    EXPECT_EQ(g_Enemy.m_rcTarget.left, 234);
    EXPECT_EQ(g_Enemy.m_rcTarget.top, kRestY - 12);
    EXPECT_EQ(g_Enemy.m_rcTarget.right, 266);
    EXPECT_EQ(g_Enemy.m_rcTarget.bottom, kRestY + 12);
}

TEST_F(EnemyTest, WalkingSoundStopsInAFrameWithoutWalking) {
    g_Enemy.m_nWalkLeft = 2;
    Frame();
    ASSERT_TRUE(g_pSoundBank->IsPlaying(SND_WALK));
    g_Stage.m_nBattleState = BS_PLAYER_TURN;
    Frame();
    EXPECT_FALSE(g_pSoundBank->IsPlaying(SND_WALK));
}

// A blocked walk still uses up its frames, and the wall test picks a direction.
TEST_F(EnemyTest, BlockedWalkUsesUpFrames) {
    Paint(1716, 550, 3, 50);  // a wall at the right leading column
    g_Enemy.m_nWalkDir = 1;
    g_Enemy.m_nWalkLeft = 1;
    g_Enemy.Walk(1);
    EXPECT_EQ(g_Enemy.m_nX, 1700);
    EXPECT_EQ(g_Enemy.m_nWalkLeft, 0);
    EXPECT_EQ(g_Enemy.m_bMoved, 1);
    g_Enemy.Walk(1);
    EXPECT_EQ(g_Enemy.m_nWalkLeft, 0) << "never below 0";

    // Any direction but 0 and 1 neither steps nor animates.
    g_Enemy.m_nWalkLeft = 3;
    g_Enemy.m_nAnimTick = 0;
    g_Enemy.Walk(2);
    EXPECT_EQ(g_Enemy.m_nX, 1700);
    EXPECT_EQ(g_Enemy.m_nAnimTick, 0);
    EXPECT_EQ(g_Enemy.m_nWalkLeft, 2);
}

TEST_F(EnemyTest, AnimationTables) {
    const struct {
        const char* szName;
        int nDirection;  // -1: idle through Update
        int nStart;
        int anFrames[4];
    } cases[] = {
        {"idle", -1, 6, {7, 8, 6, 7}},
        {"left", 0, 6, {0, 1, 2, 0}},
        {"right", 1, 8, {3, 4, 5, 3}},
        {"aiming", -1, 11, {12, 13, 14, 14}},
        {"aiming while walking", 0, 12, {13, 14, 14, 14}},
        {"shell frame", -1, 9, {0, 6, 7, 8}},
    };
    g_Stage.m_nBattleState = BS_PLAYER_TURN;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        g_Enemy.m_nFrame = c.nStart;
        g_Enemy.m_nAnimTick = 0;
        g_Enemy.m_bMoved = 0;
        for (int nAdvance = 0; nAdvance < 4; ++nAdvance) {
            for (int nCall = 1; nCall <= 12; ++nCall) {
                const int nBefore = g_Enemy.m_nFrame;
                if (c.nDirection < 0) {
                    g_Enemy.Update();
                } else {
                    g_Enemy.m_nWalkLeft = 10;
                    g_Enemy.Walk(c.nDirection);
                    g_Enemy.m_nX = 1700;
                    g_Enemy.m_nY = kRestY;
                }
                if (nCall < 12) {
                    ASSERT_EQ(g_Enemy.m_nFrame, nBefore) << "call " << nCall;
                }
            }
            EXPECT_EQ(g_Enemy.m_nFrame, c.anFrames[nAdvance]) << "advance " << nAdvance;
        }
    }
}

// The dice decide: an even throw walks right, an odd one left; the walk is 0 to 199 frames.
TEST_F(EnemyTest, NewTurnThrowsTheDice) {
    std::set<int> directions;
    for (int64_t nSecond = 1000; nSecond < 1040; ++nSecond) {
        testhost::SetCalendarStart(nSecond);
        testhost::SetClock(0);
        const int nThrow = Dice(100);
        const int nWalk = Dice(200);
        g_Enemy.NewTurn();
        EXPECT_EQ(g_Enemy.m_nWalkDir, nThrow % 2 == 0 ? 1 : 0);
        EXPECT_EQ(g_Enemy.m_nWalkLeft, nWalk);
        directions.insert(g_Enemy.m_nWalkDir);
    }
    EXPECT_EQ(directions.size(), 2u);
}

// The found shot gets Dice(jitter) degrees more on the early stages, nothing on the last two.
TEST_F(EnemyTest, FoundShotIsFiredWithTheStagesJitter) {
    const int anJitter[5] = {3, 3, 2, 0, 0};
    for (int nStage = 0; nStage < 5; ++nStage) {
        std::set<int> angles;
        for (int64_t nSecond = 2000; nSecond < 2020; ++nSecond) {
            SCOPED_TRACE("stage " + std::to_string(nStage) + " second " + std::to_string(nSecond));
            testhost::SetCalendarStart(nSecond);
            testhost::SetClock(0);
            g_nStage = nStage;
            g_Stage.m_nBattleState = BS_ENEMY_TURN;
            g_Enemy.m_nAiState = AI_READY;
            g_Enemy.m_nWalkLeft = 0;
            PlayerBesideTheEnemy();
            const int nSpoil = anJitter[nStage] != 0 ? Dice(anJitter[nStage]) : 0;
            Frame();  // sets up the search
            ASSERT_EQ(g_Enemy.m_nAiState, AI_SEARCHING);
            testhost::SetClock(0);
            g_Enemy.Update();  // the first trial hits and fires
            ASSERT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
            EXPECT_EQ(g_Enemy.m_nFireAngle, nSpoil);
            EXPECT_EQ(g_Enemy.m_fFirePower, 0.0f);
            EXPECT_EQ(g_Shell.m_nAngle, nSpoil);
            EXPECT_EQ(g_Shell.m_nX0, g_Enemy.m_nX);
            EXPECT_EQ(g_Shell.m_nY0, g_Enemy.m_nY);
            EXPECT_EQ(g_Enemy.m_nAiState, AI_READY);
            angles.insert(g_Enemy.m_nFireAngle);
        }
        EXPECT_EQ(static_cast<int>(angles.size()), anJitter[nStage] > 0 ? anJitter[nStage] : 1);
    }
}

// A search that gave up fires a whole-number power from 5 to 14 at any heading.
TEST_F(EnemyTest, GivenUpSearchFiresARandomShot) {
    std::set<int> powers;
    for (int64_t nSecond = 3000; nSecond < 3060; ++nSecond) {
        SCOPED_TRACE(nSecond);
        testhost::SetCalendarStart(nSecond);
        testhost::SetClock(0);
        const int nPower = Dice(10) + 5;
        const int nAngle = Dice(360);
        g_Stage.m_nBattleState = BS_ENEMY_TURN;
        g_Enemy.m_nAiState = AI_SEARCHING;
        g_nSearchAngle = 444;
        g_fSearchPower = 18.5f;
        g_bMouseScroll = 1;
        g_nScrollX = 3;
        g_nScrollY = 3;
        const int nFires = testhost::VoicePlayCount(SND_FIRE);
        g_Enemy.Update();
        ASSERT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
        EXPECT_EQ(g_Enemy.m_fFirePower, static_cast<float>(nPower));
        EXPECT_EQ(g_Enemy.m_nFireAngle, nAngle);
        EXPECT_EQ(g_Shell.m_fPower, static_cast<float>(nPower));
        EXPECT_EQ(testhost::VoicePlayCount(SND_FIRE), nFires + 1);
        EXPECT_EQ(g_bMouseScroll, 0);
        EXPECT_EQ(g_nScrollX, 0);
        EXPECT_EQ(g_nScrollY, 0);
        powers.insert(nPower);
    }
    EXPECT_GT(powers.size(), 3u);
}

// The mark shows from the set-up frame to the frame before the shot, 30 pixels above the tank.
TEST_F(EnemyTest, AimingMarkWhileSearching) {
    g_Enemy.m_nX = 500;
    g_Player.m_nX = 100;  // out of reach of the first trials
    g_Stage.m_rcCamera = RECT{180, 349, 820, 829};
    auto MarkShown = [] {
        const int sx = g_Enemy.m_nX - g_Stage.m_rcCamera.left;
        const int sy = g_Enemy.m_nY - g_Stage.m_rcCamera.top - 30;
        return BackPixel(sx, sy) == kMarkColor;
    };
    ClearBack(0);
    Frame();
    ASSERT_EQ(g_Enemy.m_nAiState, AI_SEARCHING);
    EXPECT_TRUE(MarkShown());
    ClearBack(0);
    Frame();
    ASSERT_EQ(g_Enemy.m_nAiState, AI_SEARCHING);
    EXPECT_TRUE(MarkShown());

    // The shot's frame: the state is back to ready before the drawing.
    PlayerBesideTheEnemy();
    g_Enemy.m_rcTarget = RECT{g_Enemy.m_nX - 100, 0, g_Enemy.m_nX + 100, 1000};
    ClearBack(0);
    Frame();
    ASSERT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
    EXPECT_FALSE(MarkShown());
}

TEST_F(EnemyTest, FollowsTheCameraInItsTurn) {
    g_Stage.m_bCameraLock = 1;
    g_Stage.m_rcCamera = RECT{1000, 300, 1640, 780};
    g_Enemy.Update();
    EXPECT_EQ(g_Stage.m_rcCamera.left, 1001);
    EXPECT_EQ(g_Stage.m_rcCamera.top, 301);

    g_Stage.m_nBattleState = BS_PLAYER_TURN;
    g_Enemy.Update();
    EXPECT_EQ(g_Stage.m_rcCamera.left, 1001) << "no follow outside its turn";
}

// No sound bank: the walk and the shot go on in silence.
TEST_F(EnemyTest, NoSoundBank) {
    delete g_pSoundBank;
    g_pSoundBank = nullptr;
    g_Enemy.m_nWalkLeft = 2;
    PlayerBesideTheEnemy();
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
}

}  // namespace
