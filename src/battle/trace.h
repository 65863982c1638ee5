// Observers of the battle for the headless runner. Every pointer is null in the game, which
// then pays one test per event.
#pragma once

struct BattleTrace {
    // A shell launched by the player's tank (bPlayer 1) or the computer's (0).
    void (*pfnLaunch)(int bPlayer, int x, int y, float fPower, int nAngle);
    // One flight step of the real shell, after its position was computed.
    void (*pfnFlight)(int x, int y);
    // A contact: the solid probes as letters of "ABRL" (above, below, right, left, in that
    // order), the heading before and after the rules and the reduction, the power after the loss.
    void (*pfnContact)(int x, int y, const char* szProbes, int nAngleIn, int nAngleOut,
                       float fPower);
    void (*pfnExplode)(int x, int y);
    // Damage to the player's tank (bPlayer 1) or the computer's (0), with the hit points left.
    void (*pfnDamage)(int bPlayer, int nAmount, int nHP);
    // The computer's search ended after nTrials trial shots; angle and power before jitter.
    void (*pfnSearchEnd)(int nTrials, int bFound, int nAngle, float fPower);
    // A stage of a duel ended (a DuelOutcome), with the stages each side has won since.
    void (*pfnStageResult)(int nStage, int nOutcome, int nFirstWins, int nSecondWins);
};

extern BattleTrace g_Trace;
