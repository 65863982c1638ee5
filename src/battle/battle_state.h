// The state of the battle that its objects and the game flow above share. Defined with the
// other globals in app/globals.cpp, in their construction order.
#pragma once

#include <cstdint>

#include "battle/duel.h"
#include "battle/enemy.h"
#include "battle/player.h"
#include "battle/shell.h"
#include "battle/stage.h"
#include "platform/frame_timer.h"

enum GameMode {
    GM_BATTLE = 0,
    GM_DEFEAT = 1,
    GM_STAGE_CLEAR = 2,
    GM_ALL_CLEAR = 3,
    GM_STAGE_INTRO = 4,
};

// Which step the main loop runs (a GameMode), and the current stage, 0 to 4.
extern int32_t g_nGameMode;
extern int32_t g_nStage;

extern CStage g_Stage;
// The locked camera's pan per frame and axis: kPanStep, or kQuickPanStep when asked for.
extern int32_t g_nPanStep;
extern CPlayer g_Player;
extern CEnemy g_Enemy;
extern CShell g_Shell;

// Mouse scrolling.
extern int32_t g_nScrollX;
extern int32_t g_nScrollY;
extern int32_t g_bMouseScroll;
extern int32_t g_nMouseX;
extern int32_t g_nMouseY;

// The player's charge. The charge timer comes into being at the first battle frame (the
// first call).
CFrameTimer& ChargeTimer();
extern float g_fPower;
extern int32_t g_bCharging;
// The player's tank's advances in the firing pose (each tank counts its own).
extern int32_t& g_nFirePoseTicks;

// The explosion.
extern int32_t g_nBlastFrame;

// The computer's aim search.
extern int32_t g_nSearchAngle;
extern float g_fSearchPower;

// The duel, when a second person drives the computer's tank.
extern DuelState g_Duel;
