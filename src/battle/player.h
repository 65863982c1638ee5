// The player's tank and its controls.
#pragma once

#include <cstdint>

#include "sprite/sprite.h"

class CPlayer {
public:
    CPlayer() {}
    ~CPlayer() { m_pSprites = nullptr; }

    void Init(int x, int y, CSprite* pSprites);
    void Control(int nCommand);
    void Update();
    void Animate(int nNextFrame);
    void PlaceMarker();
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
