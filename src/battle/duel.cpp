/*
 * Keeps the score and the turns of a battle between two people. DuelPrepareStage settles the
 * opener before a stage is set up; after an explosion DuelHandOver has DuelApplyDamage hurt both
 * tanks, which calls EndStage when one falls, and then passes the turn. g_Duel carries the wins
 * and the next opener from stage to stage, while g_Stage.m_bPlayerFires says whose turn it is
 * within one.
 */
#include "battle/duel.h"

#include "battle/battle_state.h"
#include "battle/sound_cues.h"
#include "battle/trace.h"
#include "host/net/duel.h"
#include "platform/frame_timer.h"
#include "sprite/frame_roles.h"
#include "sprite/sprite_sets.h"

namespace {

// shell.cpp has its own constant of this name for battles outside a duel; changing one leaves the
// other as it is.
constexpr int kTurnMovePoints = 150;
constexpr int kLastStage = 4;
constexpr int kCoinSides = 2;

// Without a frame the box is empty, and IntersectRect finds no overlap with an empty box, so a
// tank that has no sprites takes no damage.
RECT BoxAround(int x, int y, const CSprite* pFrame) {
    const int hx = pFrame != nullptr ? pFrame->GetHotX() : 0;
    const int hy = pFrame != nullptr ? pFrame->GetHotY() : 0;
    return RECT{x - hx, y - hy, x + hx, y + hy};
}

// The blast's toll on one tank: the overlap's width plus its height. Returns whether the tank
// was destroyed by it.
bool Hurt(CTank* pTank, int nSide, const RECT& rcBlast) {
    const CSprite* pBoxFrame =
        pTank->m_pSprites != nullptr ? &pTank->m_pSprites[kTankBoxFrame] : nullptr;
    const RECT rcTank = BoxAround(pTank->m_nX, pTank->m_nY, pBoxFrame);
    RECT rcOverlap;
    if (!IntersectRect(&rcOverlap, &rcBlast, &rcTank))
        return false;
    // An overlap 12 wide and 8 high costs 20 points.
    const int nDamage = (rcOverlap.right - rcOverlap.left) + (rcOverlap.bottom - rcOverlap.top);
    pTank->m_nHP -= nDamage;
    PlayCue(SND_HIT);
    bool bDestroyed = false;
    if (pTank->m_nHP <= 0) {
        pTank->m_nHP = 0;
        PlayCue(SND_PLAYER_DOWN);
        bDestroyed = true;
    }
    if (g_Trace.pfnDamage != nullptr)
        g_Trace.pfnDamage(nSide == SIDE_FIRST ? 1 : 0, nDamage, pTank->m_nHP);
    return bDestroyed;
}

// A stage has ended: the tally, who opens the next stage, and where the game goes.
void EndStage(int nOutcome) {
    const int nOpened = g_Duel.nOpener;
    // Saved because a win may advance g_nStage below, while the trace must name the stage just
    // played.
    const int nStagePlayed = g_nStage;
    g_Duel.nLastOutcome = nOutcome;
    if (nOutcome == DUEL_DRAW) {
        // Nobody scores; the stage is played again, opened by the other person.
        g_Duel.nOpener = DuelOtherSide(nOpened);
        g_nGameMode = GM_STAGE_CLEAR;
    } else {
        const int nWinner = nOutcome == DUEL_FIRST_WON ? SIDE_FIRST : SIDE_SECOND;
        g_Duel.anWins[nWinner] += 1;
        // The loser opens the next stage: the first shot makes up a little for the last.
        g_Duel.nOpener = DuelOtherSide(nWinner);
        if (g_nStage == kLastStage) {
            g_nGameMode = GM_ALL_CLEAR;
        } else {
            g_nStage += 1;
            g_nGameMode = GM_STAGE_CLEAR;
        }
    }
    PlayCue(SND_JINGLE);
    if (g_Trace.pfnStageResult != nullptr)
        g_Trace.pfnStageResult(nStagePlayed, nOutcome, g_Duel.anWins[SIDE_FIRST],
                               g_Duel.anWins[SIDE_SECOND]);
}

}  // namespace

