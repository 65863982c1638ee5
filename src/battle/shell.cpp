/*
 * Flies the shell and settles what its explosion does. Launch stores a new arc and marks the shell
 * active; the caller must also set g_Stage.m_nBattleState to BS_SHELL_FLYING, as CEnemy::Update
 * does, or Update will not fly it. From then on each Update flies one step through Fly until the
 * shell rests, then plays the blast frames, and at last applies the damage and passes the turn.
 * The battle state, not the shell, holds the phase.
 */
#include "battle/shell.h"

#include "battle/battle_state.h"
#include "battle/duel.h"
#include "battle/flight.h"
#include "battle/sound_cues.h"
#include "battle/trace.h"
#include "sprite/frame_roles.h"
#include "sprite/sprite_sets.h"

namespace {

constexpr int kBlastFrames = 10;
constexpr int kTurnMovePoints = 150;
constexpr int kLastStage = 4;
constexpr COLORREF kAngleTextColor = RGB(255, 0, 0);

// A thing at (x, y) represented by a frame occupies the frame's hot spot around the point.
RECT BoxAround(int x, int y, const CSprite* pFrame) {
    const int hx = pFrame != nullptr ? pFrame->GetHotX() : 0;
    const int hy = pFrame != nullptr ? pFrame->GetHotY() : 0;
    return RECT{x - hx, y - hy, x + hx, y + hy};
}

const CSprite* TankBoxFrame(const CSprite* pSprites) {
    return pSprites != nullptr ? &pSprites[kTankBoxFrame] : nullptr;
}

// The values stand in FlightArc's declaration order; two swapped integers would still compile.
FlightArc ArcOf(const CShell& shell) {
    return FlightArc{shell.m_nX0,   shell.m_nY0,    shell.m_dAngle, shell.m_nAngle,
                     shell.m_fTime, shell.m_fPower, shell.m_nX,     shell.m_nY};
}

void StoreArc(const FlightArc& arc, CShell* pShell) {
    pShell->m_nX0 = arc.nX0;
    pShell->m_nY0 = arc.nY0;
    pShell->m_dAngle = arc.dAngle;
    pShell->m_nAngle = arc.nAngle;
    pShell->m_fTime = arc.fTime;
    pShell->m_fPower = arc.fPower;
    pShell->m_nX = arc.nX;
    pShell->m_nY = arc.nY;
}

void TraceContact(int x, int y, int nSolid, int nAngleIn, int nAngleOut, float fPower) {
    if (g_Trace.pfnContact == nullptr) {
        return;
    }
    // Room for four letters and the terminator; a contact below and to the right gives "BR".
    char szProbes[5];
    int n = 0;
    if (nSolid & PROBE_ABOVE)
        szProbes[n++] = 'A';
    if (nSolid & PROBE_BELOW)
        szProbes[n++] = 'B';
    if (nSolid & PROBE_RIGHT)
        szProbes[n++] = 'R';
    if (nSolid & PROBE_LEFT)
        szProbes[n++] = 'L';
    szProbes[n] = '\0';
    g_Trace.pfnContact(x, y, szProbes, nAngleIn, nAngleOut, fPower);
}

}  // namespace

// StartArc leaves the current point at (0, 0), so Update has to fly a step before it reads m_nX
// and m_nY.
void CShell::Launch(int x, int y, float fPower, int nAngle) {
    FlightArc arc;
    StartArc(&arc, x, y, fPower, nAngle);
    StoreArc(arc, this);
    m_bActive = 1;
}

void CShell::Restart() {
    m_nX0 = m_nX;
    m_nY0 = m_nY;
    m_fTime = 0.0f;
}

void CShell::Fly() {
    int nHotX = 0;
    int nHotY = 0;
    ShellProbeOffsets(&nHotX, &nHotY);

    FlightArc arc = ArcOf(*this);
    const FlightStepResult step = FlyArcStep(&arc, g_Stage, nHotX, nHotY);
    // Stored whatever the outcome: over an unreadable picture time and point have still advanced,
    // so the shell flies on without contacts.
    StoreArc(arc, this);
    if (g_Trace.pfnFlight != nullptr) {
        g_Trace.pfnFlight(m_nX, m_nY);
    }

    if (step.nOutcome == FLIGHT_BOUNCE || step.nOutcome == FLIGHT_REST) {
        // m_nAngle is already the reflected heading, so the incoming one comes from the step. The
        // power traced may be below zero: 1.5 less the loss of 2 gives -0.5, while the stored
        // power is 0.
        TraceContact(m_nX, m_nY, step.nSolid, step.nAngleIn, m_nAngle, step.fPowerAfter);
    }
    if (step.nOutcome == FLIGHT_REST) {
        // The arc's start stays where it was; the current point is the explosion's.
        PlayCue(SND_EXPLODE);
        g_Stage.m_nBattleState = BS_EXPLODING;
        if (g_Trace.pfnExplode != nullptr) {
            g_Trace.pfnExplode(m_nX, m_nY);
        }
        return;
    }
    if (step.nOutcome == FLIGHT_BOUNCE) {
        // The flight step has already begun the new arc at the point of contact, as
        // CShell::Restart does.
        PlayCue(SND_BOUNCE);
    }
    PrintText(0, 20, kAngleTextColor, "%3d", m_nAngle);
}

