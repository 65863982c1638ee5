// What a lossy or slow link costs a whole network duel. Two corvale-sim processes on this
// machine's loopback play the same whole duel (both aiming, --quick-camera, one seed) headless
// at full speed, on a clean link, with 5%, 15% and 30% of the datagrams lost both ways, and with
// every datagram held back 40 ms each way (the duel's own test faults, --net-drop and
// --net-delay, on both sides). For each: the duel's wall time (from the host's start to the end
// of both) against the clean one, the longest silence either side saw (the longest time between
// two messages from the other side, as corvale-sim says at its end), and whether both traces
// came out the same, and the same as on the clean link.
//
//   build/bench/corvale_net_loss [RUNS]      (default 1 run of each; about 2 minutes)
//
// Figures only: nothing here passes or fails.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDuelSeconds = 600;  // a hung duel is given up after this

struct Link {
    const char* name;
    const char* faults;  // corvale-sim's options, on both sides
};

const Link kLinks[] = {
    {"clean", ""},
    {"5% lost both ways", "--net-drop 5"},
    {"15% lost both ways", "--net-drop 15"},
    {"30% lost both ways", "--net-drop 30"},
    {"40 ms each way", "--net-delay 40"},
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

pid_t Start(const std::string& args, const std::string& base) {
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string command = std::string("exec ") + CORVALE_SIM + " --data " +
                                    CORVALE_DATA_DIR + " " + args + " >" + base + ".jsonl 2>" +
                                    base + ".err";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits for the process, at most until the deadline; its exit status, or -1.
int Finish(pid_t pid, Clock::time_point deadline) {
    int nWait = 0;
    while (waitpid(pid, &nWait, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &nWait, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(nWait) ? WEXITSTATUS(nWait) : -1;
}

long long LongestSilence(const std::string& messages) {
    const std::string key = "the longest silence from the other side: ";
    const size_t n = messages.find(key);
    return n == std::string::npos ? -1 : std::atoll(messages.c_str() + n + key.size());
}

struct Result {
    double dSeconds = 0;
    long long nSilenceMs = -1;
    bool bEnded = false;  // both ended normally
    bool bSame = false;   // both traces the same
    std::string trace;
};

Result Duel(const Link& link, const std::string& dir) {
    const uint16_t nPort = FreePort();
    const std::string common = std::string(" --duel --quick-camera --player aim ") + link.faults;
    const auto start = Clock::now();
    const pid_t host =
        Start("--host " + std::to_string(nPort) + " --seed 1000000000" + common, dir + "/host");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t join = Start("--join 127.0.0.1:" + std::to_string(nPort) + common, dir + "/join");
    const auto deadline = start + std::chrono::seconds(kDuelSeconds);
    const int nJoin = Finish(join, deadline);
    const int nHost = Finish(host, deadline);
    Result r;
    r.dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.nSilenceMs = std::max(LongestSilence(ReadFile(dir + "/host.err")),
                            LongestSilence(ReadFile(dir + "/join.err")));
    r.trace = ReadFile(dir + "/host.jsonl");
    r.bEnded = nHost == 0 && nJoin == 0;
    r.bSame = !r.trace.empty() && r.trace == ReadFile(dir + "/join.jsonl");
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    char szDir[] = "/tmp/corvale-net-loss-XXXXXX";
    if (mkdtemp(szDir) == nullptr) {
        std::perror("corvale_net_loss: mkdtemp");
        return 1;
    }
    std::printf("%-20s %10s %9s %18s %s\n", "link", "wall time", "vs clean", "longest silence",
                "traces");
    double dClean = 0;
    std::string cleanTrace;
    for (const Link& link : kLinks) {
        for (int i = 0; i < nRuns; ++i) {
            const Result r = Duel(link, szDir);
            if (dClean == 0) {
                dClean = r.dSeconds;
                cleanTrace = r.trace;
            }
            const char* szTraces = !r.bEnded               ? "a side did not end normally"
                                   : !r.bSame              ? "DIFFER"
                                   : r.trace != cleanTrace ? "the same, not the clean link's"
                                                           : "the same, the clean link's";
            std::printf("%-20s %9.1fs %8.2fx %15lld ms %s\n", link.name, r.dSeconds,
                        r.dSeconds / dClean, r.nSilenceMs, szTraces);
            std::fflush(stdout);
        }
    }
    std::system((std::string("rm -rf ") + szDir).c_str());
    return 0;
}
