// The game's hot paths on the test host with the real data: one battle frame, the shell's
// flight step, the computer's trial shot and its whole search, loading the sprite files and
// the stage pictures, and start-up to the first present.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/game.h"
#include "app/globals.h"
#include "battle/flight.h"
#include "battle_scene.h"
#include "game_reset.h"
#include "host/host.h"
#include "platform/display.h"
#include "platform/draw_list.h"
#include "platform/surface.h"
#include "sprite/sprite_file.h"
#include "test_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStagePictures[] = {"Stage01.bmp", "Stage02.bmp", "Stage03.bmp",
                                          "Stage04.bmp", "Stage05.bmp"};
constexpr const char* kSpriteFiles[] = {"Player.Spr", "dum.Spr", "ETC.Spr"};

char g_Module;

// A fresh game with its display and keyboard, as start-up leaves them.
bool FreshGame() {
    ResetGame();
    if (!g_Display.Init(nullptr, 640, 480, 16, TRUE))
        return false;
    g_Input.Create(nullptr, nullptr);
    g_Keyboard.Create(nullptr, &g_Input);
    return true;
}

bool BattleScene(benchmark::State& state) {
    if (FreshGame() && benchscene::StartBattle())
        return true;
    state.SkipWithError("the battle scene could not be set up (is the data built?)");
    return false;
}

