// The stage: camera follow (jump, pan, clamp, arrival, intro), drawing, mouse edge scrolling,
// and a stage left without a picture.
#include "battle/stage.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "battle_fixture.h"

using namespace battletest;

namespace {

class StageTest : public BattleTest {};

void ExpectCamera(int x, int y) {
    EXPECT_EQ(g_Stage.m_rcCamera.left, x);
    EXPECT_EQ(g_Stage.m_rcCamera.top, y);
    EXPECT_EQ(g_Stage.m_rcCamera.right, x + 640);
    EXPECT_EQ(g_Stage.m_rcCamera.bottom, y + 480);
}

void FollowPoint(int x, int y) {
    g_Stage.Follow(&x, &y);
}

TEST_F(StageTest, JumpsToTheObjectClampedToThePicture) {
    MakeStage(960, 720);
    struct Case {
        int x, y, nCameraX, nCameraY;
    } const cases[] = {
        {100, 100, 0, 0},
        {950, 710, 320, 240},
        {500, 400, 180, 160},
        {-400, 5000, 0, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        FollowPoint(c.x, c.y);
        ExpectCamera(c.nCameraX, c.nCameraY);
    }
}

TEST_F(StageTest, PanRunsDiagonallyAndArrivesOnTheCallAfterTheLastMove) {
    MakeStage(960, 720);
    g_Stage.m_bCameraLock = 1;
    const int path[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 3}};
    for (const auto& p : path) {
        FollowPoint(325, 243);
        ExpectCamera(p[0], p[1]);
        EXPECT_EQ(g_Stage.m_bCameraLock, 1) << "the move to " << p[0] << "," << p[1];
    }
    FollowPoint(325, 243);
    ExpectCamera(5, 3);
    EXPECT_EQ(g_Stage.m_bCameraLock, 0);
    EXPECT_EQ(g_nGameMode, GM_BATTLE);
}

// The quick camera takes 16 pixels per axis and frame, the last step only what is left; the
// arrival comes, as ever, on the call after the camera stands on its target.
TEST_F(StageTest, QuickPanTakesSixteenPixelStepsAndNeverOvershoots) {
    MakeStage(960, 720);
    struct Step {
        int x, y;
    };
    struct Case {
        const char* szName;
        RECT rcStart;
        int nTargetX, nTargetY;  // the camera's target, not the object's position
        std::vector<Step> path;
    } const cases[] = {
        {"37 pixels right", {0, 0, 640, 480}, 37, 0, {{16, 0}, {32, 0}, {37, 0}}},
        {"37 pixels left and up", {37, 40, 677, 520}, 0, 30, {{21, 30}, {5, 30}, {0, 30}}},
        {"diagonal, the short axis done first",
         {100, 100, 740, 580},
         140,
         80,
         {{116, 84}, {132, 80}, {140, 80}}},
        {"exactly two steps", {0, 0, 640, 480}, 32, 16, {{16, 16}, {32, 16}}},
        {"towards targets past the edges", {300, 5, 940, 485}, 900, -100, {{316, 0}, {320, 0}}},
    };
    g_nPanStep = kQuickPanStep;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        g_Stage.m_nBattleState = BS_ENEMY_TURN;
        g_Stage.m_bCameraLock = 1;
        g_Stage.m_rcCamera = c.rcStart;
        for (const Step& step : c.path) {
            FollowPoint(c.nTargetX + 320, c.nTargetY + 240);
            ExpectCamera(step.x, step.y);
            EXPECT_EQ(g_Stage.m_bCameraLock, 1) << "the move to " << step.x << "," << step.y;
        }
        FollowPoint(c.nTargetX + 320, c.nTargetY + 240);
        ExpectCamera(c.path.back().x, c.path.back().y);
        EXPECT_EQ(g_Stage.m_bCameraLock, 0) << "arrival on the call after the last move";
    }
}

