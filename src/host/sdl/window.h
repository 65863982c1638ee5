// The SDL host's window modes: full screen or a window, Alt+Enter between them, and the
// requests the player makes with keys that the game itself does not read (Alt+Enter, F12).
// The game's waits (the logo, the banners) handle no window messages, so the host notices
// these requests in its own calls: key reads, clock reads, presents and message reads.
#pragma once

struct SDL_KeyboardEvent;

// ---- What the player chooses ----------------------------------------------------------------

// Full screen (the default) or a window of the largest whole multiple of 640 x 480 that fits
// the desktop. Before the display opens this is what it opens with; afterwards it switches.
void HostSdlSetWindowMode(bool bFullScreen);

// The mode in force now: full screen or a window (Alt+Enter switches between them).
bool HostSdlIsFullScreen();

// ---- For the other parts of the SDL host ----------------------------------------------------

// Puts the window into the mode the player asked for, or bFullScreen when nothing was asked,
// for a picture of nWidth x nHeight. false when full screen cannot be had.
bool HostSdlApplyWindowMode(int nWidth, int nHeight, bool bFullScreen);

// Switches between full screen and a window, keeping the picture on screen.
void HostSdlToggleFullScreen();

// Starts watching for the player's requests; called once the window exists.
void HostSdlWatchRequests();

// Acts on whatever the player asked for since the last call. Cheap enough for a busy loop.
void HostSdlNoticeRequests();

// Alt+Enter, the display toggle; it is no Enter for the game.
bool HostSdlIsToggleChord(const SDL_KeyboardEvent& key);

// An Enter pressed as part of Alt+Enter reads as up until it is released.
void HostSdlMaskChordKeys(unsigned char abKeys[256]);
