// While the person who made a room on the server waits for the other to join: the invite code
// in a window of its own, large enough to read out over the phone, with what the other types.
// The game's own window opens only once both are there, as in every duel over the network.
#pragma once

#include <string>

// Called about every 50 ms while waiting, with the room's code (empty until the server gave
// one): shows it, redraws it now and then, and looks at the window's events. False when the
// person closes that window or presses Escape: they stop waiting. Without a display it shows
// nothing (the code is on stderr) and returns true.
bool HostSdlShowInvite(const std::string& code);
// Closes that window, if one was opened.
void HostSdlCloseInvite();
