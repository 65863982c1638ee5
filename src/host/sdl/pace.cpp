// The SDL host's pace: presents on a 60-a-second grid, and busy waits that sleep instead of
// spinning. The rules themselves are in frame_pacer.h and poll_pace.h, free of SDL.
#include "host/sdl/pace.h"

#include <SDL.h>

#include "host/pace/frame_pacer.h"
#include "host/pace/pace_clock.h"
#include "host/pace/poll_pace.h"
#include "host/sdl/screen.h"

namespace {

// Refresh rates below this one (a 50 Hz television) cannot show 60 frames a second.
constexpr int kSlowestVsyncHz = 59;

struct Pace {
    SteadyPaceClock clock;
    FramePacer frames{clock};
    ClockReadPace milliseconds{clock};
    KeyReadPace keys{clock};
    bool bPaced = true;
    int64_t nLastPumpNs = -kNsPerSecond;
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

void HostSdlPumpEvents() {
    Pace& pace = ThePace();
    SDL_PumpEvents();
    pace.nLastPumpNs = pace.clock.Now();
}

void HostSdlPumpEventsUnlessJustPumped() {
    Pace& pace = ThePace();
    if (pace.clock.Now() - pace.nLastPumpNs >= kNsPerMs)
        HostSdlPumpEvents();
}

void HostSdlFitVsyncToDisplay() {
    // A screen slower than the grid would hold every frame back under vsync and slow the whole
    // game down: there vsync goes (the picture may tear, the speed stays), and comes back on a
    // screen fast enough. Only a vsync turned off here is turned on again.
    static bool s_bDropped = false;
    SDL_Window* pWindow = HostSdlWindow();
    SDL_Renderer* pRenderer = HostSdlRenderer();
    SDL_DisplayMode mode = {};
    const int nDisplay = pWindow != nullptr ? SDL_GetWindowDisplayIndex(pWindow) : -1;
    if (pRenderer == nullptr || nDisplay < 0 || SDL_GetCurrentDisplayMode(nDisplay, &mode) != 0)
        return;
    const bool bSlow = mode.refresh_rate > 0 && mode.refresh_rate < kSlowestVsyncHz;
    if (bSlow && !s_bDropped) {
        s_bDropped = SDL_RenderSetVSync(pRenderer, 0) == 0;
    } else if (!bSlow && s_bDropped) {
        SDL_RenderSetVSync(pRenderer, 1);
        s_bDropped = false;
    }
}

void HostSdlSetPacing(bool bPaced) {
    Pace& pace = ThePace();
    pace.bPaced = bPaced;
    pace.frames.Restart();
}
