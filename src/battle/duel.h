// The duel: a second person drives the computer's tank, by the player's control rules mirrored,
// over the five stages. Each stage is played until a tank is destroyed and won by the person
// whose tank survives; a blast that destroys both tanks draws the stage, which is played again.
// The first stage is opened by a toss of the dice, every later one by the person who lost the
// stage before, a stage played again by the person who did not open it last time.
#pragma once

#include <cstdint>

#include "battle/tank.h"
#include "host/types.h"

// The two people, by the tank they drive: the first is the player's tank (on the left at every
// stage start), the second the computer's. SIDE_ANY: nobody's turn in particular (the banners).
enum DuelSide {
    SIDE_ANY = 0,
    SIDE_FIRST = 1,
    SIDE_SECOND = 2,
};

// How a stage of the duel ended.
enum DuelOutcome {
    DUEL_NO_RESULT = 0,  // not yet ended (or no stage played yet)
    DUEL_FIRST_WON = 1,
    DUEL_SECOND_WON = 2,
    DUEL_DRAW = 3,  // both tanks destroyed by one blast: the stage is played again
};

struct DuelState {
    BOOL bOn = FALSE;
    // Stages won, by side (index 0 unused).
    int32_t anWins[3] = {0, 0, 0};
    // How the last stage ended, for the banner before the next one.
    int32_t nLastOutcome = DUEL_NO_RESULT;
    // Who opens the stage now played or about to be set up; SIDE_ANY until the first toss.
    int32_t nOpener = SIDE_ANY;
};

// The side whose turn it is: in a battle frame (the stage intro included) the side that is to
// fire next, or whose shell is in the air; SIDE_ANY outside the battle and outside a duel.
int DuelActingSide();
// The tank a side drives.
CTank* DuelTank(int nSide);
int DuelOtherSide(int nSide);

// Before a stage is set up: tosses for the first opener, sets the turn state so that the intro
// ends on the opener's turn and empties both gauges. Returns the opener.
int DuelPrepareStage();

// The end of an explosion in a duel: the damage, the stage's result if a tank is down, and the
// turn passes to the other side, whatever the blast did.
void DuelHandOver();
// The blast's damage to both tanks (the first's first) and, when a tank is destroyed, the
// stage's result: the tally, who opens next, and the next mode.
void DuelApplyDamage();

// The side that won more stages, SIDE_ANY while they are level.
int DuelLeader();

// The side whose tank this machine's person drives: in a duel over the network the first on
// the machine that hosts, the second on the one that joins; SIDE_ANY at one machine, where the
// two people share the keys (and in a replay, watched by whoever plays it).
int DuelLocalSide();
// The help line the duel's panel shows in nActing's turn, to the person of nLocal: a frame of
// "Duel.Spr" drawn over the panel's own line, or -1 for that line ("your turn" and the keys,
// for the person who acts on their own machine). At one machine the keys' line names whose
// turn it is; on the machine of the person who watches, the line says whose turn it is.
int DuelHelpFrame(int nActing, int nLocal);
