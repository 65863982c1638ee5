// The computer's aim search: the diagonal sweep, the give-up, the first hit, and trial shots
// that land exactly where the real shell does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "battle/enemy.h"
#include "battle/flight.h"
#include "battle_fixture.h"

using namespace battletest;

namespace {

constexpr int kRestY = 589;

struct SearchEnd {
    int n = 0;
    int nTrials = -1, bFound = -1, nAngle = -1;
    float fPower = -1.0f;
};
SearchEnd g_end;

class AimSearchTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        g_end = SearchEnd();
        MakeTankSet(16, 12);
        MakeBlastSet(20, 20);
        MakeStage(3000, 1000);
        Paint(0, 600, 3000, 400);
        // Hills and a ledge to bounce off.
        Paint(1200, 450, 80, 150);
        Paint(1900, 300, 40, 300);
        Paint(1500, 200, 200, 10);
        g_Player.Init(400, kRestY, g_PlayerSprites);
        g_Enemy.Init(1700, kRestY, g_PlayerSprites);
        g_Trace.pfnSearchEnd = [](int nTrials, int bFound, int nAngle, float fPower) {
            ++g_end.n;
            g_end.nTrials = nTrials;
            g_end.bFound = bFound;
            g_end.nAngle = nAngle;
            g_end.fPower = fPower;
        };
    }

    void StartSearch(const RECT& rcTarget) {
        g_Enemy.m_rcTarget = rcTarget;
        g_Enemy.m_nAiState = AI_SEARCHING;
        g_Enemy.m_nTrials = 0;
        g_nSearchAngle = 0;
        g_fSearchPower = 0.0f;
    }

    // The real shell fired from the computer's tank, flown frame by frame to its rest.
    void FlyRealShell(int nAngle, float fPower, int* px, int* py) {
        g_Stage.m_nBattleState = BS_SHELL_FLYING;
        g_Shell.Launch(g_Enemy.m_nX, g_Enemy.m_nY, fPower, nAngle);
        for (int i = 0; i < 100000 && g_Stage.m_nBattleState == BS_SHELL_FLYING; ++i) {
            g_Shell.Update();
        }
        ASSERT_EQ(g_Stage.m_nBattleState, BS_EXPLODING);
        *px = g_Shell.m_nX;
        *py = g_Shell.m_nY;
        g_Shell = CShell();
        g_nBlastFrame = 0;
    }
};

// Out of reach of every trial: the sweep runs all 148 trials and gives up after them.
TEST_F(AimSearchTest, SweepsHeadingAndPowerTogetherThenGivesUp) {
    StartSearch(RECT{-9000, -9000, -8990, -8990});
    std::vector<std::pair<int, float>> trials;
    int nCalls = 0;
    while (g_Enemy.m_nAiState == AI_SEARCHING && nCalls < 1000) {
        ++nCalls;
        EXPECT_EQ(g_Enemy.SearchStep(), 0);
        // A missed trial leaves both values one step past its own.
        if (g_Enemy.m_nAiState == AI_SEARCHING) {
            trials.push_back({g_nSearchAngle - 3, g_fSearchPower - 0.5f});
        }
    }
    EXPECT_EQ(nCalls, 149);
    ASSERT_EQ(trials.size(), 148u);
    for (int k = 0; k < 148; ++k) {
        EXPECT_EQ(trials[k].first, 3 * k) << "trial " << k;
        EXPECT_EQ(trials[k].second, 0.5f * (k % 37)) << "trial " << k;
    }
    EXPECT_EQ(trials[36].second, 18.0f) << "the highest power is tried";
    EXPECT_EQ(trials[147].first, 441);
    EXPECT_EQ(g_Enemy.m_nAiState, AI_FIRING);
    EXPECT_EQ(g_end.n, 1);
    EXPECT_EQ(g_end.nTrials, 148);
    EXPECT_EQ(g_end.bFound, 0);
    EXPECT_EQ(g_end.nAngle, 444);
    EXPECT_EQ(g_end.fPower, 0.0f);
}

// Through the tank's turn: one set-up frame, 148 trial frames, the random shot in the 149th
// frame of searching.
TEST_F(AimSearchTest, GivenUpSearchFiresInThe149thSearchingFrame) {
    g_nGameMode = GM_BATTLE;
    g_Stage.m_nBattleState = BS_ENEMY_TURN;
    g_Player.m_nX = -9000;
    g_Player.m_nY = -9000;
    g_Enemy.Update();
    ASSERT_EQ(g_Enemy.m_nAiState, AI_SEARCHING);
    int nSearching = 0;
    while (g_Stage.m_nBattleState == BS_ENEMY_TURN && nSearching < 1000) {
        g_Enemy.Update();
        ++nSearching;
    }
    EXPECT_EQ(nSearching, 149);
    EXPECT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
    EXPECT_EQ(g_end.nTrials, 148);
    EXPECT_GE(g_Enemy.m_fFirePower, 5.0f);
    EXPECT_LE(g_Enemy.m_fFirePower, 14.0f);
}

