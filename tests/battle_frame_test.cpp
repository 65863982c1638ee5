// The battle frame and its heads-up display, read back from the presented picture: gauge and
// hit-point units, the angle dial, the frames-per-second window and what lies over what.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "app/game.h"
#include "app/globals.h"
#include "battle_fixture.h"
#include "game_reset.h"
#include "sprite/frame_roles.h"
#include "test_host.h"

using namespace battletest;

namespace {

// Distinct RGB565 colours, none of them black.
constexpr uint16_t kBackground = 0x4208;
constexpr uint16_t kEarth = 0xA145;
constexpr uint16_t kTank = 0x8410;
constexpr uint16_t kMarker = 0x07FF;
constexpr uint16_t kPanel = 0x001F;
constexpr uint16_t kGauge = 0x07E0;
constexpr uint16_t kHitPoint = 0xFFE0;
constexpr uint16_t kCursor = 0xF81F;
constexpr uint16_t kTextRed = 0xF800;
constexpr uint16_t kTextWhite = 0xFFFF;

// Where the tanks stand: the player on a shelf, the opponent low, under the panel.
constexpr int kPlayerX = 200;
constexpr int kPlayerY = 288;
constexpr int kEnemyX = 600;
constexpr int kEnemyY = 458;

// A hole in the panel over the opponent's tank, through which the tank must show.
constexpr int kHoleX = 590;
constexpr int kHoleY = 450;
constexpr int kHoleSize = 10;

uint16_t Shown(int x, int y) {
    return testhost::PresentedPixel(x, y);
}

int CountShown(int x0, int y0, int x1, int y1, uint16_t nColour) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (Shown(x, y) == nColour)
                ++n;
        }
    }
    return n;
}

class BattleFrameTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        ASSERT_TRUE(g_Background.Create(640, 480));
        SDL_FillRect(g_Background.m_lpDDrawSurface, nullptr, kBackground);

        // Air above, a shelf under the player, low ground under the opponent. The tanks'
        // feet (12 below their anchors) rest on the ground's top rows.
        MakeStage(640, 480);
        Paint(0, kPlayerY + 11, 400, 480 - (kPlayerY + 11), kEarth);
        Paint(400, kEnemyY + 11, 240, 480 - (kEnemyY + 11), kEarth);

        for (CSprite& frame : g_PlayerSprites) {
            MakeFrame(&frame, 36, 24, 18, 12, kTank);
        }
        MakeFrame(&g_PlayerSprites[10], 1, 1, 0, 0, kMarker);
        MakeFrame(&g_UiSprites[0], 640, 98, 0, 0, kPanel);
        SDL_Rect rcHole = {kHoleX, kHoleY - 382, kHoleSize, kHoleSize};
        SDL_FillRect(g_UiSprites[0].m_Surface.m_lpDDrawSurface, &rcHole, 0);
        MakeFrame(&g_UiSprites[2], 4, 6, 0, 0, kGauge);
        MakeFrame(&g_UiSprites[3], 1, 4, 0, 0, kHitPoint);
        MakeFrame(&g_UiSprites[6], 8, 8, 0, 0, kCursor);

        g_Player.Init(kPlayerX, kPlayerY, g_PlayerSprites);
        g_Enemy.Init(kEnemyX, kEnemyY, g_PlayerSprites);
        g_Stage.m_nBattleState = BS_PLAYER_TURN;
        g_Stage.m_bCameraLock = 0;
    }
};

