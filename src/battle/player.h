// The player's tank and its controls.
#pragma once

#include <cstdint>

#include "sprite/sprite.h"

// The commands of CPlayer::Control; any other value costs a move point and does nothing else.
enum PlayerCommand {
    PC_WALK_LEFT = 0,
    PC_WALK_RIGHT = 1,
    PC_ANGLE_DOWN = 2,  // one degree less, 1 going to 360: counter-clockwise on the screen
    PC_ANGLE_UP = 3,    // one degree more, 359 going to 0: clockwise on the screen
};

class CPlayer {
public:
    CPlayer() {}
    ~CPlayer() { m_pSprites = nullptr; }

    void Init(int x, int y, CSprite* pSprites);
    void Control(int nCommand);
    void Update();
    void Animate(int nNextFrame);
    void PlaceMarker();
    // Terrain probes, in terrain.cpp with the computer's: onto the ground, one step unless a
    // wall stands ahead (nDirection 0 left, else right).
    void Settle();
    void Step(int nDirection);

    int32_t m_bMoved = 0;
    int32_t m_nAnimTick = 0;
    int32_t m_nMovePoints = 0;
    int32_t m_nHP = 0;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    int32_t m_nSpeed = 1;
    int32_t m_nMarkerX = 0;
    int32_t m_nMarkerY = 0;
    int32_t m_nAngle = 0;
    int32_t m_nFrame = 0;
    CSprite* m_pSprites = nullptr;
};

// The keyboard handling of one battle frame.
void HandlePlayerControls();