// The first hit in sweep order ends the search, with the hitting heading and power kept.
TEST_F(AimSearchTest, FirstHitInSweepOrderEndsTheSearch) {
    // Find where trial 40 lands, and aim at exactly that point.
    int x = 0, y = 0;
    FlyRealShell(120, 1.5f, &x, &y);
    RECT rcTarget = {x, y, x + 1, y + 1};
    int nFirst = -1;
    for (int k = 0; k < 148 && nFirst < 0; ++k) {
        g_Enemy.m_rcTarget = rcTarget;
        if (g_Enemy.SimulateShot(3 * k, 0.5f * (k % 37)))
            nFirst = k;
    }
    ASSERT_GE(nFirst, 0);
    ASSERT_LE(nFirst, 40);

    StartSearch(rcTarget);
    int nCalls = 0;
    int bFound = 0;
    while (g_Enemy.m_nAiState == AI_SEARCHING && nCalls < 1000) {
        ++nCalls;
        bFound = g_Enemy.SearchStep();
    }
    EXPECT_EQ(bFound, 1);
    EXPECT_EQ(nCalls, nFirst + 1);
    EXPECT_EQ(g_nSearchAngle, 3 * nFirst);
    EXPECT_EQ(g_fSearchPower, 0.5f * (nFirst % 37));
    EXPECT_EQ(g_end.nTrials, nFirst + 1);
    EXPECT_EQ(g_end.bFound, 1);
    EXPECT_EQ(g_end.nAngle, 3 * nFirst);
}

// The first trial drops straight from the tank: a player close by is hit at once.
TEST_F(AimSearchTest, FirstTrialDropsOntoANearbyPlayer) {
    g_Player.m_nX = g_Enemy.m_nX + 30;
    g_Player.m_nY = g_Enemy.m_nY;
    const RECT rcPlayer = {g_Player.m_nX - 16, g_Player.m_nY - 12, g_Player.m_nX + 16,
                           g_Player.m_nY + 12};
    StartSearch(rcPlayer);
    EXPECT_EQ(g_Enemy.SearchStep(), 1);
    EXPECT_EQ(g_nSearchAngle, 0);
    EXPECT_EQ(g_fSearchPower, 0.0f);

    // Boxes that only touch do not count: the blast reaches x + 20.
    StartSearch(RECT{g_Enemy.m_nX + 20, 0, g_Enemy.m_nX + 60, 1000});
    EXPECT_EQ(g_Enemy.SimulateShot(0, 0.0f), 0);
    g_Enemy.m_rcTarget.left -= 1;
    EXPECT_EQ(g_Enemy.SimulateShot(0, 0.0f), 1);
}

// A path through the target box is no hit: only the explosion point counts.
TEST_F(AimSearchTest, CrossingTheTargetIsNoHit) {
    int x = 0, y = 0;
    FlyRealShell(300, 12.0f, &x, &y);
    // The shell starts at the tank and climbs through a box just above it.
    g_Enemy.m_rcTarget =
        RECT{g_Enemy.m_nX - 5, g_Enemy.m_nY - 40, g_Enemy.m_nX + 40, g_Enemy.m_nY - 10};
    ASSERT_GT(std::abs(x - g_Enemy.m_nX), 100);
    EXPECT_EQ(g_Enemy.SimulateShot(300, 12.0f), 0);
}

// A trial changes nothing outside itself.
TEST_F(AimSearchTest, TrialLeavesTheBattleAlone) {
    ASSERT_NO_FATAL_FAILURE(MakeSoundBank(100));
    g_Stage.m_nBattleState = BS_ENEMY_TURN;
    g_Stage.m_rcCamera = RECT{7, 8, 647, 488};
    g_Shell.m_nX = 77;
    g_Enemy.m_rcTarget = RECT{0, 0, 3000, 1000};
    EXPECT_EQ(g_Enemy.SimulateShot(250, 17.0f), 1);
    EXPECT_EQ(g_Stage.m_nBattleState, BS_ENEMY_TURN);
    EXPECT_EQ(g_Stage.m_rcCamera.left, 7);
    EXPECT_EQ(g_Shell.m_nX, 77);
    EXPECT_EQ(g_Shell.m_bActive, 0);
    EXPECT_EQ(testhost::VoicePlayCount(SND_BOUNCE), 0);
    EXPECT_EQ(testhost::VoicePlayCount(SND_EXPLODE), 0);
}

