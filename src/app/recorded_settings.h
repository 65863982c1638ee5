// The game's settings that change how it plays: a replay carries the recorded game's, and they
// are put back before it is played back, whatever this run's own settings say.
#pragma once

#include <string>
#include <vector>

#include "host/replay/replay_file.h"

// The settings the game plays with now.
std::vector<replay::Setting> CurrentGameSettings();
// Plays with the recorded settings; false with a message for one this game does not know or
// a value it cannot take.
bool ApplyGameSettings(const std::vector<replay::Setting>& settings, std::string* pError);
