// The stage: the picture that is both scenery and terrain, the camera, the shared turn state.
#pragma once

#include <cstdint>

#include "platform/surface.h"

enum BattleState {
    BS_PLAYER_TURN = 0,
    BS_ENEMY_TURN = 1,
    BS_SHELL_FLYING = 2,
    BS_EXPLODING = 4,
};

class CStage {
public:
    CStage() {}
    ~CStage() { m_Surface.Release(); }

    void LoadPicture(const char* szFile);
    void Follow(const int* pnX, const int* pnY);
    void Draw();

    // The world the camera and the probes see. Without a picture (a failed load) it is an
    // empty box of the screen's size; a picture narrower or lower than the screen still gives
    // the camera a whole screen to stand in, at the top-left.
    BOOL HasPicture() const { return m_Surface.m_lpDDrawSurface != nullptr; }
    int CameraWorldWidth() const;
    int CameraWorldHeight() const;

    CSurface m_Surface;
    RECT m_rcCamera = {0, 0, 640, 480};
    int32_t m_nBattleState = BS_PLAYER_TURN;
    int32_t m_bCameraLock = 0;
    int32_t m_bPlayerFires = 1;
    // The turn the stage intro ends on, the opener's: the player's, but in a duel either's.
    int32_t m_nIntroEndTurn = BS_PLAYER_TURN;
};

// How far a locked camera pans per frame on each axis: one pixel as designed, more for a player
// who asked for a quicker camera. A pan never moves past its target.
constexpr int32_t kPanStep = 1;
constexpr int32_t kQuickPanStep = 16;

// The screen the camera fills, in world pixels.
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;

// Edge scrolling with the mouse; once per battle frame, before the stage is drawn.
void UpdateMouseScroll();
