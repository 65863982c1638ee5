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

// Every player drives one side: the player's tank (side 1, the only one outside a duel) or, in
// a duel, the computer's tank (side 2). The keyboard is shared, so a player presses its keys
// only while its side acts.

// Aims with the arrow keys and charges with the space bar, choosing its shot by flying trial
// shots from its own tank: the most damage to the opponent without hurting itself.
std::unique_ptr<Player> MakeAimPlayer(int nSide = 1);
// Fires power 0 straight down (heading 90) every turn.
std::unique_ptr<Player> MakeSelfPlayer(int nSide = 1);
// Key states by step from a file (the format is in the runner's --help). Null with a message
// in *pError when the file cannot be read or is malformed. In a duel the keys are held only while
// the side acts; Escape and the cursor act whenever the file says.
std::unique_ptr<Player> MakeKeyFilePlayer(const std::string& file, std::string* pError,
                                          int nSide = 1);

// Installs the key-read hook: no key down, the players' keys, then the banner's key. The event
// log looks at the game first, from the seam's watcher. pSecond is null outside a duel.
void InstallKeyHook(Player* pFirst, Player* pSecond = nullptr);
// Tells the installed players that a step begins.
void OnStepBegin(int nStep);

}  // namespace sim
