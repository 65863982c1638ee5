// The computer's tank: its turns, walking and aim search.
#pragma once

#include <cstdint>

#include "battle/stage.h"
#include "battle/tank.h"
#include "host/types.h"
#include "sprite/sprite.h"

enum EnemyAiState {
    AI_READY = 0,
    AI_SEARCHING = 1,
    AI_FIRING = 2,
};

// The computer's tank. Its own walk, aim search and animation hide the tank's controlled ones;
// in a duel it is driven as a tank facing left, by CTank's rules, and none of its own run.
class CEnemy : public CTank {
public:
    CEnemy() : CTank(BS_ENEMY_TURN, FACING_LEFT) {}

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
