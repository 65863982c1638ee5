/*
 * Assigns the game's globals their starting values one by one, after the test host itself has been
 * reset. Drawing surfaces are released before their rectangles are zeroed, and larger objects are
 * replaced by freshly built ones. Nothing is found automatically, so a global that is not named
 * here keeps its value from one test to the next.
 */
#include "game_reset.h"

#include <SDL.h>

#include <cstring>

#include "app/game.h"
#include "app/globals.h"
#include "battle/trace.h"
#include "test_host.h"

void ResetGame() {
    // The host goes first, so hooks left by the last test are gone before the globals are taken
    // down.
    testhost::Reset();

    // Deleting null does nothing, so a test that made no bank is fine; clearing the pointer stops
    // a second reset from deleting it twice.
    delete g_pSoundBank;
    g_pSoundBank = nullptr;

    // The display as before its set-up. The font stays open: a new set-up would only find
    // the same one again.
    if (CDisplay::m_lpDDSBack != nullptr) {
        SDL_FreeSurface(CDisplay::m_lpDDSBack);
        CDisplay::m_lpDDSBack = nullptr;
    }
    CDisplay::m_bFullScreen = FALSE;
    CDisplay::m_bReady = FALSE;
    CDisplay::m_bPaletteSet = FALSE;
    CDisplay::m_nWidth = 0;
    CDisplay::m_nHeight = 0;
    CDisplay::m_Clip = ClipBounds{0, 0, 0, 0};
    CDisplay::m_rcScreen = RECT{0, 0, 0, 0};
    std::memset(CDisplay::m_aPalette, 0, sizeof CDisplay::m_aPalette);

    g_LoopTimer = CFrameTimer();
    ChargeTimer() = CFrameTimer();
    g_Keyboard.Release();
    g_Input.Release();
    // A key held when one test ends must not count as down in the next.
    for (unsigned char& b : g_Keyboard.m_abKeys)
        b = 0;

    g_Stage.m_Surface.Release();
    g_Stage.m_Surface.m_rcSrc = RECT{0, 0, 0, 0};
    g_Stage.m_rcCamera = RECT{0, 0, 640, 480};
    g_Stage.m_nBattleState = BS_PLAYER_TURN;
    g_Stage.m_bCameraLock = 0;
    g_Stage.m_bPlayerFires = 1;
    g_Stage.m_nIntroEndTurn = BS_PLAYER_TURN;
    g_nPanStep = kPanStep;

    g_Background.Release();
    g_Background.m_rcSrc = RECT{0, 0, 0, 0};
    for (CSprite& s : g_PlayerSprites) {
        s.m_Surface.Release();
        s.Set(0, 0, 0, 0);
    }
    for (CSprite& s : g_BlastSprites) {
        s.m_Surface.Release();
        s.Set(0, 0, 0, 0);
    }
    for (CSprite& s : g_UiSprites) {
        s.m_Surface.Release();
        s.Set(0, 0, 0, 0);
    }

    g_Player = CPlayer();
    g_Enemy = CEnemy();
    g_Shell = CShell();

    g_hInstance = nullptr;
    g_hWnd = nullptr;
    g_nGameMode = GM_STAGE_CLEAR;
    g_nStage = 0;
    g_bNoLogo = FALSE;

    g_nScrollX = 0;
    g_nScrollY = 0;
    g_bMouseScroll = 0;
    g_nMouseX = 0;
    g_nMouseY = 0;

    g_fPower = 0.0f;
    g_bCharging = 0;
    g_nFirePoseTicks = 0;
    g_nBlastFrame = 0;
    g_nSearchAngle = 0;
    g_fSearchPower = 0.0f;
    g_dwFpsTick = 0;
    g_nFrameCount = 0;
    g_nFps = 0;
    g_bFpsTickSet = FALSE;
    g_Trace = BattleTrace{};
    g_Duel = DuelState{};
    HostSetActingSide(nullptr);
    for (CSprite& s : g_DuelSprites) {
        s.m_Surface.Release();
        s.Set(0, 0, 0, 0);
    }
}
