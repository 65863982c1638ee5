// Ground settling and the wall test of both tanks, over small pictures painted in the test.
#include "battle/terrain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/enemy.h"
#include "battle/player.h"
#include "battle_fixture.h"

using namespace battletest;

namespace {

// Tanks stand at x = 50 with hot spot (10, 10): foot row y + 10, leading columns 40 and 60.
constexpr int kHot = 10;
constexpr int kX = 50;

class TerrainTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        MakeTankSet(kHot, kHot);
        MakeStage(100, 100);
        g_Player.Init(kX, 50, g_PlayerSprites);
        g_Enemy.Init(kX, 50, g_PlayerSprites);
        g_Player.m_nFrame = 6;
        g_Enemy.m_nFrame = 6;
    }
};

struct SettleCase {
    const char* szName;
    int nGroundFrom;  // topmost solid row of column 50 (solid down to the bottom), -1: none
    int nOnlyRow;     // a single solid row instead, -1: none
    int nStartY;
    std::vector<int> anY;         // y after each settling frame
    std::vector<int> abAirborne;  // the computer's tank airborne after each frame
};

TEST_F(TerrainTest, SettlingPullsTanksOntoTheGround) {
    const SettleCase cases[] = {
        // Foot row 60; ground from 59 is rest.
        {"rest", 59, -1, 50, {50, 50}, {0, 0}},
        {"rise five rows", 54, -1, 50, {45, 45}, {0, 0}},
        {"climb eight rows per frame", 40, -1, 50, {42, 34, 31, 31}, {0, 0, 0, 0}},
        {"sink one row", 60, -1, 50, {51, 51}, {0, 0}},
        {"fall two rows per frame", 90, -1, 50, {52, 54, 56}, {1, 1, 1}},
        {"land two rows down", -1, 61, 50, {52, 52}, {1, 0}},
        // A hole to the bottom: rows below the picture are solid, foot comes to rest at 101.
        {"land on the bottom edge", -1, -1, 85, {87, 89, 91, 91}, {1, 1, 1, 0}},
    };
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.szName);
        MakeStage(100, 100);
        if (c.nGroundFrom >= 0)
            Paint(kX, c.nGroundFrom, 1, 100 - c.nGroundFrom);
        if (c.nOnlyRow >= 0)
            Paint(kX, c.nOnlyRow, 1, 1);
        // Ground beside the column is not looked at.
        Paint(kX - 1, 0, 1, 100);
        Paint(kX + 1, 0, 1, 100);
        g_Player.m_nY = c.nStartY;
        g_Enemy.m_nY = c.nStartY;
        for (size_t i = 0; i < c.anY.size(); ++i) {
            g_Player.Settle();
            g_Enemy.Settle();
            EXPECT_EQ(g_Player.m_nY, c.anY[i]) << "frame " << i;
            EXPECT_EQ(g_Enemy.m_nY, c.anY[i]) << "frame " << i;
            EXPECT_EQ(g_Enemy.m_bAirborne, c.abAirborne[i]) << "frame " << i;
        }
    }
}

// The current frame's hot spot gives the foot row.
TEST_F(TerrainTest, SettlingUsesTheCurrentFramesHotSpot) {
    MakeFrame(&g_PlayerSprites[11], 21, 31, 10, 15);
    Paint(kX, 64, 1, 36);
    g_Player.m_nFrame = 11;
    g_Player.Settle();
    // Foot row 65 rests on ground from 64; with frame 6's hot spot it would fall.
    EXPECT_EQ(g_Player.m_nY, 50);
}

struct WallCase {
    const char* szName;
    int nSolidInColumn;  // solid points in rows 10 to 60 of the leading column (60)
    int nPlayerX;        // x after one step to the right
    int nEnemyX;
    bool bEnemyPicks;
};