int DuelActingSide() {
    // In the banner modes nobody acts, though m_bPlayerFires still holds a side then.
    if (!g_Duel.bOn || (g_nGameMode != GM_BATTLE && g_nGameMode != GM_STAGE_INTRO))
        return SIDE_ANY;
    return g_Stage.m_bPlayerFires != 0 ? SIDE_FIRST : SIDE_SECOND;
}

CTank* DuelTank(int nSide) {
    // Any value but SIDE_SECOND yields the player's tank, SIDE_ANY included, so the result is
    // never null.
    if (nSide == SIDE_SECOND)
        return &g_Enemy;
    return &g_Player;
}

int DuelOtherSide(int nSide) {
    return nSide == SIDE_SECOND ? SIDE_FIRST : SIDE_SECOND;
}

int DuelPrepareStage() {
    // Only an unset opener is tossed for; after a finished stage EndStage has already named one,
    // and a new toss would discard it.
    if (g_Duel.nOpener != SIDE_FIRST && g_Duel.nOpener != SIDE_SECOND)
        g_Duel.nOpener = Dice(kCoinSides) == 0 ? SIDE_FIRST : SIDE_SECOND;
    const int nOpener = g_Duel.nOpener;
    g_Stage.m_bPlayerFires = nOpener == SIDE_FIRST ? 1 : 0;
    g_Stage.m_nIntroEndTurn = DuelTank(nOpener)->m_nTurnState;
    g_Player.m_fGauge = 0.0f;
    g_Enemy.m_fGauge = 0.0f;
    g_fPower = 0.0f;
    return nOpener;
}

void DuelApplyDamage() {
    const CSprite& blast = g_BlastSprites[kBlastBoxFrame];
    const RECT rcBlast = BoxAround(g_Shell.m_nX, g_Shell.m_nY, &blast);
    // Both tanks are hurt before either result is looked at; ending the stage after the first
    // would hide a draw.
    const bool bFirstDown = Hurt(&g_Player, SIDE_FIRST, rcBlast);
    const bool bSecondDown = Hurt(&g_Enemy, SIDE_SECOND, rcBlast);
    if (bFirstDown && bSecondDown)
        EndStage(DUEL_DRAW);
    else if (bSecondDown)
        EndStage(DUEL_FIRST_WON);
    else if (bFirstDown)
        EndStage(DUEL_SECOND_WON);
}

void DuelHandOver() {
    const int nShooter = g_Stage.m_bPlayerFires != 0 ? SIDE_FIRST : SIDE_SECOND;
    DuelApplyDamage();
    CTank* pShooter = DuelTank(nShooter);
    CTank* pNext = DuelTank(DuelOtherSide(nShooter));
    // The firing pose is not cut short; any other pose of the shooter stands again.
    if (pShooter->m_nFrame != kFirePoseFrame)
        pShooter->m_nFrame = kTankIdleFrame;
    // The turn passes even when the blast ended the stage; DuelPrepareStage sets m_bPlayerFires
    // anew for the next one.
    g_Stage.m_nBattleState = pNext->m_nTurnState;
    g_Stage.m_bPlayerFires = nShooter == SIDE_FIRST ? 0 : 1;
    pNext->m_nMovePoints = kTurnMovePoints;
    // The gauge shows what the next tank fired last.
    g_fPower = pNext->m_fGauge;
}

int DuelLeader() {
    if (g_Duel.anWins[SIDE_FIRST] > g_Duel.anWins[SIDE_SECOND])
        return SIDE_FIRST;
    if (g_Duel.anWins[SIDE_SECOND] > g_Duel.anWins[SIDE_FIRST])
        return SIDE_SECOND;
    return SIDE_ANY;
}

int DuelLocalSide() {
    if (!g_Duel.bOn || !net::DuelActive())
        return SIDE_ANY;
    return net::LocalSide() == 0 ? SIDE_FIRST : SIDE_SECOND;
}

int DuelHelpFrame(int nActing, int nLocal) {
    if (nActing != SIDE_FIRST && nActing != SIDE_SECOND)
        return -1;
    // SIDE_FIRST is 1, so the subtraction gives 0 for the first side and 1 for the second: two
    // consecutive frames, in side order.
    if (nLocal == SIDE_ANY)
        return kDuelHelpFrame + (nActing - SIDE_FIRST);
    if (nLocal == nActing)
        return -1;
    return kDuelWatchFrame + (nActing - SIDE_FIRST);
}
