// The player's tank: control commands, the keyboard handling with the charge and both ways of
// firing, the animation tables and the firing pose, the per-frame update.
#include "battle/player.h"

#include <gtest/gtest.h>

#include <string>

#include "battle_fixture.h"

using namespace battletest;

namespace {

// Arguments of the latest launch and the number of launches since SetUp. The starting power of -1
// keeps "nothing launched" apart from a real launch with power 0, which a tap of the space bar
// gives.
struct Launch {
    int n = 0;
    int bPlayer = -1, x = 0, y = 0, nAngle = 0;
    float fPower = -1.0f;
};
// At namespace scope so that the launch hook, a lambda that captures nothing, can write to it.
Launch g_launch;

class PlayerTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        g_launch = Launch();
        ASSERT_EQ(g_Input.Create(nullptr, nullptr), S_OK);
        ASSERT_EQ(g_Keyboard.Create(nullptr, &g_Input), S_OK);
        MakeTankSet(16, 12);
        MakeStage(2000, 1000);
        Paint(0, 600, 2000, 400);
        // At rest: the ground's top row 600 lies one above the foot row 601.
        g_Player.Init(300, 589, g_PlayerSprites);
        // Init leaves the frame as it was, so each test gets the standing frame 6 from here and
        // not from the test before.
        g_Player.m_nFrame = 6;
        // A fatal failure inside a helper returns from that helper alone; the macro ends SetUp as
        // well.
        ASSERT_NO_FATAL_FAILURE(MakeSoundBank(100));
        g_Trace.pfnLaunch = [](int bPlayer, int x, int y, float fPower, int nAngle) {
            ++g_launch.n;
            g_launch.bPlayer = bPlayer;
            g_launch.x = x;
            g_launch.y = y;
            g_launch.fPower = fPower;
            g_launch.nAngle = nAngle;
        };
    }

    // One frame of keyboard handling with the clock moved on by nMs.
    void Controls(uint32_t nMs = 50) {
        // The clock moves first, so that this frame's handling sees the new time. The default 50
        // ms is longer than the 40 ms of a charge step, so one call adds one step.
        testhost::AdvanceClock(nMs);
        g_Keyboard.Update();
        HandlePlayerControls();
    }

    // Changes the key's state on the test host alone; the game reacts at the next Controls(). A
    // key stays down until it is released here.
    void Hold(int nKey, bool bDown = true) { testhost::SetKey(nKey, bDown); }
};

TEST_F(PlayerTest, InitKeepsTheAnimationAndSpeed) {
    // Every value differs from what Init writes or would plausibly leave, so kept fields (13, 4,
    // 1, 2) can be told from reset ones (angle 77 to 0, hit points 3 to 300).
    g_Player.m_nFrame = 13;
    g_Player.m_nAnimTick = 4;
    g_Player.m_bMoved = 1;
    g_Player.m_nSpeed = 2;
    g_Player.m_nAngle = 77;
    g_Player.m_nHP = 3;
    g_Player.Init(10, 20, g_PlayerSprites);
    EXPECT_EQ(g_Player.m_nX, 10);
    EXPECT_EQ(g_Player.m_nY, 20);
    EXPECT_EQ(g_Player.m_pSprites, g_PlayerSprites);
    EXPECT_EQ(g_Player.m_nHP, 300);
    EXPECT_EQ(g_Player.m_nMovePoints, 150);
    EXPECT_EQ(g_Player.m_nAngle, 0);
    EXPECT_EQ(g_Player.m_nFrame, 13);
    EXPECT_EQ(g_Player.m_nAnimTick, 4);
    EXPECT_EQ(g_Player.m_bMoved, 1);
    EXPECT_EQ(g_Player.m_nSpeed, 2);
}

TEST_F(PlayerTest, AimWrapsWithinOneTo360AndZero) {
    // Up lowers the angle and goes from 1 straight to 360, skipping 0; down raises it and goes
    // from 359 straight to 0, skipping 360. Both ends of the circle therefore occur as stored
    // values and each needs its own rows.
    const struct {
        int nFrom, nKey, nTo;
    } cases[] = {
        {1, DIK_UP, 360}, {360, DIK_UP, 359}, {359, DIK_DOWN, 0}, {360, DIK_DOWN, 0},
        {0, DIK_UP, 360}, {0, DIK_DOWN, 1},   {180, DIK_UP, 179}, {180, DIK_DOWN, 181},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nFrom) + (c.nKey == DIK_UP ? " up" : " down"));
        g_Player.m_nAngle = c.nFrom;
        Hold(c.nKey);
        Controls();
        Hold(c.nKey, false);
        EXPECT_EQ(g_Player.m_nAngle, c.nTo);
    }
}