TEST_F(StageTest, PanTowardsATargetPastTheEdgeArrivesAtTheEdge) {
    MakeStage(960, 720);
    g_Stage.m_nBattleState = BS_ENEMY_TURN;
    g_Stage.m_bCameraLock = 1;
    g_Stage.m_rcCamera = RECT{318, 238, 958, 718};
    FollowPoint(5000, 5000);
    ExpectCamera(319, 239);
    FollowPoint(5000, 5000);
    ExpectCamera(320, 240);
    EXPECT_EQ(g_Stage.m_bCameraLock, 1);
    FollowPoint(5000, 5000);
    ExpectCamera(320, 240);
    EXPECT_EQ(g_Stage.m_bCameraLock, 0);
}

// A camera left outside a smaller new picture (the last stage's) is clamped with its target,
// so the pan arrives at the edge at once.
TEST_F(StageTest, CameraOutsideThePictureArrivesAtTheEdgeAtOnce) {
    MakeStage(960, 720);
    g_Stage.m_bCameraLock = 1;
    g_Stage.m_rcCamera = RECT{1000, 800, 1640, 1280};
    FollowPoint(5000, 5000);
    ExpectCamera(320, 240);
    EXPECT_EQ(g_Stage.m_bCameraLock, 0);
}

TEST_F(StageTest, LockedCameraJumpsWhileTheShellFliesOrExplodes) {
    MakeStage(960, 720);
    for (int nState : {BS_SHELL_FLYING, BS_EXPLODING}) {
        g_Stage.m_rcCamera = RECT{0, 0, 640, 480};
        g_Stage.m_nBattleState = nState;
        g_Stage.m_bCameraLock = 1;
        FollowPoint(500, 400);
        ExpectCamera(180, 160);
        EXPECT_EQ(g_Stage.m_bCameraLock, 1) << "no arrival on a jump that moved";
    }
}

TEST_F(StageTest, MouseOffsetCountsOnlyWhileScrolling) {
    MakeStage(960, 720);
    g_nScrollX = 30;
    g_nScrollY = -20;
    FollowPoint(500, 400);
    ExpectCamera(180, 160);
    g_bMouseScroll = 1;
    FollowPoint(500, 400);
    ExpectCamera(210, 140);
}

// Stage set-up leaves the camera on the player, then the intro pans to the computer's tank and
// back; the mode changes one frame before the lock drops.
TEST_F(StageTest, IntroPansToTheEnemyAndBackThenStartsTheBattle) {
    MakeStage(960, 720);
    const int nPlayerX = 320, nPlayerY = 240;  // camera target (0, 0)
    const int nEnemyX = 323, nEnemyY = 242;    // camera target (3, 2)
    g_nGameMode = GM_STAGE_INTRO;
    g_Stage.m_bCameraLock = 1;
    g_Stage.m_nBattleState = BS_ENEMY_TURN;

    int nFrames = 0;
    int nFrameOfPlayerTurn = -1;
    int nFrameOfBattle = -1;
    int nFrameOfUnlock = -1;
    while (nFrames < 100 && nFrameOfUnlock < 0) {
        ++nFrames;
        if (g_Stage.m_nBattleState == BS_ENEMY_TURN) {
            FollowPoint(nEnemyX, nEnemyY);
        } else {
            FollowPoint(nPlayerX, nPlayerY);
        }
        if (nFrameOfPlayerTurn < 0 && g_Stage.m_nBattleState == BS_PLAYER_TURN) {
            nFrameOfPlayerTurn = nFrames;
            ExpectCamera(3, 2);
        }
        if (nFrameOfBattle < 0 && g_nGameMode == GM_BATTLE) {
            nFrameOfBattle = nFrames;
            EXPECT_EQ(g_Stage.m_bCameraLock, 1);
            ExpectCamera(0, 0);
        }
        if (g_Stage.m_bCameraLock == 0) {
            nFrameOfUnlock = nFrames;
        }
    }
    // Three moves out, the arrival, three moves back, the arrival, the release.
    EXPECT_EQ(nFrameOfPlayerTurn, 4);
    EXPECT_EQ(nFrameOfBattle, 8);
    EXPECT_EQ(nFrameOfUnlock, 9);
    EXPECT_EQ(g_Stage.m_nBattleState, BS_PLAYER_TURN);
}