TEST_F(BattleFrameTest, GaugeShowsOneUnitPerHalfPointOfPower) {
    struct Case {
        float fPower;
        int nUnits;
    } const cases[] = {{0.0f, 0}, {0.5f, 1}, {0.7f, 2}, {7.5f, 15}, {15.0f, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE("power " + std::to_string(c.fPower));
        g_fPower = c.fPower;
        BattleFrame();
        for (int i = 0; i < c.nUnits; ++i) {
            EXPECT_EQ(Shown(245 + 10 * i, 441), kGauge) << "unit " << i;
        }
        EXPECT_NE(Shown(245 + 10 * c.nUnits, 441), kGauge) << "no unit " << c.nUnits;
        EXPECT_EQ(CountShown(0, 441, 640, 447, kGauge), c.nUnits * 4 * 6);
    }
}

TEST_F(BattleFrameTest, HitPointBarsShowOnePixelPerPoint) {
    struct Case {
        int nPlayerHP;
        int nEnemyHP;
    } const cases[] = {{0, 300}, {300, 0}, {1, 150}, {-5, 299}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nPlayerHP) + " and " + std::to_string(c.nEnemyHP));
        g_Player.m_nHP = c.nPlayerHP;
        g_Enemy.m_nHP = c.nEnemyHP;
        BattleFrame();
        const int nPlayerUnits = c.nPlayerHP > 0 ? c.nPlayerHP : 0;
        const int nEnemyUnits = c.nEnemyHP > 0 ? c.nEnemyHP : 0;
        EXPECT_EQ(CountShown(0, 433, 640, 437, kHitPoint), nPlayerUnits * 4);
        EXPECT_EQ(CountShown(0, 460, 640, 464, kHitPoint), nEnemyUnits * 4);
        if (nPlayerUnits > 0) {
            EXPECT_EQ(Shown(245, 434), kHitPoint);
            EXPECT_EQ(Shown(245 + nPlayerUnits - 1, 434), kHitPoint);
        }
        EXPECT_NE(Shown(245 + nPlayerUnits, 434), kHitPoint);
        EXPECT_NE(Shown(245 + nEnemyUnits, 461), kHitPoint);
    }
}

TEST_F(BattleFrameTest, DialMarkerCirclesTheDialInScreenHeadings) {
    // Text off, so that only the marker can take the dial's pixels.
    TTF_Font* pFont = CDisplay::m_pFont;
    CDisplay::m_pFont = nullptr;
    struct Case {
        int nAngle;
        int x;
        int y;
    } const cases[] = {{0, 107, 430},  {45, 96, 454},  {90, 72, 465},  {180, 37, 430},
                       {270, 72, 395}, {315, 96, 406}, {360, 107, 430}};
    for (const Case& c : cases) {
        SCOPED_TRACE("angle " + std::to_string(c.nAngle));
        g_Player.m_nAngle = c.nAngle;
        BattleFrame();
        EXPECT_EQ(Shown(c.x, c.y), kMarker);
        EXPECT_EQ(CountShown(0, 382, 240, 480, kMarker), 1);
    }
    CDisplay::m_pFont = pFont;
}

TEST_F(BattleFrameTest, CounterClosesItsWindowOnlyAfterMoreThanASecond) {
    testhost::SetReadTick(0);
    testhost::SetFrameMs(0);

    testhost::SetClock(5000);
    BattleFrame();
    EXPECT_EQ(g_dwFpsTick, 5000u);
    EXPECT_EQ(g_nFps, 0);
    EXPECT_EQ(g_nFrameCount, 1);

    // Exactly 1000 ms: still the first window.
    testhost::SetClock(6000);
    BattleFrame();
    EXPECT_EQ(g_dwFpsTick, 5000u);
    EXPECT_EQ(g_nFps, 0);
    EXPECT_EQ(g_nFrameCount, 2);

    testhost::SetClock(6001);
    BattleFrame();
    EXPECT_EQ(g_dwFpsTick, 6001u);
    EXPECT_EQ(g_nFps, 3);
    EXPECT_EQ(g_nFrameCount, 0);

    // Across the clock's wrap the window is measured by the unsigned difference.
    g_dwFpsTick = 0xFFFFFF00u;
    testhost::SetClock(0x2E8);  // 1000 ms after the tick
    BattleFrame();
    EXPECT_EQ(g_nFps, 3);
    EXPECT_EQ(g_nFrameCount, 1);
    testhost::SetClock(0x2E9);
    BattleFrame();
    EXPECT_EQ(g_nFps, 2);
    EXPECT_EQ(g_dwFpsTick, 0x2E9u);

    // The count is written in white at the top-left corner.
    ASSERT_NE(CDisplay::m_pFont, nullptr) << "the system's sans font is needed for text";
    EXPECT_GT(CountShown(0, 0, 200, 20, kTextWhite), 0);
}

