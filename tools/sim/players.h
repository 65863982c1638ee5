// The runner's players: they press keys through the test host as a person at the keyboard
// would, and the runner answers the banners (Enter at the stage-clear banner, space at the
// result screens).
#pragma once

#include <memory>
#include <string>

namespace sim {

class Player {
public:
    virtual ~Player() {}
    // At the start of every main-loop step.
    virtual void OnStep(int /*nStep*/) {}
    // At every keyboard read: set the keys that are to be down for this read.
    virtual void OnKeyRead() = 0;
};

// Aims with the arrow keys and charges with the space bar, choosing its shot by flying trial
// shots from its own tank: the most damage to the opponent without hurting itself.
std::unique_ptr<Player> MakeAimPlayer();
// Fires power 0 straight down (heading 90) every turn.
std::unique_ptr<Player> MakeSelfPlayer();
// Key states by step from a file (the format is in the runner's --help). Null with a message
// in *pError when the file cannot be read or is malformed.
std::unique_ptr<Player> MakeKeyFilePlayer(const std::string& file, std::string* pError);

// Installs the key-read hook: the player's keys, then the banner's key. The event log looks at
// the game first, from the seam's watcher.
void InstallKeyHook(Player* pPlayer);
// Tells the installed player that a step begins.
void OnStepBegin(int nStep);

}  // namespace sim
