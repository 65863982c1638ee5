// Every global object and variable of the game. They are defined in globals.cpp, in the order
// they must come into being; they go away in the reverse order, the display last.
#pragma once

#include <cstdint>

#include "battle/enemy.h"
#include "battle/player.h"
#include "battle/shell.h"
#include "battle/stage.h"
#include "platform/display.h"
#include "platform/frame_timer.h"
#include "platform/keyboard.h"
#include "platform/sound_bank.h"
#include "platform/surface.h"
#include "platform/types.h"
#include "sprite/sprite.h"

enum GameMode {
    GM_BATTLE = 0,
    GM_DEFEAT = 1,
    GM_STAGE_CLEAR = 2,
    GM_ALL_CLEAR = 3,
    GM_STAGE_INTRO = 4,
};

// Objects, in construction order.
extern CDisplay g_Display;
extern CFrameTimer g_LoopTimer;
extern CInput g_Input;
extern CKeyboard g_Keyboard;
extern CStage g_Stage;
extern CSurface g_Background;
extern CSprite g_PlayerSprites[kPlayerSpriteCount];
extern CPlayer g_Player;
extern CEnemy g_Enemy;
extern CShell g_Shell;
extern CSprite g_BlastSprites[kBlastSpriteCount];
extern CSprite g_UiSprites[kUiSpriteCount];

// The charge timer comes into being at the first battle frame (the first call).
CFrameTimer& ChargeTimer();

// The shell's globals.
extern HINSTANCE g_hInstance;
extern HWND g_hWnd;
extern CSoundBank* g_pSoundBank;
extern int32_t g_nGameMode;
extern int32_t g_nStage;

// Mouse scrolling.
extern int32_t g_nScrollX;
extern int32_t g_nScrollY;
extern int32_t g_bMouseScroll;
extern int32_t g_nMouseX;
extern int32_t g_nMouseY;

// The player's charge.
extern float g_fPower;
extern int32_t g_bCharging;
extern int32_t g_nFirePoseTicks;

// The explosion.
extern int32_t g_nBlastFrame;

// The computer's aim search.
extern int32_t g_nSearchAngle;
extern float g_fSearchPower;

// The frames-per-second counter.
extern DWORD g_dwFpsTick;
extern int32_t g_nFrameCount;
extern int32_t g_nFps;
