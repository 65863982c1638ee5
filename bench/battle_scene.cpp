#include "battle_scene.h"

#include "app/game.h"
#include "app/globals.h"
#include "battle/flight.h"
#include "sprite/sprite_file.h"

namespace benchscene {

namespace {

// Frames for the tanks to settle onto the ground before the shot.
constexpr int kSettleFrames = 60;
constexpr int kEnemyDistance = 400;
// Frames the shell flies before the scene is held; it must still be in the air after them.
constexpr int kFlightFrames = 12;
constexpr int kMinClearSteps = 30;
// The gauge is drawn in full, its most expensive state (30 units).
constexpr float kShownPower = 15.0f;

struct Snapshot {
    CShell shell;
    RECT rcCamera;
    CPlayer player;
    CEnemy enemy;
    int nScrollX;
    int nScrollY;
    int bMouseScroll;
};
Snapshot g_Saved;

// Flight steps of a shot from (x, y) before its first contact.
int ClearSteps(int x, int y, float fPower, int nAngle) {
    int nHotX = 0;
    int nHotY = 0;
    ShellProbeOffsets(&nHotX, &nHotY);
    FlightArc arc;
    StartArc(&arc, x, y, fPower, nAngle);
    for (int n = 0; n < 10000; ++n) {
        if (FlyArcStep(&arc, g_Stage, nHotX, nHotY).nOutcome != FLIGHT_CLEAR)
            return n;
    }
    return 10000;
}

}  // namespace

bool LoadGameData() {
    if (g_Background.m_lpDDrawSurface == nullptr)
        g_Background.LoadBmp("Back.bmp");
    if (g_PlayerSprites[0].m_Surface.m_lpDDrawSurface == nullptr) {
        LoadSpriteFile("Player.Spr", g_PlayerSprites, kPlayerSpriteCount, 0);
        LoadSpriteFile("dum.Spr", g_BlastSprites, kBlastSpriteCount, 0);
        LoadSpriteFile("ETC.Spr", g_UiSprites, kUiSpriteCount, 0);
    }
    return g_Background.m_lpDDrawSurface != nullptr &&
           g_PlayerSprites[9].m_Surface.m_lpDDrawSurface != nullptr &&
           g_BlastSprites[0].m_Surface.m_lpDDrawSurface != nullptr &&
           g_UiSprites[0].m_Surface.m_lpDDrawSurface != nullptr;
}

bool StartBattle() {
    if (!LoadGameData())
        return false;
    g_nStage = 0;
    SetupStage();
    if (!g_Stage.HasPicture())
        return false;
    // The opponent is brought within the same screen as the player, so both tanks are drawn.
    g_Enemy.Init(g_Player.m_nX + kEnemyDistance, g_Player.m_nY, g_PlayerSprites);
    // The intro's pan is skipped: the player's turn, the camera on the player's tank.
    g_nGameMode = GM_BATTLE;
    g_Stage.m_bCameraLock = 0;
    g_Stage.m_nBattleState = BS_PLAYER_TURN;
    for (int i = 0; i < kSettleFrames; ++i)
        BattleFrame();

    // A shot up and to the right that stays in the air a while, fired as the player fires.
    const int aAngles[] = {300, 290, 310, 280, 320, 270, 330};
    int nAngle = 0;
    float fPower = 0.0f;
    for (int a : aAngles) {
        for (float p = 15.0f; p >= 8.0f && fPower == 0.0f; p -= 1.0f) {
            if (ClearSteps(g_Player.m_nX, g_Player.m_nY, p, a) >= kMinClearSteps) {
                nAngle = a;
                fPower = p;
            }
        }
        if (fPower != 0.0f)
            break;
    }
    if (fPower == 0.0f)
        return false;
    g_Player.m_nAngle = nAngle;
    g_Stage.m_nBattleState = BS_SHELL_FLYING;
    g_Shell.Launch(g_Player.m_nX, g_Player.m_nY, fPower, nAngle);
    for (int i = 0; i < kFlightFrames; ++i)
        BattleFrame();
    if (g_Stage.m_nBattleState != BS_SHELL_FLYING || g_nGameMode != GM_BATTLE)
        return false;

    g_Saved = Snapshot{g_Shell,    g_Stage.m_rcCamera, g_Player,      g_Enemy,
                       g_nScrollX, g_nScrollY,         g_bMouseScroll};
    return true;
}

void Restore() {
    g_Shell = g_Saved.shell;
    g_Stage.m_rcCamera = g_Saved.rcCamera;
    g_Stage.m_nBattleState = BS_SHELL_FLYING;
    g_Player = g_Saved.player;
    g_Enemy = g_Saved.enemy;
    g_nScrollX = g_Saved.nScrollX;
    g_nScrollY = g_Saved.nScrollY;
    g_bMouseScroll = g_Saved.bMouseScroll;
    g_fPower = kShownPower;
}

void BattleFrameInFlight(int nCameraShift) {
    Restore();
    g_Stage.m_rcCamera.left += nCameraShift;
    g_Stage.m_rcCamera.right += nCameraShift;
    BattleFrame();
}

}  // namespace benchscene
