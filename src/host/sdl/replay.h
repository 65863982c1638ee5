// Playing a replay back in the window: the SDL host's part beside the seam.
#pragma once

#include "host/types.h"

// Called with every clock reading a replay gives the game: waits until the recorded game's
// time has come, so the game is shown at its own pace, and looks at what the viewer does.
// Escape or closing the window stops the playback; the keyboard does nothing else.
void HostSdlPaceReplay(DWORD nRecordedMs);
