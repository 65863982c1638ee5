// The SDL host's gamepads: any controller SDL's mapping database knows stands in for the keys
// the game reads. The D-pad and the left stick are the arrow keys, the south face button (A,
// Cross) the space bar, Start is Enter and Back (Select) is Escape. They reach the game as the
// keyboard does: in the key-state snapshot and as key-down messages. In a duel two controllers
// belong to the two tanks, the first plugged in to the first.
#pragma once

union SDL_Event;

// Starts SDL's game controller layer; called once the window exists.
void HostSdlOpenGamepads();

// Closes every controller and the layer.
void HostSdlCloseGamepads();

// Sees every event as it is queued, to learn of controllers plugged in or pulled out.
void HostSdlWatchGamepadEvent(const SDL_Event& ev);

// Opens controllers plugged in since the last call and closes those pulled out.
void HostSdlSyncGamepads();

// Marks the keys the open controllers hold down in a snapshot (bit 7 of each byte). In a duel's
// turn (HostActingSide) with two controllers, only the acting side's own one counts.
void HostSdlGamepadKeys(unsigned char abKeys[256]);

// The key-down message a controller event stands for: true with its virtual-key code for a
// button press or a stick pushed over to a side, false for anything else.
bool HostSdlGamepadMessage(const SDL_Event& ev, int* pnVirtualKey);

// ---- The mapping itself ---------------------------------------------------------------------

// The DirectInput key code a controller button stands for, 0 for none.
unsigned char HostSdlGamepadButtonKey(int nButton);

// The virtual-key code of that button's key-down message, 0 for none.
int HostSdlGamepadButtonVirtualKey(int nButton);

// Where a stick axis points: -1, 0 or +1. nWas is where it pointed before: a stick pushed over
// has to come back further than it went before it counts as centred, so one held near the
// edge of the dead zone does not flicker.
int HostSdlStickDirection(int nValue, int nWas);