// The quick camera runs the same intro: out to the computer's tank and back, then the battle.
TEST_F(StageTest, QuickIntroPansOutAndBackInSixteenPixelSteps) {
    MakeStage(1600, 720);
    const int nPlayerX = 320, nPlayerY = 240;  // camera target (0, 0)
    const int nEnemyX = 357, nEnemyY = 250;    // camera target (37, 10)
    g_nPanStep = kQuickPanStep;
    g_nGameMode = GM_STAGE_INTRO;
    g_Stage.m_bCameraLock = 1;
    g_Stage.m_nBattleState = BS_ENEMY_TURN;

    std::vector<std::pair<int, int>> cameras;
    int nFrameOfBattle = -1;
    for (int nFrame = 1; nFrame <= 20 && g_Stage.m_bCameraLock == 1; ++nFrame) {
        if (g_Stage.m_nBattleState == BS_ENEMY_TURN) {
            FollowPoint(nEnemyX, nEnemyY);
        } else {
            FollowPoint(nPlayerX, nPlayerY);
        }
        cameras.emplace_back(g_Stage.m_rcCamera.left, g_Stage.m_rcCamera.top);
        if (nFrameOfBattle < 0 && g_nGameMode == GM_BATTLE)
            nFrameOfBattle = nFrame;
    }
    // Three moves out, the arrival, three moves back, the arrival, the release.
    const std::vector<std::pair<int, int>> expected = {
        {16, 10}, {32, 10}, {37, 10}, {37, 10}, {21, 0}, {5, 0}, {0, 0}, {0, 0}, {0, 0}};
    EXPECT_EQ(cameras, expected);
    EXPECT_EQ(nFrameOfBattle, 8);
    EXPECT_EQ(g_Stage.m_bCameraLock, 0);
    EXPECT_EQ(g_Stage.m_nBattleState, BS_PLAYER_TURN);
}

