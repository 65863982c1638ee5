// The test host's music ports: by default the one software synthesizer the SDL host offers;
// a test can present other ports, an unsuitable default or none at all.
#pragma once

#include <vector>

#include "host/host.h"

namespace testhost {

// The ports the music object enumerates, in order, and the index of the default one (-1: the
// machine has no default port).
void SetMusicPorts(const std::vector<HostMusicPort>& ports, int nDefault);
// Back to the one software synthesizer as the default port.
void ResetMusicPorts();

// The port the SDL host reports: output class, DLS, connected to the sound device.
constexpr HostMusicPort kSoftwareSynthPort = {1, 0x1 | 0x80, TRUE};

}  // namespace testhost
