/*
 * Gives the game's shared objects and variables their storage. Within this file C++ constructs
 * them from top to bottom and destroys them in reverse, so moving a line can change which object
 * outlives which.
 */
#include "app/globals.h"

#include "app/game.h"
#include "battle/trace.h"

// Construction order matters: the display first, so that it is destroyed last, after every
// surface has been released.
CDisplay g_Display;
CFrameTimer g_LoopTimer;
CInput g_Input;
CKeyboard g_Keyboard;
CStage g_Stage;
CSurface g_Background;
CSprite g_PlayerSprites[kPlayerSpriteCount];
CPlayer g_Player;
CEnemy g_Enemy;
CShell g_Shell;
CSprite g_BlastSprites[kBlastSpriteCount];
CSprite g_UiSprites[kUiSpriteCount];
CSprite g_DuelSprites[kDuelSpriteCount];

CFrameTimer& ChargeTimer() {
    // Built at the first call, not in line with the globals around it.
    static CFrameTimer g_ChargeTimer;
    return g_ChargeTimer;
}

HINSTANCE g_hInstance = nullptr;
HWND g_hWnd = nullptr;
CSoundBank* g_pSoundBank = nullptr;
int32_t g_nGameMode = GM_STAGE_CLEAR;
int32_t g_nStage = 0;
BOOL g_bNoLogo = FALSE;

int32_t g_nPanStep = kPanStep;

int32_t g_nScrollX = 0;
int32_t g_nScrollY = 0;
int32_t g_bMouseScroll = 0;
int32_t g_nMouseX = 0;
int32_t g_nMouseY = 0;

float g_fPower = 0.0f;
int32_t g_bCharging = 0;
// Another name for the player's own field, not a copy: a write through either shows in both.
int32_t& g_nFirePoseTicks = g_Player.m_nFirePoseTicks;

int32_t g_nBlastFrame = 0;

int32_t g_nSearchAngle = 0;
float g_fSearchPower = 0.0f;

DWORD g_dwFpsTick = 0;
int32_t g_nFrameCount = 0;
int32_t g_nFps = 0;
BOOL g_bFpsTickSet = FALSE;

DuelState g_Duel;

BattleTrace g_Trace = {};