TEST_F(StageTest, MouseNearAnEdgeScrollsOnePixelPerFrame) {
    MakeStage(960, 720);
    struct Case {
        int x, y;
        int nScrollX, nScrollY, bScroll;
        int nMouseX, nMouseY;
    } const cases[] = {
        {19, 240, -1, 0, 1, 19, 240},  {20, 240, 0, 0, 0, 20, 240},   {620, 240, 0, 0, 0, 620, 240},
        {621, 240, 1, 0, 1, 621, 240}, {320, 19, 0, -1, 1, 320, 19},  {320, 20, 0, 0, 0, 320, 20},
        {320, 460, 0, 0, 0, 320, 460}, {320, 461, 0, 1, 1, 320, 461}, {-5, 700, -1, 1, 1, 0, 480},
        {640, 480, 1, 1, 1, 640, 480}, {700, -3, 1, -1, 1, 640, 0},   {320, 240, 0, 0, 0, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        g_nScrollX = 0;
        g_nScrollY = 0;
        g_bMouseScroll = 0;
        testhost::SetCursor(c.x, c.y);
        UpdateMouseScroll();
        EXPECT_EQ(g_nScrollX, c.nScrollX);
        EXPECT_EQ(g_nScrollY, c.nScrollY);
        EXPECT_EQ(g_bMouseScroll, c.bScroll);
        EXPECT_EQ(g_nMouseX, c.nMouseX);
        EXPECT_EQ(g_nMouseY, c.nMouseY);
    }
}

TEST_F(StageTest, ScrollOffsetsStopAtThePictureSizeButHaveNoLowerBound) {
    MakeStage(960, 720);
    testhost::SetCursor(0, 0);
    for (int i = 0; i < 2000; ++i)
        UpdateMouseScroll();
    EXPECT_EQ(g_nScrollX, -2000);
    EXPECT_EQ(g_nScrollY, -2000);

    // The camera stops at the picture's edge although the offset runs on.
    FollowPoint(500, 400);
    ExpectCamera(0, 0);

    g_nScrollX = 955;
    g_nScrollY = 715;
    testhost::SetCursor(639, 479);
    for (int i = 0; i < 10; ++i)
        UpdateMouseScroll();
    EXPECT_EQ(g_nScrollX, 960);
    EXPECT_EQ(g_nScrollY, 720);
    // Nothing here clears the scrolling flag.
    testhost::SetCursor(320, 240);
    UpdateMouseScroll();
    EXPECT_EQ(g_bMouseScroll, 1);
}

TEST_F(StageTest, DrawCopiesTheCameraViewWithBlackSeeThrough) {
    MakeStage(960, 720);
    Paint(700, 500, 1, 1, kRed);
    Paint(320, 240, 1, 1, kGround);
    g_Stage.m_rcCamera = RECT{320, 240, 960, 720};
    ClearBack(0x001F);
    g_Stage.Draw();
    EXPECT_EQ(BackPixel(380, 260), kRed);
    EXPECT_EQ(BackPixel(0, 0), kGround);
    EXPECT_EQ(BackPixel(1, 0), 0x001F) << "black stage pixels leave the background";
    EXPECT_EQ(BackPixel(639, 479), 0x001F);
}

TEST_F(StageTest, LoadPictureReplacesThePictureAndAFailedLoadLeavesNone) {
    const std::string file = TempFile("stage_960.bmp");
    SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, 960, 720, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(p, nullptr);
    SDL_FillRect(p, nullptr, 0);
    SDL_Rect rc = {10, 700, 5, 5};
    SDL_FillRect(p, &rc, SDL_MapRGB(p->format, 0, 255, 0));
    ASSERT_EQ(SDL_SaveBMP(p, file.c_str()), 0);
    SDL_FreeSurface(p);

    g_Stage.LoadPicture(file.c_str());
    ASSERT_TRUE(g_Stage.HasPicture());
    EXPECT_EQ(g_Stage.m_Surface.m_nWidth, 960);
    EXPECT_EQ(g_Stage.m_Surface.m_nHeight, 720);

    std::remove(file.c_str());
    g_Stage.LoadPicture(TempFile("no_such_stage.bmp").c_str());
    EXPECT_FALSE(g_Stage.HasPicture());
    ASSERT_EQ(testhost::MessageBoxes().size(), 1u);
    EXPECT_EQ(testhost::MessageBoxes()[0].text, "그림 읽기 실패");
}

// Without a picture the world is the screen: the camera rests at (0, 0), nothing is drawn,
// and the stale size of the released picture is not used.
TEST_F(StageTest, WithoutAPictureTheWorldIsTheScreen) {
    MakeStage(960, 720);
    g_Stage.m_Surface.Release();
    ASSERT_EQ(g_Stage.m_Surface.m_rcSrc.right, 960);

    for (int nLock : {0, 1}) {
        g_Stage.m_bCameraLock = nLock;
        FollowPoint(2000, 2000);
        ExpectCamera(0, 0);
        FollowPoint(-2000, -2000);
        ExpectCamera(0, 0);
    }
    EXPECT_EQ(g_Stage.m_bCameraLock, 0);

    ClearBack(0x001F);
    g_Stage.Draw();
    EXPECT_EQ(BackPixel(0, 0), 0x001F);
    EXPECT_EQ(BackPixel(639, 479), 0x001F);

    g_nScrollX = 630;
    testhost::SetCursor(639, 240);
    for (int i = 0; i < 20; ++i)
        UpdateMouseScroll();
    EXPECT_EQ(g_nScrollX, 640);
}

// A picture smaller than the screen keeps the camera at (0, 0) and draws what there is.
TEST_F(StageTest, APictureSmallerThanTheScreenIsDrawnAtTheTopLeft) {
    MakeStage(300, 200);
    Paint(299, 199, 1, 1, kRed);
    FollowPoint(600, 600);
    ExpectCamera(0, 0);
    ClearBack(0x001F);
    g_Stage.Draw();
    EXPECT_EQ(BackPixel(299, 199), kRed);
    EXPECT_EQ(BackPixel(300, 199), 0x001F);
}

}  // namespace
