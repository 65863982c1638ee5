// The player's tank and its controls.
#pragma once

#include "battle/stage.h"
#include "battle/tank.h"

class CPlayer : public CTank {
public:
    CPlayer() : CTank(BS_PLAYER_TURN, FACING_RIGHT) {}
};

// The keyboard handling of one battle frame: the player's tank, or in a duel the tank whose
// turn it is.
void HandlePlayerControls();
