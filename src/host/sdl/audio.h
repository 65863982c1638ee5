// What the SDL host's sound voices offer the rest of the host and its tests.
#pragma once

// The mixer's volume (0 to its maximum, 128) for a loudness in percent, 0 to 100.
int HostSdlMixerVolume(int nPercent);
