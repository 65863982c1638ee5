// The SDL host's pace: presents on a 60-a-second grid, and busy waits that sleep instead of
// spinning. The rules themselves are in frame_pacer.h and poll_pace.h, free of SDL.
#include <SDL.h>

#include "platform/frame_pacer.h"
#include "platform/host_sdl.h"
#include "platform/pace_clock.h"
#include "platform/poll_pace.h"

namespace {

struct Pace {
    SteadyPaceClock clock;
    FramePacer frames{clock};
    ClockReadPace milliseconds{clock};
    KeyReadPace keys{clock};
    bool bPaced = true;
};

// Made on first use, which the clock below makes happen as the program loads: the clock
// counts from the program's start.
Pace& ThePace() {
    static Pace pace;
    return pace;
}
Pace& g_PaceAtLoad = ThePace();

}  // namespace

int64_t HostSdlPaceFrame() {
    Pace& pace = ThePace();
    if (!pace.bPaced)
        return pace.clock.Now();
    return pace.frames.WaitForFrame();
}

int64_t HostSdlPacedMilliseconds() {
    return ThePace().milliseconds.Read();
}

void HostSdlPaceKeyRead() {
    ThePace().keys.BeforeRead();
}

void HostSdlSetPacing(bool bPaced) {
    Pace& pace = ThePace();
    pace.bPaced = bPaced;
    pace.frames.Restart();
}