TEST_F(BattleFrameTest, LayersFromBackgroundToReadout) {
    ASSERT_NE(CDisplay::m_pFont, nullptr) << "the system's sans font is needed for text";
    g_Player.m_nHP = 300;
    g_fPower = 15.0f;
    // A cursor over the first gauge units and the player's bar.
    MakeFrame(&g_UiSprites[6], 20, 20, 0, 0, kCursor);
    testhost::SetCursor(240, 428);
    BattleFrame();

    // Background through the stage's air, the stage's ground, the player's tank.
    EXPECT_EQ(Shown(320, 100), kBackground);
    EXPECT_EQ(Shown(100, 350), kEarth);
    EXPECT_EQ(Shown(kPlayerX + 10, kPlayerY), kTank);
    // The panel lies over the opponent's tank, which shows only through the hole.
    EXPECT_EQ(Shown(kHoleX + 5, kHoleY + 5), kTank);
    EXPECT_EQ(Shown(kHoleX + kHoleSize + 5, kHoleY + 5), kPanel);
    // The cursor lies over the gauge and the bar, which go on beside it.
    EXPECT_EQ(Shown(246, 443), kCursor);
    EXPECT_EQ(Shown(246, 434), kCursor);
    EXPECT_EQ(Shown(265, 443), kGauge);
    EXPECT_EQ(Shown(270, 434), kHitPoint);

    // The angle readout lies over a cursor that covers its place.
    MakeFrame(&g_UiSprites[6], 50, 25, 0, 0, kCursor);
    testhost::SetCursor(60, 448);
    g_Player.m_nAngle = 888;
    BattleFrame();
    EXPECT_GT(CountShown(60, 448, 110, 473, kTextRed), 0);
    EXPECT_GT(CountShown(60, 448, 110, 473, kCursor), 0);
}

TEST_F(BattleFrameTest, IntroFrameShowsTheDisplayToo) {
    g_nGameMode = GM_STAGE_INTRO;
    g_Stage.m_nBattleState = BS_ENEMY_TURN;
    g_Stage.m_bCameraLock = 1;
    g_fPower = 1.0f;
    const int nPresents = testhost::PresentCount();
    BattleFrame();
    EXPECT_EQ(testhost::PresentCount(), nPresents + 1);
    EXPECT_EQ(Shown(300, 390), kPanel);
    EXPECT_EQ(CountShown(0, 441, 640, 447, kGauge), 2 * 4 * 6);
}

}  // namespace

