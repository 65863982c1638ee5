// The runner is linked so that the main loop's calls of the four game steps arrive here first
// (the linker's symbol wrapping); each wrapper counts the step and runs the game's own.
#include "step_watch.h"

#include <SDL.h>

#include <cstdio>
#include <map>
#include <vector>

#include "app/game.h"
#include "event_log.h"
#include "platform/host.h"
#include "players.h"
#include "test_host.h"

namespace sim {

namespace {

long g_nStepLimit = 0;
bool g_bLimitReached = false;
std::multimap<long, std::string> g_Dumps;

void SaveLastPresent(const std::string& file) {
    std::vector<uint16_t> pixels = testhost::LastPresent();
    const int nWidth = testhost::PresentWidth();
    const int nHeight = testhost::PresentHeight();
    SDL_Surface* pSurface = nullptr;
    if (!pixels.empty() && nWidth > 0 && nHeight > 0) {
        pSurface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), nWidth, nHeight, 16,
                                                      nWidth * 2, SDL_PIXELFORMAT_RGB565);
    }
    if (pSurface == nullptr || SDL_SaveBMP(pSurface, file.c_str()) != 0)
        std::fprintf(stderr, "corvale-sim: cannot write the frame %s\n", file.c_str());
    if (pSurface != nullptr)
        SDL_FreeSurface(pSurface);
}

void Begin() {
    BeginStep();
    OnStepBegin(CurrentStep());
}

void End() {
    EndStep();
    const auto range = g_Dumps.equal_range(CurrentStep());
    for (auto it = range.first; it != range.second; ++it) {
        SaveLastPresent(it->second);
    }
    if (g_nStepLimit > 0 && StepsBegun() >= g_nStepLimit && !g_bLimitReached) {
        g_bLimitReached = true;
        // As if the window were closed: the main loop quits before another step.
        testhost::PushMessage(HM_DESTROY);
    }
}

}  // namespace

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

extern "C" {

void __real__Z11BattleFramev();
void __real__Z10SetupStagev();
void __real__Z10ShowDefeatv();
void __real__Z12ShowAllClearv();

void __wrap__Z11BattleFramev() {
    sim::Begin();
    __real__Z11BattleFramev();
    sim::End();
}

void __wrap__Z10SetupStagev() {
    sim::Begin();
    __real__Z10SetupStagev();
    sim::StageSetUp();
    sim::End();
}

void __wrap__Z10ShowDefeatv() {
    sim::Begin();
    __real__Z10ShowDefeatv();
    sim::End();
}

void __wrap__Z12ShowAllClearv() {
    sim::Begin();
    __real__Z12ShowAllClearv();
    sim::End();
}

}  // extern "C"
