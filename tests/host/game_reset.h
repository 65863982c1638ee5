// Puts every global of the game back as it is when the program starts, and the test host back
// to a fresh machine. Tests call it first, instead of copying the game's set-up.
#pragma once

void ResetGame();
