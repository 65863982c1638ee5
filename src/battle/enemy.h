// The computer's tank: its turns, walking and aim search.
#pragma once

#include <cstdint>

#include "host/types.h"
#include "sprite/sprite.h"

enum EnemyAiState {
    AI_READY = 0,
    AI_SEARCHING = 1,
    AI_FIRING = 2,
};

class CEnemy {
public:
    CEnemy() {}

    void Init(int x, int y, CSprite* pSprites);
    void Update();
    void Walk(int nDirection);
    void Animate(int nNextFrame);
    void NewTurn();
    void PickDirection();
    // Terrain probes, in terrain.cpp with the player's.
    void Settle();
    void Step(int nDirection);
    // The aim search, in aim_search.cpp.
    int SearchStep();
    int SimulateShot(int nAngle, float fPower);

    int32_t m_bMoved = 0;
    int32_t m_nAnimTick = 0;
    int32_t m_nFrame = 0;
    CSprite* m_pSprites = nullptr;
    int32_t m_nHP = 0;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    int32_t m_nSpeed = 1;
    int32_t m_nWalkDir = 0;
    int32_t m_nWalkLeft = 0;
    int32_t m_nFireAngle = 0;
    float m_fFirePower = 0.0f;
    int32_t m_nAiState = AI_READY;
    int32_t m_bAirborne = 0;
    RECT m_rcTarget = {0, 0, 0, 0};
    // Trial shots flown in the current search, for the trace.
    int32_t m_nTrials = 0;
};
