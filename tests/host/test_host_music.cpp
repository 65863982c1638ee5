/*
 * Answers which music ports the machine has from a list the tests can replace, one software synth
 * by default, and passes each answer through the replay.
 */
#include "test_host_music.h"

#include "host/replay/host_replay.h"

namespace {

struct MusicPorts {
    std::vector<HostMusicPort> ports{testhost::kSoftwareSynthPort};
    int nDefault = 0;
};

MusicPorts& Ports() {
    static MusicPorts* p = new MusicPorts;  // never destroyed: the bank may be freed at exit
    return *p;
}

}  // namespace

static int LiveMusicPorts(HostMusicPort* pPorts, int nMax, int* pnDefault) {
    const MusicPorts& m = Ports();
    if (pnDefault != nullptr)
        *pnDefault = m.nDefault;
    const int nCount = static_cast<int>(m.ports.size());
    // Copies at most nMax ports but returns the full count: with three ports and room for two, two
    // are copied and 3 is returned. A null array just asks for the count.
    for (int i = 0; pPorts != nullptr && i < nCount && i < nMax; ++i)
        pPorts[i] = m.ports[i];
    return nCount;
}

int HostMusicPorts(HostMusicPort* pPorts, int nMax, int* pnDefault) {
    return replay::AskMusicPorts(pPorts, nMax, pnDefault,
                                 [&] { return LiveMusicPorts(pPorts, nMax, pnDefault); });
}

namespace testhost {

void SetMusicPorts(const std::vector<HostMusicPort>& ports, int nDefault) {
    Ports().ports = ports;
    Ports().nDefault = nDefault;
}

void ResetMusicPorts() {
    Ports() = MusicPorts();
}

}  // namespace testhost