namespace {

constexpr uint16_t kDuelPanel = 0x03E0;
constexpr uint16_t kPip = 0xFD20;

// In a duel the panel is the duel's (or the designed one when the duel's file gave none), the
// dial shows the heading of the tank whose turn it is, and a pip beside each bar lights for
// each stage its person has won.
TEST_F(BattleFrameTest, DuelShowsTheActingTanksAimAndTheStagesWon) {
    TTF_Font* pFont = CDisplay::m_pFont;
    CDisplay::m_pFont = nullptr;
    g_Duel.bOn = TRUE;
    MakeFrame(&g_DuelSprites[kDuelPipFrame], 3, 3, 1, 1, kPip);
    g_Duel.anWins[SIDE_FIRST] = 2;
    g_Duel.anWins[SIDE_SECOND] = 1;
    g_Player.m_nAngle = 0;
    g_Enemy.m_nAngle = 45;  // 45 below straight ahead, facing left: heading 135
    const struct {
        const char* szName;
        bool bDuelPanel;
        int nBattleState;
        int bPlayerFires;
        int nDialX, nDialY;
    } cases[] = {
        {"the first's turn", true, BS_PLAYER_TURN, 1, 107, 430},
        {"the second's turn", true, BS_ENEMY_TURN, 0, 48, 454},
        {"the second's shell in the air", true, BS_SHELL_FLYING, 0, 48, 454},
        {"without the duel's panel", false, BS_PLAYER_TURN, 1, 107, 430},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        g_DuelSprites[kDuelPanelFrame].m_Surface.Release();
        if (c.bDuelPanel)
            MakeFrame(&g_DuelSprites[kDuelPanelFrame], 640, 98, 0, 0, kDuelPanel);
        g_Stage.m_nBattleState = c.nBattleState;
        g_Stage.m_bPlayerFires = c.bPlayerFires;
        g_Stage.m_bCameraLock = 0;
        BattleFrame();
        EXPECT_EQ(Shown(300, 400), c.bDuelPanel ? kDuelPanel : kPanel);
        EXPECT_EQ(Shown(c.nDialX, c.nDialY), kMarker);
        EXPECT_EQ(CountShown(0, 382, 240, 480, kMarker), 1);
        EXPECT_EQ(Shown(562, 433), kPip);
        EXPECT_EQ(Shown(573, 433), kPip);
        EXPECT_NE(Shown(584, 433), kPip);
        EXPECT_EQ(Shown(562, 460), kPip);
        EXPECT_NE(Shown(573, 460), kPip);
    }
    CDisplay::m_pFont = pFont;
}

// At one machine the duel's help line names whose turn it is: the acting side's line is drawn
// over the panel's own, in its box; without those lines (an older "Duel.Spr") the panel's own
// stays.
TEST_F(BattleFrameTest, DuelHelpLineNamesWhoseTurnItIs) {
    constexpr uint16_t kFirstsLine = 0x7BEF;
    constexpr uint16_t kSecondsLine = 0x39E7;
    TTF_Font* pFont = CDisplay::m_pFont;
    CDisplay::m_pFont = nullptr;
    g_Duel.bOn = TRUE;
    MakeFrame(&g_DuelSprites[kDuelPanelFrame], 640, 98, 0, 0, kDuelPanel);
    const struct {
        const char* szName;
        bool bLines;
        int nBattleState;
        int bPlayerFires;
        uint16_t nLine;
    } cases[] = {
        {"the first's turn", true, BS_PLAYER_TURN, 1, kFirstsLine},
        {"the second's turn", true, BS_ENEMY_TURN, 0, kSecondsLine},
        {"the second's shell in the air", true, BS_SHELL_FLYING, 0, kSecondsLine},
        {"without the lines", false, BS_PLAYER_TURN, 1, kDuelPanel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        g_DuelSprites[kDuelHelpFrame].m_Surface.Release();
        g_DuelSprites[kDuelHelpFrame + 1].m_Surface.Release();
        if (c.bLines) {
            MakeFrame(&g_DuelSprites[kDuelHelpFrame], 480, 22, 0, 0, kFirstsLine);
            MakeFrame(&g_DuelSprites[kDuelHelpFrame + 1], 480, 22, 0, 0, kSecondsLine);
        }
        g_Stage.m_nBattleState = c.nBattleState;
        g_Stage.m_bPlayerFires = c.bPlayerFires;
        g_Stage.m_bCameraLock = 0;
        BattleFrame();
        // The box's corners, and the panel just outside it.
        EXPECT_EQ(Shown(150, 392), c.nLine);
        EXPECT_EQ(Shown(629, 413), c.nLine);
        EXPECT_EQ(Shown(149, 392), kDuelPanel);
        EXPECT_EQ(Shown(630, 392), kDuelPanel);
        EXPECT_EQ(Shown(300, 414), kDuelPanel);
    }
    g_DuelSprites[kDuelHelpFrame].m_Surface.Release();
    g_DuelSprites[kDuelHelpFrame + 1].m_Surface.Release();
    g_DuelSprites[kDuelPanelFrame].m_Surface.Release();
    CDisplay::m_pFont = pFont;
}

}  // namespace
