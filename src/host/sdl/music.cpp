// The music ports of the SDL host. No music is played, so the machine offers the one port the
// game looks for: the software synthesizer, an output port playing DLS instruments through the
// sound device.
#include "host/host.h"
#include "host/replay/host_replay.h"

namespace {

constexpr HostMusicPort kSoftwareSynth = {1, 0x1 | 0x80, TRUE};

}  // namespace

static int LiveMusicPorts(HostMusicPort* pPorts, int nMax, int* pnDefault) {
    if (pnDefault != nullptr)
        *pnDefault = 0;
    if (pPorts != nullptr && nMax > 0)
        pPorts[0] = kSoftwareSynth;
    return 1;
}

int HostMusicPorts(HostMusicPort* pPorts, int nMax, int* pnDefault) {
    return replay::AskMusicPorts(pPorts, nMax, pnDefault,
                                 [&] { return LiveMusicPorts(pPorts, nMax, pnDefault); });
}
