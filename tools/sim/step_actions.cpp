/*
 * Ties the runner's work to the main loop through g_StepWatch. Begin counts a step and then tells
 * the players its number; End closes the step, saves the pictures asked for and checks the limit.
 * WatchSteps replaces the whole watch, so further hooks have to be added after it. The limit flag
 * stays set, and the runner reads it to report a timeout.
 */
#include "step_actions.h"

#include <SDL.h>

#include <cstdio>
#include <map>
#include <vector>

#include "app/event_log.h"
#include "app/step_watch.h"
#include "host/host.h"
#include "host/replay/host_replay.h"
#include "players.h"
#include "test_host.h"

namespace sim {

namespace {

long g_nStepLimit = 0;
bool g_bLimitReached = false;
// A multimap, because several files may be asked for at the same step.
std::multimap<long, std::string> g_Dumps;

void SaveLastPresent(const std::string& file) {
    std::vector<uint16_t> pixels = testhost::LastPresent();
    const int nWidth = testhost::PresentWidth();
    const int nHeight = testhost::PresentHeight();
    SDL_Surface* pSurface = nullptr;
    if (!pixels.empty() && nWidth > 0 && nHeight > 0) {
        // The surface borrows the pixel buffer, so the vector must outlive it. Two bytes a pixel
        // make each row nWidth * 2 bytes.
        pSurface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), nWidth, nHeight, 16,
                                                      nWidth * 2, SDL_PIXELFORMAT_RGB565);
    }
    if (pSurface == nullptr || SDL_SaveBMP(pSurface, file.c_str()) != 0)
        std::fprintf(stderr, "corvale-sim: cannot write the frame %s\n", file.c_str());
    if (pSurface != nullptr)
        SDL_FreeSurface(pSurface);
}

void Begin() {
    eventlog::BeginStep();
    OnStepBegin(eventlog::CurrentStep());
}

void End() {
    eventlog::EndStep();
    const auto range = g_Dumps.equal_range(eventlog::CurrentStep());
    for (auto it = range.first; it != range.second; ++it) {
        SaveLastPresent(it->second);
    }
    // The flag keeps the window from being closed twice.
    if (g_nStepLimit > 0 && eventlog::StepsBegun() >= g_nStepLimit && !g_bLimitReached) {
        g_bLimitReached = true;
        // As if the window were closed: the main loop quits before another step. A replay
        // answers the messages from its record, so there the run simply stops.
        if (replay::Playing())
            replay::StopPlayback("the step limit is reached");
        else
            testhost::PushMessage(HM_DESTROY);
    }
}

}  // namespace

void WatchSteps() {
    g_StepWatch = StepWatch{Begin, eventlog::StageSetUp, End};
}

void SetStepLimit(long nSteps) {
    g_nStepLimit = nSteps;
}
bool StepLimitReached() {
    return g_bLimitReached;
}

void DumpFrameAfter(long nStep, const std::string& file) {
    g_Dumps.emplace(nStep, file);
}

}  // namespace sim