void CShell::Update() {
    if (m_bActive == 0) {
        return;
    }
    if (g_Stage.m_nBattleState == BS_SHELL_FLYING) {
        Fly();
    }
    // Read again, because Fly may just have changed it to BS_EXPLODING; the blast then starts in
    // this same call.
    if (g_Stage.m_nBattleState != BS_SHELL_FLYING && g_Stage.m_nBattleState != BS_EXPLODING) {
        return;
    }

    // The screen point uses the camera from before this frame's follow step.
    const int nScreenX = m_nX - g_Stage.m_rcCamera.left;
    const int nScreenY = m_nY - g_Stage.m_rcCamera.top;
    g_Stage.Follow(&m_nX, &m_nY);

    if (g_Stage.m_nBattleState != BS_EXPLODING) {
        g_PlayerSprites[kShellFrame].DrawClipped(nScreenX, nScreenY);
        return;
    }

    // The explosion: ten frames, one per battle frame, then the damage and the hand-over.
    if (g_nBlastFrame < kBlastFrames) {
        if (g_nBlastFrame >= 0) {
            g_BlastSprites[g_nBlastFrame].DrawClipped(nScreenX, nScreenY);
        }
        // Frames 0 to 9 take ten calls; the next one finds 10 and goes on to the damage.
        ++g_nBlastFrame;
        return;
    }

    // Who shot decides nothing: the next-shooter flag as it was before the damage does. In a
    // duel the turn always passes to the other person.
    if (g_Duel.bOn) {
        DuelHandOver();
    } else if (g_Stage.m_bPlayerFires == 1) {
        ApplyDamage();
        if (g_Player.m_nFrame != kFirePoseFrame) {
            g_Player.m_nFrame = kTankIdleFrame;
        }
        g_Stage.m_nBattleState = BS_ENEMY_TURN;
        g_Stage.m_bPlayerFires = 0;
    } else {
        ApplyDamage();
        g_Enemy.m_nFrame = kTankIdleFrame;
        // Set after ApplyDamage, which writes the state and the flag itself when the computer's
        // tank is destroyed; the values here are the ones that stay.
        g_Stage.m_nBattleState = BS_PLAYER_TURN;
        g_Stage.m_bPlayerFires = 1;
        g_Player.m_nMovePoints = kTurnMovePoints;
        // Draws the walk for the computer's next turn now; CEnemy::Update walks that off before it
        // starts to aim.
        g_Enemy.NewTurn();
    }
    // The counter must be back at zero for the next explosion, or that one would skip its frames
    // and do its damage at once.
    g_nBlastFrame = 0;
    m_bActive = 0;
    // Holds the computer's tank back: CEnemy::Update takes its turn only once the lock is 0.
    g_Stage.m_bCameraLock = 1;
    g_bMouseScroll = 0;
}

void CShell::ApplyDamage() {
    const RECT rcPlayer =
        BoxAround(g_Player.m_nX, g_Player.m_nY, TankBoxFrame(g_Player.m_pSprites));
    const RECT rcEnemy = BoxAround(g_Enemy.m_nX, g_Enemy.m_nY, TankBoxFrame(g_Enemy.m_pSprites));
    const RECT rcBlast = BoxAround(m_nX, m_nY, &g_BlastSprites[kBlastBoxFrame]);
    RECT rcOverlap;

    // The player's tank first, so that the computer's destruction decides the game mode.
    if (IntersectRect(&rcOverlap, &rcBlast, &rcPlayer)) {
        // A graze 2 wide and 30 high costs 32 points, more than an overlap of 15 by 15.
        const int nDamage = (rcOverlap.right - rcOverlap.left) + (rcOverlap.bottom - rcOverlap.top);
        g_Player.m_nHP -= nDamage;
        PlayCue(SND_HIT);
        if (g_Player.m_nHP <= 0) {
            g_Player.m_nHP = 0;
            PlayCue(SND_PLAYER_DOWN);
            g_nGameMode = GM_DEFEAT;
        }
        if (g_Trace.pfnDamage != nullptr) {
            g_Trace.pfnDamage(1, nDamage, g_Player.m_nHP);
        }
    }

    if (IntersectRect(&rcOverlap, &rcBlast, &rcEnemy)) {
        const int nDamage = (rcOverlap.right - rcOverlap.left) + (rcOverlap.bottom - rcOverlap.top);
        g_Enemy.m_nHP -= nDamage;
        PlayCue(SND_HIT);
        if (g_Enemy.m_nHP <= 0) {
            g_Enemy.m_nHP = 0;
            g_Stage.m_nBattleState = BS_ENEMY_TURN;
            g_Stage.m_bPlayerFires = 0;
            // Stages count from 0, so 4 is the last and g_nStage stays there; a win on stage 2
            // makes it 3.
            if (g_nStage == kLastStage) {
                g_nGameMode = GM_ALL_CLEAR;
            } else {
                g_nStage += 1;
                g_nGameMode = GM_STAGE_CLEAR;
            }
            PlayCue(SND_JINGLE);
        }
        if (g_Trace.pfnDamage != nullptr) {
            g_Trace.pfnDamage(0, nDamage, g_Enemy.m_nHP);
        }
    }
}
