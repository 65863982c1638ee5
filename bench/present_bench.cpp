// The same battle frame above the SDL host: composed as on the test host, then presented
// through the host's streaming texture and renderer into a real window. Also the present
// alone, the frame paced by vsync, and the real start-up to the first present. Needs a display
// (bench/run starts Xvfb when there is none); without one it says so and runs nothing.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game.h"
#include "app/globals.h"
#include "battle_scene.h"
#include "host/host.h"
#include "host/sdl/pace.h"
#include "host/sdl/picture_scale.h"
#include "host/sdl/screen.h"
#include "platform/display.h"

namespace {

using Clock = std::chrono::steady_clock;

char g_Module;
bool g_bStartupRan = false;
bool g_bWatchFirstPresent = false;
Clock::time_point g_FirstPresent;

// The game's window and display when start-up has not made them.
bool SdlGame() {
    if (g_hWnd == nullptr) {
        if (!InitWindow(reinterpret_cast<HINSTANCE>(&g_Module), 10))
            return false;
        if (!g_Display.Init(g_hWnd, 640, 480, 16, TRUE))
            return false;
        g_Input.Create(g_hWnd, reinterpret_cast<HINSTANCE>(&g_Module));
        g_Keyboard.Create(g_hWnd, &g_Input);
    }
    return HostSdlRenderer() != nullptr;
}

bool BattleScene(benchmark::State& state, bool bVsync) {
    if (!SdlGame() || !benchscene::StartBattle()) {
        state.SkipWithError("the battle scene could not be set up");
        return false;
    }
    SDL_RenderSetVSync(HostSdlRenderer(), bVsync ? 1 : 0);
    // With vsync, as the game runs: the host's 60-a-second pace as well.
    HostSdlSetPacing(bVsync);
    SDL_RendererInfo info = {};
    if (SDL_GetRendererInfo(HostSdlRenderer(), &info) == 0)
        state.SetLabel(std::string("renderer ") + info.name);
    return true;
}

// WinMain on the real host, from its first line to the first present of the logo: window,
// renderer, sound device, the seven WAV files, the keyboard, "Back.bmp", the sprite files.
// Run once: a second start-up in one process is not what a player sees.
void BM_StartupToFirstPresent_Sdl(benchmark::State& state) {
    for (auto _ : state) {
        if (g_bStartupRan) {
            state.SkipWithError("start-up runs once per process");
            break;
        }
        g_bStartupRan = true;
        g_bWatchFirstPresent = true;
        const Clock::time_point start = Clock::now();
        WinMain(reinterpret_cast<HINSTANCE>(&g_Module), nullptr, nullptr, 10);
        if (g_bWatchFirstPresent) {
            state.SkipWithError("start-up never presented");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(g_FirstPresent - start).count());
    }
}
BENCHMARK(BM_StartupToFirstPresent_Sdl)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

// The X server and the renderer's threads do part of the work, so these take the wall clock.

// The frame composed and presented, without waiting for the vertical retrace: what the frame
// costs the machine.
void BM_BattleFramePresented(benchmark::State& state) {
    if (!BattleScene(state, false))
        return;
    for (auto _ : state)
        benchscene::BattleFrameInFlight();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BattleFramePresented)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The present alone: the upload into the streaming texture, the scaled copy to the window,
// the swap.
void BM_PresentOnly(benchmark::State& state) {
    if (!BattleScene(state, false))
        return;
    benchscene::BattleFrameInFlight();
    for (auto _ : state)
        HostPresent(CDisplay::m_lpDDSBack);
}
BENCHMARK(BM_PresentOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The present alone at each of the host's scales, on whatever screen the display has (bench/run
// gives Xvfb 1280 x 1024; docs/PERFORMANCE.md runs it on other screens): 0 nearest
// pixels into the fitted rectangle (the old way), 1 sharp by the whole multiple then smooth,
// 2 whole multiples with a border. What the even picture costs per present is 1 and 2 against 0.
void BM_PresentScaled(benchmark::State& state) {
    if (!BattleScene(state, false))
        return;
    const HostSdlScale kScales[] = {SCALE_NEAREST, SCALE_SHARP_THEN_SMOOTH, SCALE_WHOLE_MULTIPLES};
    HostSdlSetScale(kScales[state.range(0)]);
    benchscene::BattleFrameInFlight();
    int nWidth = 0;
    int nHeight = 0;
    SDL_GetRendererOutputSize(HostSdlRenderer(), &nWidth, &nHeight);
    const PictureFit fit = HostSdlFitPicture(kScales[state.range(0)], nWidth, nHeight, 640, 480);
    state.SetLabel(std::to_string(nWidth) + "x" + std::to_string(nHeight) + ", sharp x" +
                   std::to_string(fit.nSharp) + (fit.bSmoothed ? " then smooth" : "") + " to " +
                   std::to_string(fit.w) + "x" + std::to_string(fit.h));
    for (auto _ : state)
        HostPresent(CDisplay::m_lpDDSBack);
    HostSdlSetScale(SCALE_SHARP_THEN_SMOOTH);
}
BENCHMARK(BM_PresentScaled)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The frame as the game runs it, presented with vsync on the host's 60-a-second grid: the
// pace, not the work.
void BM_BattleFramePresentedVsync(benchmark::State& state) {
    if (!BattleScene(state, true))
        return;
    for (auto _ : state)
        benchscene::BattleFrameInFlight();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BattleFramePresentedVsync)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

}  // namespace

// Every present of the game passes here first (the linker's symbol wrapping): the first one
// ends the start-up measurement and closes the window, so start-up returns after the logo.
extern "C" void __real__Z11HostPresentP11SDL_Surface(SDL_Surface* pBackBuffer);
extern "C" void __wrap__Z11HostPresentP11SDL_Surface(SDL_Surface* pBackBuffer) {
    __real__Z11HostPresentP11SDL_Surface(pBackBuffer);
    if (g_bWatchFirstPresent) {
        g_FirstPresent = Clock::now();
        g_bWatchFirstPresent = false;
        SDL_Event ev = {};
        ev.type = SDL_QUIT;
        SDL_PushEvent(&ev);
    }
}

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::printf(
            "corvale_present_bench: no display (DISPLAY is not set): the present path "
            "is not measured\n");
        return 0;
    }
    // No sound reaches a speaker, and no vsync unless a benchmark asks for it; the host's
    // 60-a-second pace is off too, so that a present costs what it costs.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    HostSdlSetPacing(false);
    // Every iteration presents the same frame: shown each time, so that it costs a present.
    HostSdlSetSkipUnchanged(false);
    if (chdir(CORVALE_DATA_DIR) != 0) {
        std::fprintf(stderr, "corvale_present_bench: no data folder %s\n", CORVALE_DATA_DIR);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QuitGame();
    return 0;
}