// Aiming works in every state and costs a point each frame while any are left.
TEST_F(PlayerTest, AimingCostsMovePointsInAnyState) {
    for (int nState : {BS_PLAYER_TURN, BS_ENEMY_TURN, BS_SHELL_FLYING, BS_EXPLODING}) {
        SCOPED_TRACE(nState);
        g_Stage.m_nBattleState = nState;
        g_Stage.m_bCameraLock = 1;
        g_Player.m_nMovePoints = 5;
        g_Player.m_nAngle = 100;
        Hold(DIK_UP);
        // Ten frames on five points: the angle still moves ten steps, 100 to 90, while the points
        // stop at 0 and do not go negative.
        for (int i = 0; i < 10; ++i)
            Controls();
        Hold(DIK_UP, false);
        EXPECT_EQ(g_Player.m_nAngle, 90);
        EXPECT_EQ(g_Player.m_nMovePoints, 0);
        EXPECT_EQ(g_Player.m_nX, 300);
    }
}

TEST_F(PlayerTest, WalkingNeedsTheTurnTheCameraAndMovePoints) {
    // Each refused row differs from "left" or "right" in one condition, so a failure points at the
    // check that broke. A refused walk costs no point, unlike a step blocked by the ground.
    const struct {
        const char* szName;
        int nState, bLock, nPoints, nKey, nX, nPointsAfter;
    } cases[] = {
        {"left", BS_PLAYER_TURN, 0, 5, DIK_LEFT, 299, 4},
        {"right", BS_PLAYER_TURN, 0, 5, DIK_RIGHT, 301, 4},
        {"last point", BS_PLAYER_TURN, 0, 1, DIK_LEFT, 299, 0},
        {"no points", BS_PLAYER_TURN, 0, 0, DIK_LEFT, 300, 0},
        {"camera panning", BS_PLAYER_TURN, 1, 5, DIK_RIGHT, 300, 5},
        {"computer's turn", BS_ENEMY_TURN, 0, 5, DIK_LEFT, 300, 5},
        {"shell flying", BS_SHELL_FLYING, 0, 5, DIK_RIGHT, 300, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        g_Player.m_nX = 300;
        g_Stage.m_nBattleState = c.nState;
        g_Stage.m_bCameraLock = c.bLock;
        g_Player.m_nMovePoints = c.nPoints;
        Hold(c.nKey);
        Controls();
        Hold(c.nKey, false);
        EXPECT_EQ(g_Player.m_nX, c.nX);
        EXPECT_EQ(g_Player.m_nMovePoints, c.nPointsAfter);
    }
}

TEST_F(PlayerTest, BothArrowsRunBothCommandsWhilePointsLast) {
    // Left runs and then right, a point each: the steps cancel out at 300, but both points are
    // gone and the animation tick has moved twice.
    g_Player.m_nMovePoints = 2;
    g_Player.m_nAnimTick = 0;
    Hold(DIK_LEFT);
    Hold(DIK_RIGHT);
    Controls();
    EXPECT_EQ(g_Player.m_nX, 300);
    EXPECT_EQ(g_Player.m_nMovePoints, 0);
    EXPECT_EQ(g_Player.m_nAnimTick, 2);

    // Left comes first and takes the last point, so right is refused: the tank ends at 299 and the
    // tick moves by one, from 2 to 3.
    g_Player.m_nMovePoints = 1;
    Controls();
    EXPECT_EQ(g_Player.m_nX, 299);
    EXPECT_EQ(g_Player.m_nMovePoints, 0);
    EXPECT_EQ(g_Player.m_nAnimTick, 3);
}

TEST_F(PlayerTest, BlockedStepCostsAPointAndAnimates) {
    Paint(316, 540, 5, 60);  // a wall of 60 rows at the right leading column
    g_Player.m_nMovePoints = 10;
    g_Player.m_nAnimTick = 0;
    g_Player.Control(1);
    EXPECT_EQ(g_Player.m_nX, 300);
    EXPECT_EQ(g_Player.m_nMovePoints, 9);
    EXPECT_EQ(g_Player.m_nAnimTick, 1);
    EXPECT_EQ(g_Player.m_bMoved, 1);
    // Commands 0 and 1 are the walks; 9 is neither, and still a point is taken.
    g_Player.Control(9);
    EXPECT_EQ(g_Player.m_nMovePoints, 8);
}

// The frame changes on every twelfth call, to the table entry of the frame then shown.
TEST_F(PlayerTest, AnimationTables) {
    // anFrames holds the frame shown after calls 12, 24, 36 and 48. Standing cycles through 6 to
    // 8, walking left through 0 to 2 and right through 3 to 5, while the charging frames stop at
    // 14 even when the tank walks. Frame 9 leads to 0, which the standing table then takes to 6.
    const struct {
        const char* szName;
        int nCommand;  // -1: idle
        int nStart;
        int anFrames[4];
    } cases[] = {
        {"standing", -1, 6, {7, 8, 6, 7}},
        {"walking left", 0, 6, {0, 1, 2, 0}},
        {"walking right", 1, 6, {3, 4, 5, 3}},
        {"charging while walking", 0, 11, {12, 13, 14, 14}},
        {"from the shell frame", -1, 9, {0, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        g_Player.m_nFrame = c.nStart;
        g_Player.m_nAnimTick = 0;
        // Control leaves this flag at 1, so without the reset the idle row after the walking rows
        // would start differently from the first.
        g_Player.m_bMoved = 0;
        // Enough for a walking row's 48 calls at a point each.
        g_Player.m_nMovePoints = 1000;
        for (int nAdvance = 0; nAdvance < 4; ++nAdvance) {
            for (int nCall = 1; nCall <= 12; ++nCall) {
                const int nBefore = g_Player.m_nFrame;
                if (c.nCommand < 0) {
                    g_Player.Update();
                } else {
                    g_Player.Control(c.nCommand);
                    // Undoes the step, so that all 48 calls start from the same ground.
                    g_Player.m_nX = 300;
                }
                if (nCall < 12) {
                    ASSERT_EQ(g_Player.m_nFrame, nBefore) << "call " << nCall;
                }
            }
            EXPECT_EQ(g_Player.m_nFrame, c.anFrames[nAdvance]) << "advance " << nAdvance;
        }
    }
}

TEST_F(PlayerTest, FiringPoseLastsTenAdvances) {
    g_Player.m_nFrame = 15;
    g_Player.m_nAnimTick = 0;
    // The frame table is consulted on every twelfth call. Calls 12 to 120 count ten advances, and
    // the pose holds through call 131; the eleventh, on call 132, returns to frame 6 and clears
    // the counter.
    for (int nCall = 1; nCall <= 131; ++nCall) {
        g_Player.Update();
        ASSERT_EQ(g_Player.m_nFrame, 15) << "call " << nCall;
    }
    EXPECT_EQ(g_nFirePoseTicks, 10);
    g_Player.Update();
    EXPECT_EQ(g_Player.m_nFrame, 6);
    EXPECT_EQ(g_nFirePoseTicks, 0);
}

TEST_F(PlayerTest, HoldingSpaceChargesAndFiresAtFullCharge) {
    g_Player.m_nAngle = 300;
    // Set to non-zero values so that the checks below can see the shot clear the mouse scroll.
    g_bMouseScroll = 1;
    g_nScrollX = 4;
    g_nScrollY = -9;
    Hold(DIK_SPACE);
    Controls();
    EXPECT_EQ(g_bCharging, 1);
    EXPECT_EQ(g_fPower, 0.0f);
    EXPECT_EQ(g_Player.m_nFrame, 11);
    // Each frame is longer than 0.04 s, so each one adds a step.
    for (int i = 1; i <= 30; ++i) {
        Controls();
        // Multiples of 0.5 are exact in a float, so plain equality holds here.
        ASSERT_EQ(g_fPower, 0.5f * i);
        ASSERT_EQ(g_launch.n, 0);
    }
    // The thirtieth step already brought the power to 15.0 without a launch; it is the following
    // frame that finds the charge full and fires, with the key still down.
    Controls();
    EXPECT_EQ(g_launch.n, 1);
    EXPECT_EQ(g_launch.bPlayer, 1);
    EXPECT_EQ(g_launch.fPower, 15.0f);
    EXPECT_EQ(g_launch.nAngle, 300);
    EXPECT_EQ(g_launch.x, 300);
    EXPECT_EQ(g_launch.y, 589);
    EXPECT_EQ(g_Shell.m_fPower, 15.0f);
    EXPECT_EQ(g_Shell.m_bActive, 1);
    EXPECT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
    EXPECT_EQ(g_Player.m_nFrame, 15);
    // The gauge is cleared after the shell has taken its power, which stays 15.0 in g_Shell.
    EXPECT_EQ(g_fPower, 0.0f);
    EXPECT_EQ(g_bCharging, 0);
    EXPECT_EQ(testhost::VoicePlayCount(SND_FIRE), 1);
    EXPECT_EQ(g_bMouseScroll, 0);
    EXPECT_EQ(g_nScrollX, 0);
    EXPECT_EQ(g_nScrollY, 0);

    // Still held: out of the player's turn the space bar does nothing.
    Controls();
    EXPECT_EQ(g_launch.n, 1);
    EXPECT_EQ(g_bCharging, 0);
}

TEST_F(PlayerTest, ChargeIsPacedByTheTimerNotTheFrames) {
    Hold(DIK_SPACE);
    Controls(5);
    const uint32_t nStart = testhost::Clock();
    for (int i = 0; i < 40; ++i)
        Controls(5);
    // No more than one step per 40 ms of the clock, however many frames ran.
    const uint32_t nSteps = (testhost::Clock() - nStart) / 40 + 1;
    EXPECT_GT(g_fPower, 0.0f);
    EXPECT_LE(g_fPower, 0.5f * nSteps);
    EXPECT_LT(g_fPower, 0.5f * 40);
}

TEST_F(PlayerTest, ATapFiresWithPowerZeroOnTheNextFrame) {
    // The first frame only starts the charge, at power 0, and the next one sees the key up and
    // fires before any step is added.
    Hold(DIK_SPACE);
    Controls();
    Hold(DIK_SPACE, false);
    EXPECT_EQ(g_launch.n, 0);
    Controls();
    EXPECT_EQ(g_launch.n, 1);
    EXPECT_EQ(g_launch.fPower, 0.0f);
    EXPECT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
}

TEST_F(PlayerTest, ReleaseFiresWithTheChargeAndKeepsTheGaugeAndPose) {
    g_bMouseScroll = 1;
    g_nScrollX = 4;
    Hold(DIK_SPACE);
    // The first frame starts the charge and the other fifteen add 0.5 each: 7.5.
    for (int i = 0; i < 16; ++i)
        Controls();
    ASSERT_EQ(g_fPower, 7.5f);
    const int nPose = g_Player.m_nFrame;
    Hold(DIK_SPACE, false);
    Controls();
    EXPECT_EQ(g_launch.n, 1);
    EXPECT_EQ(g_launch.fPower, 7.5f);
    // Unlike the shot at full charge, which zeroes the gauge and shows frame 15, a release leaves
    // both the gauge and the charging frame alone.
    EXPECT_EQ(g_fPower, 7.5f);
    EXPECT_EQ(g_Player.m_nFrame, nPose);
    EXPECT_NE(g_Player.m_nFrame, 15);
    EXPECT_EQ(g_bCharging, 0);
    EXPECT_EQ(testhost::VoicePlayCount(SND_FIRE), 1);
    EXPECT_EQ(g_bMouseScroll, 0);
    EXPECT_EQ(g_nScrollX, 0);
}

TEST_F(PlayerTest, SpaceWaitsForTheCameraToArrive) {
    // The key goes down while the camera is locked and is never let go: the charge starts on the
    // first unlocked frame without a new press.
    g_Stage.m_bCameraLock = 1;
    Hold(DIK_SPACE);
    for (int i = 0; i < 5; ++i)
        Controls();
    EXPECT_EQ(g_bCharging, 0);
    g_Stage.m_bCameraLock = 0;
    Controls();
    EXPECT_EQ(g_bCharging, 1);
    EXPECT_EQ(g_Player.m_nFrame, 11);
}

// The marker is placed before the camera follows, so a moving camera leaves it a frame behind.
TEST_F(PlayerTest, UpdateFollowsDrawsAndPlacesTheMarker) {
    MakeFrame(&g_PlayerSprites[0], 33, 25, 16, 12);
    g_Stage.m_rcCamera = RECT{0, 300, 640, 780};
    g_Stage.m_bCameraLock = 1;
    g_Player.Update();
    EXPECT_EQ(g_Player.m_nMarkerX, 300);
    EXPECT_EQ(g_Player.m_nMarkerY, 589 - 300 - 25);
    EXPECT_EQ(g_Stage.m_rcCamera.top, 301);

    // Drawn with the camera after the follow; the marker frame in the player's turn only.
    MakeFrame(&g_PlayerSprites[10], 1, 1, 0, 0, kGround);
    g_Player.m_nFrame = 6;
    g_Player.m_nAnimTick = 0;
    ClearBack(0);
    // The camera goes from 301 to 302 during this call. The tank is drawn with 302, at row 287,
    // but the marker was placed with 301, at row 263 and not 262.
    g_Player.Update();
    EXPECT_EQ(BackPixel(300, 589 - 302), kRed);
    EXPECT_EQ(BackPixel(300, 589 - 301 - 25), kGround);

    g_Stage.m_nBattleState = BS_ENEMY_TURN;
    // Wipes the marker drawn by the last call, so that its pixel can show that none is drawn now.
    ClearBack(0);
    g_Player.Update();
    EXPECT_EQ(g_Stage.m_rcCamera.top, 302) << "no follow outside the player's turn";
    EXPECT_EQ(BackPixel(300, 589 - 302), kRed);
    EXPECT_EQ(BackPixel(300, 589 - 302 - 25), 0);
}

}  // namespace