// Trials and the real shell share one flight step: over hills, ledges, walls and the picture's
// edges, every trial's blast lands on the point where the real shell explodes.
TEST_F(AimSearchTest, TrialsExplodeWhereTheRealShellDoes) {
    int nChecked = 0;
    for (int nAngle = 0; nAngle <= 441; nAngle += 21) {
        for (float fPower : {0.0f, 3.5f, 9.0f, 18.0f}) {
            SCOPED_TRACE(std::to_string(nAngle) + " " + std::to_string(fPower));
            int x = 0, y = 0;
            FlyRealShell(nAngle, fPower, &x, &y);
            // A one-pixel target on the blast box's last column and row hits; one pixel
            // further misses.
            g_Enemy.m_rcTarget = RECT{x + 19, y + 19, x + 20, y + 20};
            EXPECT_EQ(g_Enemy.SimulateShot(nAngle, fPower), 1);
            g_Enemy.m_rcTarget = RECT{x + 20, y + 19, x + 21, y + 20};
            EXPECT_EQ(g_Enemy.SimulateShot(nAngle, fPower), 0);
            g_Enemy.m_rcTarget = RECT{x - 20, y - 20, x - 19, y - 19};
            EXPECT_EQ(g_Enemy.SimulateShot(nAngle, fPower), 1);
            g_Enemy.m_rcTarget = RECT{x - 21, y - 20, x - 20, y - 19};
            EXPECT_EQ(g_Enemy.SimulateShot(nAngle, fPower), 0);
            ++nChecked;
        }
    }
    EXPECT_EQ(nChecked, 22 * 4);
}

// The found shot, fired unchanged on a stage without jitter, explodes on the trial's point and
// hurts the player.
TEST_F(AimSearchTest, FoundShotFiredWithoutJitterHitsThePlayer) {
    // The player stands where trial 100 (heading 300, power 13) explodes.
    int x = 0, y = 0;
    FlyRealShell(300, 13.0f, &x, &y);
    g_Player.m_nX = x;
    g_Player.m_nY = y;
    g_nGameMode = GM_BATTLE;
    g_nStage = 3;
    g_Stage.m_nBattleState = BS_ENEMY_TURN;
    int nFrames = 0;
    while (g_Stage.m_nBattleState == BS_ENEMY_TURN && nFrames < 200) {
        g_Enemy.Update();
        ++nFrames;
    }
    ASSERT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
    ASSERT_EQ(g_end.bFound, 1);
    EXPECT_LE(g_end.nTrials, 101);
    EXPECT_EQ(g_Enemy.m_nFireAngle, g_end.nAngle);
    EXPECT_EQ(g_Enemy.m_fFirePower, g_end.fPower);

    while (g_Stage.m_nBattleState == BS_SHELL_FLYING)
        g_Shell.Update();
    const RECT rcBlast = {g_Shell.m_nX - 20, g_Shell.m_nY - 20, g_Shell.m_nX + 20,
                          g_Shell.m_nY + 20};
    RECT rcOverlap;
    EXPECT_TRUE(IntersectRect(&rcOverlap, &rcBlast, &g_Enemy.m_rcTarget));
    g_Shell.ApplyDamage();
    EXPECT_LT(g_Player.m_nHP, 300);
}

// The target is the box taken when the search began, not where the player stands now.
TEST_F(AimSearchTest, TargetIsTakenWhenTheSearchBegins) {
    g_nGameMode = GM_BATTLE;
    g_Stage.m_nBattleState = BS_ENEMY_TURN;
    g_Player.m_nX = g_Enemy.m_nX + 30;
    g_Enemy.Update();  // set-up
    ASSERT_EQ(g_Enemy.m_nAiState, AI_SEARCHING);
    g_Player.m_nX = -9000;
    g_Enemy.Update();
    EXPECT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
    EXPECT_EQ(g_end.nTrials, 1);
}

// A stage without a picture: trials bounce in the screen box and end; the search ends too.
TEST_F(AimSearchTest, WithoutAPictureTheSearchStillEnds) {
    g_Stage.m_Surface.Release();
    g_Enemy.m_nX = 400;
    g_Enemy.m_nY = 470;
    StartSearch(RECT{-9000, -9000, -8990, -8990});
    int nCalls = 0;
    while (g_Enemy.m_nAiState == AI_SEARCHING && nCalls < 1000) {
        g_Enemy.SearchStep();
        ++nCalls;
    }
    EXPECT_EQ(nCalls, 149);
}

// Over a picture that cannot be read a trial would fly for ever; it ends as a miss, and the
// search goes through its sweep and gives up as usual.
TEST_F(AimSearchTest, TrialOverAnUnreadablePictureIsAMiss) {
    MakeUnreadableStage(3000, 1000);
    g_Enemy.m_rcTarget = RECT{0, 0, 3000, 1000};
    EXPECT_EQ(g_Enemy.SimulateShot(0, 0.0f), 0);
    StartSearch(RECT{0, 0, 3000, 1000});
    int nCalls = 0;
    while (g_Enemy.m_nAiState == AI_SEARCHING && nCalls < 1000) {
        EXPECT_EQ(g_Enemy.SearchStep(), 0);
        ++nCalls;
    }
    EXPECT_EQ(nCalls, 149);
    EXPECT_EQ(g_end.nTrials, 148);
    EXPECT_EQ(g_end.bFound, 0);
}

}  // namespace
