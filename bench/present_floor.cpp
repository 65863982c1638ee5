// The floor under the game's CPU figures: an empty window that presents 60 frames a second
// through the same renderer the game uses (desktop full screen, the 640 x 480 picture scaled
// with crisp pixels, vsync asked for, a streaming RGB565 texture uploaded every frame, the
// host's own 60-a-second pacer), and nothing else. It prints how much of a core the whole
// process and its main thread used, from /proc, and how even the presents came.
//
// usage: corvale_present_floor [SECONDS]    (default 10; needs a display)
#include <SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/pace/frame_pacer.h"
#include "host/pace/pace_clock.h"
#include "host/sdl/renderer_choice.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// utime + stime, in clock ticks, of a /proc stat file.
long long CpuTicks(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    // The command name may hold spaces: the fields after it start past the last ')'.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long nUser = 0;
    long long nSystem = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            nUser = std::atoll(field.c_str());
        if (i == 15)
            nSystem = std::atoll(field.c_str());
    }
    return nUser + nSystem;
}

// Voluntary context switches (a sleep, a wait): each is a wake-up later. Of one task's
// status file, or summed over every thread of the process.
long long Switches(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atoll(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    }
    return 0;
}
long long ProcessSwitches() {
    long long n = 0;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.')
                n += Switches(std::string("/proc/self/task/") + pEntry->d_name + "/status");
        }
        closedir(pDir);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const double fSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (fSeconds <= 0) {
        std::fprintf(stderr, "usage: corvale_present_floor [SECONDS]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "corvale_present_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_DisplayMode desktop = {};
    SDL_GetDesktopDisplayMode(0, &desktop);
    SDL_Window* pWindow =
        SDL_CreateWindow("floor", 0, 0, desktop.w > 0 ? desktop.w : kWidth,
                         desktop.h > 0 ? desktop.h : kHeight, SDL_WINDOW_BORDERLESS);
    if (pWindow == nullptr || SDL_SetWindowFullscreen(pWindow, SDL_WINDOW_FULLSCREEN_DESKTOP)) {
        std::fprintf(stderr, "corvale_present_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_Renderer* pRenderer = HostSdlChooseRenderer(pWindow);
    if (pRenderer == nullptr) {
        std::fprintf(stderr, "corvale_present_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RenderSetLogicalSize(pRenderer, kWidth, kHeight);
    // The game's picture's format on this renderer, uploaded whole every frame.
    const Uint32 nFormat = HostSdlPictureFormat(pRenderer, pWindow);
    SDL_Texture* pTexture =
        SDL_CreateTexture(pRenderer, nFormat, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    const int nPitch = kWidth * SDL_BYTESPERPIXEL(nFormat);
    const std::vector<uint8_t> black(static_cast<size_t>(nPitch) * kHeight, 0);

    SteadyPaceClock clock;
    FramePacer pacer(clock);
    std::vector<int64_t> presents;
    // A second to settle (the window mapped, the renderer's first frames), then the count.
    const int64_t nSettle = clock.Now() + kNsPerSecond;
    const int64_t nEnd = nSettle + static_cast<int64_t>(fSeconds * kNsPerSecond);
    long long nProcessStart = -1;
    long long nMainStart = -1;
    long long nSwitchesStart = 0;
    long long nMainSwitchesStart = 0;
    int64_t nStart = 0;
    for (;;) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
        const int64_t nShown = pacer.WaitForFrame();
        if (nShown >= nEnd)
            break;
        if (nShown >= nSettle && nProcessStart < 0) {
            nProcessStart = CpuTicks("/proc/self/stat");
            nMainStart = CpuTicks("/proc/thread-self/stat");
            nSwitchesStart = ProcessSwitches();
            nMainSwitchesStart = Switches("/proc/thread-self/status");
            nStart = clock.Now();
        }
        SDL_UpdateTexture(pTexture, nullptr, black.data(), nPitch);
        SDL_RenderClear(pRenderer);
        SDL_RenderCopy(pRenderer, pTexture, nullptr, nullptr);
        SDL_RenderPresent(pRenderer);
        if (nProcessStart >= 0)
            presents.push_back(nShown);
    }
    const double fElapsed = static_cast<double>(clock.Now() - nStart) / kNsPerSecond;
    const double fTick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double fProcess = (CpuTicks("/proc/self/stat") - nProcessStart) / fTick / fElapsed;
    const double fMain = (CpuTicks("/proc/thread-self/stat") - nMainStart) / fTick / fElapsed;
    const double fWakeUps = (ProcessSwitches() - nSwitchesStart) / fElapsed;
    const double fMainWakeUps =
        (Switches("/proc/thread-self/status") - nMainSwitchesStart) / fElapsed;

    std::vector<double> intervals;
    for (size_t i = 1; i < presents.size(); ++i)
        intervals.push_back(static_cast<double>(presents[i] - presents[i - 1]) / kNsPerMs);
    std::sort(intervals.begin(), intervals.end());
    const double fMedian = intervals.empty() ? 0 : intervals[(intervals.size() - 1) / 2];
    const double fP99 = intervals.empty() ? 0 : intervals[(intervals.size() * 99) / 100];
    SDL_RendererInfo info = {};
    SDL_GetRendererInfo(pRenderer, &info);
    std::printf(
        "floor: %s renderer, %dx%d window, %.1f s: %zu presents (%.1f a second); process %.1f %% "
        "of a core, main thread %.1f %%; wake-ups %.0f / %.0f a second; intervals median %.2f ms, "
        "99th percentile %.2f ms\n",
        info.name, desktop.w, desktop.h, fElapsed, presents.size(), presents.size() / fElapsed,
        100 * fProcess, 100 * fMain, fWakeUps, fMainWakeUps, fMedian, fP99);

    SDL_DestroyTexture(pTexture);
    SDL_DestroyRenderer(pRenderer);
    SDL_DestroyWindow(pWindow);
    SDL_Quit();
    return 0;
}