TEST_F(TerrainTest, WallTestCountsTheLeadingColumn) {
    const WallCase cases[] = {
        {"flat", 2, 51, 51, false},     {"24 solid", 24, 51, 51, false},
        {"25 solid", 25, 51, 50, true}, {"39 solid", 39, 51, 50, true},
        {"40 solid", 40, 50, 50, true},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.szName);
        MakeStage(100, 100);
        // The points counted are the lowest rows of the column, up to the foot row 60.
        Paint(kX + kHot, 61 - c.nSolidInColumn, 1, c.nSolidInColumn);
        Paint(kX + kHot, 0, 1, 5);  // above the 51 rows: not counted
        g_Player.m_nX = kX;
        g_Enemy.m_nX = kX;
        g_Enemy.m_nWalkDir = 7;
        g_Player.Step(1);
        g_Enemy.Step(1);
        EXPECT_EQ(g_Player.m_nX, c.nPlayerX);
        EXPECT_EQ(g_Player.m_nY, 50) << "a step never changes y";
        EXPECT_EQ(g_Enemy.m_nX, c.nEnemyX);
        if (c.bEnemyPicks) {
            EXPECT_TRUE(g_Enemy.m_nWalkDir == 0 || g_Enemy.m_nWalkDir == 1);
        } else {
            EXPECT_EQ(g_Enemy.m_nWalkDir, 7);
        }
    }
}

TEST_F(TerrainTest, DirectionZeroWalksLeftAnyOtherRight) {
    Paint(kX + kHot, 0, 1, 100);  // a wall on the right only
    g_Player.Step(0);
    EXPECT_EQ(g_Player.m_nX, 49);
    g_Player.m_nX = kX;
    g_Player.Step(5);
    EXPECT_EQ(g_Player.m_nX, kX);
    g_Player.m_nSpeed = 3;
    g_Player.Step(0);
    EXPECT_EQ(g_Player.m_nX, 47);
}

TEST_F(TerrainTest, PictureSidesAreWalls) {
    struct Case {
        int x, nDirection;
    } const cases[] = {{5, 0}, {95, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x));
        g_Player.m_nX = c.x;
        g_Enemy.m_nX = c.x;
        g_Player.Step(c.nDirection);
        g_Enemy.Step(c.nDirection);
        EXPECT_EQ(g_Player.m_nX, c.x);
        EXPECT_EQ(g_Enemy.m_nX, c.x);
    }
    // One column inside the picture is all air: the step happens.
    g_Player.m_nX = kHot;
    g_Player.Step(0);
    EXPECT_EQ(g_Player.m_nX, kHot - 1);
}

// A stage whose picture failed to load is an empty box of the screen's size.
TEST_F(TerrainTest, WithoutAPictureTanksLandOnTheScreensFloorAndMeetItsSides) {
    g_Stage.m_Surface.Release();
    g_Player.m_nX = 320;
    g_Player.m_nY = 400;
    for (int i = 0; i < 100; ++i)
        g_Player.Settle();
    EXPECT_EQ(g_Player.m_nY, 481 - kHot);  // foot row one below the floor row 480
    g_Enemy.m_nX = 320;
    g_Enemy.m_nY = 471;
    g_Enemy.Settle();
    EXPECT_EQ(g_Enemy.m_bAirborne, 0);

    g_Player.Step(1);
    EXPECT_EQ(g_Player.m_nX, 321);
    g_Player.m_nX = 635;
    g_Player.Step(1);
    EXPECT_EQ(g_Player.m_nX, 635);
    g_Player.m_nX = 9;
    g_Player.Step(0);
    EXPECT_EQ(g_Player.m_nX, 9);
}

// A picture that cannot be read shows no terrain: the tank sinks 2 rows and may step anywhere.
TEST_F(TerrainTest, UnreadablePictureShowsNoTerrain) {
    MakeUnreadableStage(100, 100);
    g_Player.Settle();
    g_Enemy.Settle();
    EXPECT_EQ(g_Player.m_nY, 52);
    EXPECT_EQ(g_Enemy.m_nY, 52);
    EXPECT_EQ(g_Enemy.m_bAirborne, 1);
    g_Player.Step(1);
    g_Enemy.m_nWalkDir = 7;
    g_Enemy.Step(0);
    EXPECT_EQ(g_Player.m_nX, 51);
    EXPECT_EQ(g_Enemy.m_nX, 49);
    EXPECT_EQ(g_Enemy.m_nWalkDir, 7);
}

}  // namespace
