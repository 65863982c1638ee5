// The duel over the network, as the game sees it: between two steps of the main loop, the
// machine of the person whose turn it is takes the lead, and the game's state is marked for the
// two machines to compare. Nothing here runs outside a network duel.
#pragma once

#include <cstdint>
#include <string>

#include "host/net/message.h"

// Before every step of the main loop.
void NetDuelBetweenSteps();

// The battle's state: both tanks, the shell, the turn and the camera, the duel's tally and the
// aim search the dice feed. Equal on two machines whose games have not parted.
uint64_t BattleDigest();

// The network side (0 hosting, 1 joining) that leads at this moment of the game.
int NetSideForGame();

// What this side says before the first frame: the game's version and record format, the data
// files' digests (those a replay's header holds, and Duel.Spr), the settings that change play and,
// for the hosting side, the dice's seed and the clock's start.
net::Hello NetHello(const std::string& dataDir, int64_t nSeed);
