// One frame of the battle: keys, background, stage, tanks, shell, then the heads-up display.
#include <cmath>

#include "app/game.h"
#include "app/globals.h"
#include "battle/duel.h"
#include "battle/enemy.h"
#include "battle/flight.h"
#include "battle/player.h"
#include "battle/shell.h"
#include "battle/stage.h"
#include "host/host.h"
#include "platform/display.h"
#include "platform/surface.h"
#include "sprite/frame_roles.h"

namespace {

// The counter shows the frames of the last window that lasted more than a second.
constexpr DWORD kFpsWindowMs = 1000;
constexpr COLORREF kFpsColor = RGB(255, 255, 255);
constexpr int kFpsX = 0;
constexpr int kFpsY = 0;

// Frames of "ETC.Spr" the display uses.
constexpr int kPanelFrame = 0;
constexpr int kGaugeFrame = 2;
constexpr int kHitPointFrame = 3;
constexpr int kCursorFrame = 6;

constexpr int kPanelX = 0;
constexpr int kPanelY = 382;

// One gauge unit per half a point of power, ten pixels apart.
constexpr int kGaugeX = 245;
constexpr int kGaugeY = 441;
constexpr int kGaugeSpacing = 10;
constexpr float kPowerPerUnit = 0.5f;

// One pixel of bar per hit point.
constexpr int kHitPointX = 245;
constexpr int kPlayerHitPointY = 433;
constexpr int kEnemyHitPointY = 460;

// The angle dial: a dot circling the dial's centre in the shell's direction convention.
constexpr int kDialX = 72;
constexpr int kDialY = 430;
constexpr double kDialRadius = 35.0;

constexpr int kReadoutX = 62;
constexpr int kReadoutY = 450;
constexpr COLORREF kReadoutColor = RGB(255, 0, 0);

void CountFrame() {
    ++g_nFrameCount;
    // Unsigned difference: the window stays right across the clock's wrap.
    if (HostMilliseconds() - g_dwFpsTick > kFpsWindowMs) {
        g_dwFpsTick = HostMilliseconds();
        g_nFps = g_nFrameCount;
        g_nFrameCount = 0;
    }
}

void DrawPowerGauge() {
    if (!(g_fPower > 0.0f))
        return;
    float fShown = 0.0f;
    int i = 0;
    do {
        g_UiSprites[kGaugeFrame].Draw(kGaugeX + kGaugeSpacing * i, kGaugeY);
        fShown += kPowerPerUnit;
        ++i;
    } while (fShown < g_fPower);
}

void DrawHitPoints(int nHP, int y) {
    for (int i = 0; i < nHP; ++i) {
        g_UiSprites[kHitPointFrame].Draw(kHitPointX + i, y);
    }
}

// The tank whose angle the dial and the readout show: the player's, or in a duel the acting
// tank's.
const CTank& DialTank() {
    return g_Duel.bOn ? *DuelTank(DuelActingSide()) : g_Player;
}

void DrawAngleDial() {
    if (g_Player.m_pSprites == nullptr)
        return;
    const double a = HeadingToRadians(DialTank().Heading());
    const int dx = static_cast<int>(kDialRadius * std::cos(a));
    const int dy = static_cast<int>(kDialRadius * std::sin(a));
    g_Player.m_pSprites[kMarkerFrame].Draw(kDialX + dx, kDialY + dy);
}

// The duel's panel names the two people; each stage won lights a pip beside their bar.
constexpr int kPipX = 562;
constexpr int kPipSpacing = 11;

BOOL HasPicture(const CSprite& sprite) {
    return sprite.m_Surface.m_lpDDrawSurface != nullptr ? TRUE : FALSE;
}

// The duel's help line for the turn, where the panel's own ("your turn") is not the one to show.
void DrawHelpLine() {
    const int nFrame = DuelHelpFrame(DuelActingSide(), DuelLocalSide());
    if (nFrame >= 0 && HasPicture(g_DuelSprites[nFrame]))
        g_DuelSprites[nFrame].Draw(kPanelX + kDuelHelpX, kPanelY + kDuelHelpY);
}

void DrawPanel() {
    // Without the duel's file the designed panel still frames the gauges.
    if (g_Duel.bOn && HasPicture(g_DuelSprites[kDuelPanelFrame])) {
        g_DuelSprites[kDuelPanelFrame].Draw(kPanelX, kPanelY);
        DrawHelpLine();
    } else {
        g_UiSprites[kPanelFrame].Draw(kPanelX, kPanelY);
    }
}

void DrawStagesWon() {
    if (!g_Duel.bOn)
        return;
    for (int i = 0; i < g_Duel.anWins[SIDE_FIRST]; ++i)
        g_DuelSprites[kDuelPipFrame].Draw(kPipX + kPipSpacing * i, kPlayerHitPointY);
    for (int i = 0; i < g_Duel.anWins[SIDE_SECOND]; ++i)
        g_DuelSprites[kDuelPipFrame].Draw(kPipX + kPipSpacing * i, kEnemyHitPointY);
}

void DrawHud() {
    DrawPanel();
    DrawPowerGauge();
    DrawHitPoints(g_Player.m_nHP, kPlayerHitPointY);
    DrawHitPoints(g_Enemy.m_nHP, kEnemyHitPointY);
    DrawStagesWon();
    DrawAngleDial();
    g_UiSprites[kCursorFrame].Draw(g_nMouseX, g_nMouseY);
}

}  // namespace

void BattleFrame() {
    // The counter's first window and the charge timer start with the first battle frame.
    if (!g_bFpsTickSet) {
        g_dwFpsTick = HostMilliseconds();
        g_bFpsTickSet = TRUE;
    }
    ChargeTimer();

    g_Keyboard.Update();

    // "Back.bmp" copied at its own size to the top-left corner, erasing the last frame.
    if (g_Background.m_lpDDrawSurface != nullptr) {
        BlitStretch(CDisplay::m_lpDDSBack, g_Background.m_rcSrc, g_Background.m_lpDDrawSurface);
    }

    HandlePlayerControls();
    UpdateMouseScroll();
    g_Stage.Draw();
    g_Player.Update();
    g_Enemy.Update();
    g_Shell.Update();

    CountFrame();
    PrintText(kFpsX, kFpsY, kFpsColor, "Frame Count : %d ", g_nFps);
    DrawHud();
    PrintText(kReadoutX, kReadoutY, kReadoutColor, "%3d", DialTank().Heading());

    g_Display.Present();
}
