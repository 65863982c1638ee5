// How far behind the watching machine of a network duel shows the game, on a link of a given
// delay. Two processes on this machine's loopback play a small game over the duel's stream
// (host/net/duel.h): each frame asks the seam its clock, keys and cursor and presents; the side
// that acts paces its frames to 60 a second as the window does, and the turn passes every two
// seconds. Both note the wall clock (one steady clock for both processes) at every present;
// for each frame the watching side's present less the acting side's is how far behind it ran.
// Every datagram is held back the given delay before it leaves, both ways, and sent on time by
// a thread of each side's own.
//
//   build/bench/corvale_net_lag [MS_EACH_WAY...]     (default: 0 25 50; 21 s each)
//
// Figures only: nothing here passes or fails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "host/host.h"
#include "host/key_codes.h"
#include "host/net/duel.h"
#include "host/net/socket.h"
#include "host/replay/host_replay.h"
#include "test_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 1200;        // 20 s of the acting side's pace
constexpr int kTurnFrames = 120;     // two seconds a turn
constexpr int64_t kFrameUs = 16667;  // 60 frames a second

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// One side: the game, its presents' times written to OUT, one a line.
[[noreturn]] void RunSide(int nSide, uint16_t nPort, int nDelayMs, const std::string& out) {
    alarm(120);
    testhost::Reset();
    testhost::SetKeyReadHook([nSide] {
        testhost::ReleaseAllKeys();
        testhost::SetKey(nSide == 0 ? DIK_LEFT : DIK_RIGHT, true);
    });
    net::DuelSetup setup;
    setup.bHost = nSide == 0;
    setup.address = "127.0.0.1";
    setup.nPort = nPort;
    setup.nListenMs = 20000;
    setup.nDelayMs = nDelayMs;
    setup.hello.gameVersion = "bench";
    setup.hello.nSeed = 1000000000;
    std::string line;
    int nEnding = 0;
    if (!net::StartDuel(setup, &line, &nEnding)) {
        std::fprintf(stderr, "net_lag: %s\n", line.c_str());
        _exit(1);
    }
    // The held-back datagrams leave on time whatever the game is doing.
    std::atomic<bool> bStop(false);
    std::thread pump([&bStop] {
        while (!bStop) {
            net::SendDelayed();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::vector<int64_t> presents;
    presents.reserve(kFrames);
    int nActing = 0;
    int64_t nDueUs = NowUs();
    uint64_t h = 0;
    for (int f = 0; f < kFrames; ++f) {
        net::MarkState(static_cast<uint32_t>(f), h);
        h = h * 31 + HostMilliseconds();
        unsigned char abKeys[256] = {};
        HostReadKeyboard(abKeys);
        h = h * 31 + abKeys[DIK_LEFT] + 2 * abKeys[DIK_RIGHT];
        int x = 0;
        int y = 0;
        HostCursorPos(&x, &y);
        h = h * 31 + static_cast<uint64_t>(x);
        // The acting side keeps its pace; the watching side shows each frame as it comes.
        if (nActing == nSide) {
            nDueUs += kFrameUs;
            const int64_t nWait = nDueUs - NowUs();
            if (nWait > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(nWait));
        }
        HostPresent(nullptr);
        presents.push_back(NowUs());
        if ((f + 1) % kTurnFrames == 0) {
            nActing = 1 - nActing;
            net::HandOver(nActing, static_cast<uint32_t>(f), h);
            nDueUs = NowUs();
        }
    }
    net::FinishDuel(true, &line);
    bStop = true;
    pump.join();
    std::ofstream file(out);
    for (int64_t t : presents)
        file << t << "\n";
    file.close();
    _exit(file ? 0 : 1);
}

std::vector<int64_t> ReadTimes(const std::string& path) {
    std::vector<int64_t> times;
    std::ifstream in(path);
    long long n = 0;
    while (in >> n)
        times.push_back(n);
    return times;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> delays;
    for (int i = 1; i < argc; ++i)
        delays.push_back(std::atoi(argv[i]));
    if (delays.empty())
        delays = {0, 25, 50};
    char szDir[] = "/tmp/corvale-net-lag-XXXXXX";
    if (mkdtemp(szDir) == nullptr)
        return 1;
    const std::string dir = szDir;
    for (int nDelay : delays) {
        const uint16_t nPort = FreePort();
        pid_t pids[2] = {};
        for (int nSide = 0; nSide < 2; ++nSide) {
            pids[nSide] = fork();
            if (pids[nSide] == 0)
                RunSide(nSide, nPort, nDelay, dir + "/side" + std::to_string(nSide));
            if (nSide == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        bool bOk = true;
        for (pid_t pid : pids) {
            int nStatus = 0;
            waitpid(pid, &nStatus, 0);
            bOk = bOk && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
        }
        const std::vector<int64_t> t0 = ReadTimes(dir + "/side0");
        const std::vector<int64_t> t1 = ReadTimes(dir + "/side1");
        if (!bOk || t0.size() != static_cast<size_t>(kFrames) || t1.size() != t0.size()) {
            std::fprintf(stderr,
                         "net_lag: the duel at %d ms did not play through (%zu, %zu frames)\n",
                         nDelay, t0.size(), t1.size());
            return 1;
        }
        // Frames of each turn but its first: the turn's first frame waits on the hand-over.
        std::vector<double> behind;
        for (int f = 0; f < kFrames; ++f) {
            if (f % kTurnFrames == 0)
                continue;
            const int nActing = (f / kTurnFrames) % 2;
            const std::vector<int64_t>& lead = nActing == 0 ? t0 : t1;
            const std::vector<int64_t>& watch = nActing == 0 ? t1 : t0;
            behind.push_back(static_cast<double>(watch[f] - lead[f]) / 1000.0);
        }
        // At a hand-over the side that acted waits for the other's first frame: a round trip.
        std::vector<double> handOvers;
        for (int f = kTurnFrames; f < kFrames; f += kTurnFrames) {
            const std::vector<int64_t>& before = ((f - 1) / kTurnFrames) % 2 == 0 ? t0 : t1;
            handOvers.push_back(static_cast<double>(before[f] - before[f - 1]) / 1000.0);
        }
        std::printf(
            "%3d ms each way (%3d ms round trip): the watching side shows a frame %.1f ms after "
            "the acting side (median; 95%% within %.1f ms, at most %.1f ms; %zu frames)\n",
            nDelay, 2 * nDelay, Percentile(behind, 0.5), Percentile(behind, 0.95),
            Percentile(behind, 1.0), behind.size());
        std::printf(
            "    a hand-over: the side that acted waits %.1f ms for the other's first frame "
            "(median of %zu)\n",
            Percentile(handOvers, 0.5), handOvers.size());
        std::fflush(stdout);
    }
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