int64_t FileBytes(const char* szFile) {
    struct stat st = {};
    return stat(szFile, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// The ways a battle frame is drawn: a frame unlike the last one (the camera moved, as in a
// pan: every draw from the stage on is drawn), the same frame drawn in full every time through
// SDL's own blitters as before the draw list, and a frame like the last one (only the list).
enum FrameWay { kFrameChanged, kFrameInFull, kFrameStill };
const char* const kFrameWays[] = {"changed (camera moved)", "drawn in full, SDL's blitters",
                                  "still (as the last frame)"};

// The whole frame: keys, background, stage, both tanks, the shell's flight step, the HUD and
// the test host's present (a copy of the back buffer).
void BM_BattleFrame(benchmark::State& state) {
    if (!BattleScene(state))
        return;
    const int nWay = static_cast<int>(state.range(0));
    drawlist::SetDrawEveryFrame(nWay == kFrameInFull);
    int nShift = 0;
    for (auto _ : state) {
        if (nWay == kFrameChanged)
            nShift ^= 1;
        benchscene::BattleFrameInFlight(nShift);
    }
    drawlist::SetDrawEveryFrame(false);
    state.SetLabel(kFrameWays[nWay]);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BattleFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The test host's present of a frame unlike the last (one pixel changed): its copies of the
// back buffer (the present, the shown frame, the window's picture) and their compare. A battle
// frame's own drawing is BM_BattleFrame less this.
void BM_TestHostPresent(benchmark::State& state) {
    if (!BattleScene(state))
        return;
    benchscene::BattleFrameInFlight();
    uint16_t* pPixel = static_cast<uint16_t*>(CDisplay::m_lpDDSBack->pixels);
    for (auto _ : state) {
        *pPixel ^= 1;
        HostPresent(CDisplay::m_lpDDSBack);
    }
}
BENCHMARK(BM_TestHostPresent)->Unit(benchmark::kMicrosecond);

// Parts of the frame, to see what dominates it: the background copy, the stage under the
// camera (colour-keyed), one line of text, one HUD sprite (the hit-point bars draw 600); each
// drawn with this display's loops (0) and with SDL's blitters (1). Every draw is a frame of
// its own that differs from the last (its text rendered anew).
void BM_FramePart(benchmark::State& state) {
    if (!BattleScene(state))
        return;
    benchscene::BattleFrameInFlight();
    const int nPart = static_cast<int>(state.range(0));
    const bool bSdl = state.range(1) != 0;
    drawlist::SetDrawEveryFrame(bSdl);
    for (auto _ : state) {
        drawlist::Forget();
        switch (nPart) {
            case 0:
                BlitStretch(CDisplay::m_lpDDSBack, g_Background.m_rcSrc,
                            g_Background.m_lpDDrawSurface);
                break;
            case 1:
                g_Stage.Draw();
                break;
            case 2:
                PrintText(0, 0, RGB(255, 255, 255), "Frame Count : %d ", g_nFps);
                break;
            default:
                g_UiSprites[3].Draw(300, 433);
                break;
        }
        drawlist::EndFrame();
    }
    drawlist::SetDrawEveryFrame(false);
    const char* aszParts[] = {"background", "stage", "text line", "HUD sprite"};
    state.SetLabel(std::string(aszParts[nPart]) + (bSdl ? ", SDL's blitter" : ", own loops"));
}
BENCHMARK(BM_FramePart)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

// One flight step of the real shell over stage 1, its angle text included.
void BM_ShellFly(benchmark::State& state) {
    if (!BattleScene(state))
        return;
    benchscene::Restore();
    int64_t nRelaunches = 0;
    for (auto _ : state) {
        g_Shell.Fly();
        if (g_Stage.m_nBattleState != BS_SHELL_FLYING) {
            benchscene::Restore();
            ++nRelaunches;
        }
    }
    state.counters["relaunches"] = static_cast<double>(nRelaunches);
}
BENCHMARK(BM_ShellFly)->Unit(benchmark::kNanosecond);

// Steps of a trial flight from the computer's tank until it comes to rest.
int TrialSteps(int nAngle, float fPower) {
    int nHotX = 0;
    int nHotY = 0;
    ShellProbeOffsets(&nHotX, &nHotY);
    FlightArc arc;
    StartArc(&arc, g_Enemy.m_nX, g_Enemy.m_nY, fPower, nAngle);
    for (int n = 1; n < 1000000; ++n) {
        const int nOutcome = FlyArcStep(&arc, g_Stage, nHotX, nHotY).nOutcome;
        if (nOutcome == FLIGHT_REST || nOutcome == FLIGHT_UNREADABLE)
            return n;
    }
    return 1000000;
}

// The longest of the search's 148 trials over stage 1.
void BM_SimulateShotLong(benchmark::State& state) {
    if (!BattleScene(state))
        return;
    int nBestAngle = 0;
    float fBestPower = 0.0f;
    int nBestSteps = 0;
    for (int k = 0; k < 148; ++k) {
        const int nAngle = 3 * k;
        const float fPower = 0.5f * static_cast<float>(k % 37);
        const int nSteps = TrialSteps(nAngle, fPower);
        if (nSteps > nBestSteps) {
            nBestSteps = nSteps;
            nBestAngle = nAngle;
            fBestPower = fPower;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Enemy.SimulateShot(nBestAngle, fBestPower));
    state.counters["steps"] = nBestSteps;
    state.counters["heading"] = nBestAngle;
    state.counters["power"] = fBestPower;
}
BENCHMARK(BM_SimulateShotLong)->Unit(benchmark::kMicrosecond);

// A search that finds nothing: all 148 trials, as one frame after another would fly them.
void BM_AimSearch148(benchmark::State& state) {
    if (!BattleScene(state))
        return;
    g_Enemy.m_rcTarget = RECT{-100000, -100000, -99990, -99990};
    int nTrials = 0;
    for (auto _ : state) {
        g_nSearchAngle = 0;
        g_fSearchPower = 0.0f;
        g_Enemy.m_nTrials = 0;
        g_Enemy.m_nAiState = AI_SEARCHING;
        while (g_Enemy.m_nAiState == AI_SEARCHING)
            g_Enemy.SearchStep();
        nTrials = g_Enemy.m_nTrials;
    }
    state.counters["trials"] = nTrials;
}
BENCHMARK(BM_AimSearch148)->Unit(benchmark::kMillisecond);

void BM_LoadSpriteFiles(benchmark::State& state) {
    if (!FreshGame())
        return state.SkipWithError("no display");
    for (auto _ : state) {
        LoadSpriteFile(kSpriteFiles[0], g_PlayerSprites, kPlayerSpriteCount, 0);
        LoadSpriteFile(kSpriteFiles[1], g_BlastSprites, kBlastSpriteCount, 0);
        LoadSpriteFile(kSpriteFiles[2], g_UiSprites, kUiSpriteCount, 0);
    }
    if (!testhost::MessageBoxes().empty())
        state.SkipWithError(testhost::MessageBoxes()[0].text.c_str());
    int64_t nBytes = 0;
    for (const char* sz : kSpriteFiles)
        nBytes += FileBytes(sz);
    state.SetBytesProcessed(state.iterations() * nBytes);
}
BENCHMARK(BM_LoadSpriteFiles)->Unit(benchmark::kMillisecond);

void BM_LoadStagePictures(benchmark::State& state) {
    if (!FreshGame())
        return state.SkipWithError("no display");
    for (auto _ : state) {
        for (const char* sz : kStagePictures)
            g_Stage.LoadPicture(sz);
    }
    if (!testhost::MessageBoxes().empty())
        state.SkipWithError(testhost::MessageBoxes()[0].text.c_str());
    int64_t nBytes = 0;
    for (const char* sz : kStagePictures)
        nBytes += FileBytes(sz);
    state.SetBytesProcessed(state.iterations() * nBytes);
}
BENCHMARK(BM_LoadStagePictures)->Unit(benchmark::kMillisecond);

// WinMain from its first line to the first present (the logo's black screen): the display,
// the sound bank with its seven WAV files, the keyboard, "Back.bmp" and the three sprite
// files. The window is then closed; the rest of the logo still runs, outside the timing.
void BM_StartupToFirstPresent(benchmark::State& state) {
    for (auto _ : state) {
        ResetGame();
        Clock::time_point first;
        bool bPresented = false;
        testhost::SetPresentHook([&] {
            if (!bPresented) {
                first = Clock::now();
                bPresented = true;
                testhost::PushMessage(HM_DESTROY);
            }
        });
        const Clock::time_point start = Clock::now();
        WinMain(reinterpret_cast<HINSTANCE>(&g_Module), nullptr, nullptr, 10);
        testhost::SetPresentHook(nullptr);
        if (!bPresented) {
            state.SkipWithError("start-up never presented");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    }
}
BENCHMARK(BM_StartupToFirstPresent)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The game reads its files from its working directory.
    if (chdir(CORVALE_DATA_DIR) != 0) {
        std::fprintf(stderr, "corvale_bench: no data folder %s\n", CORVALE_DATA_DIR);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ResetGame();
    return 0;
}
