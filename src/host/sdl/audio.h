// The SDL host's sound voices (host.h's sound calls are in audio.cpp): their loudness.
#pragma once

// The loudness of every sound, 0 (silent) to 100 (as recorded, the default); values outside
// are taken as the nearest end. Sounds keep playing and stopping as before, only quieter.
void HostSdlSetVolume(int nPercent);
int HostSdlVolume();

// The mixer's volume (0 to its maximum, 128) for a loudness in percent, 0 to 100.
int HostSdlMixerVolume(int nPercent);
