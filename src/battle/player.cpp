#include "battle/player.h"

#include "battle/battle_state.h"
#include "battle/duel.h"

void HandlePlayerControls() {
    // People pass the keyboard round: it drives whichever tank's turn it is.
    DriveTank(g_Duel.bOn ? DuelTank(DuelActingSide()) : &g_Player, ControlsFromKeys());
}
