// The computer's aim: one invisible trial shot per battle frame along a diagonal sweep of
// heading and power, flown by the very flight step the real shell uses.
#include "battle/battle_state.h"
#include "battle/enemy.h"
#include "battle/flight.h"
#include "battle/trace.h"
#include "sprite/frame_roles.h"
#include "sprite/sprite_sets.h"

namespace {

constexpr int kSearchAngleStep = 3;
constexpr float kSearchPowerStep = 0.5f;
constexpr float kSearchMaxPower = 18.0f;
constexpr int kSearchAngleLimit = 360;

void TraceSearchEnd(int nTrials, int bFound) {
    if (g_Trace.pfnSearchEnd != nullptr) {
        g_Trace.pfnSearchEnd(nTrials, bFound, g_nSearchAngle, g_fSearchPower);
    }
}

}  // namespace

int CEnemy::SearchStep() {
    // 1. The power wraps only above its highest value, and only then may the search give up.
    if (g_fSearchPower > kSearchMaxPower) {
        g_fSearchPower = 0.0f;
        if (g_nSearchAngle > kSearchAngleLimit) {
            m_nAiState = AI_FIRING;
            TraceSearchEnd(m_nTrials, 0);
            return 0;
        }
    }

    // 2.-3. The first hit in sweep order is taken.
    const int bHit = SimulateShot(g_nSearchAngle, g_fSearchPower);
    m_nTrials += 1;
    if (bHit != 0) {
        m_nAiState = AI_FIRING;
        TraceSearchEnd(m_nTrials, 1);
        return 1;
    }

    // 4. Heading and power advance together.
    g_fSearchPower = g_fSearchPower + kSearchPowerStep;
    g_nSearchAngle = g_nSearchAngle + kSearchAngleStep;
    return 0;
}

int CEnemy::SimulateShot(int nAngle, float fPower) {
    int nHotX = 0;
    int nHotY = 0;
    ShellProbeOffsets(&nHotX, &nHotY);

    // From the point the real shot is launched from.
    FlightArc arc;
    StartArc(&arc, m_nX, m_nY, fPower, nAngle);
    for (;;) {
        const FlightStepResult step = FlyArcStep(&arc, g_Stage, nHotX, nHotY);
        // Over a picture that cannot be read the trial would never meet anything: a miss.
        if (step.nOutcome == FLIGHT_UNREADABLE) {
            return 0;
        }
        if (step.nOutcome == FLIGHT_REST) {
            break;
        }
    }

    // The blast box the explosion would have, against the box taken when the search began.
    const CSprite& blast = g_BlastSprites[kBlastBoxFrame];
    const RECT rcBlast = {arc.nX - blast.GetHotX(), arc.nY - blast.GetHotY(),
                          arc.nX + blast.GetHotX(), arc.nY + blast.GetHotY()};
    RECT rcOverlap;
    return IntersectRect(&rcOverlap, &rcBlast, &m_rcTarget) ? 1 : 0;
}
