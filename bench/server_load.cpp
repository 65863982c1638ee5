// corvale-server under load: N duels at once through one server process pinned to one core,
// the clients on the other cores. Each duel passes the messages of a recorded duel
// (server_duel_schedule.txt: the time, side and size of every message two aiming players sent
// at the game's pace), starting at its own point of it and going round it. Every message
// carries the time it was sent; the side that receives it takes the difference: the delay of
// the trip through the server (two loopback hops and the relay), at the 50th and 99th
// percentile. Beside it, the server's CPU (of its one core) and its memory over what it held
// before the duels, per room.
//
//   build/bench/corvale_server_load             N = 10, 100, 500, 1000, 2000, 4000, and the floor
//   build/bench/corvale_server_load --benchmark_filter='duels:1000/direct:0'
//   CORVALE_LOAD_SECONDS=30 ... (default 20 s measured after every duel is paired)
//   CORVALE_LOAD_SERVER_CORE=2 ... (default: the last core; the clients take the others)
//   CORVALE_LOAD_NICE=-10 ... (the server's nice value, on a machine others load too)
//   CORVALE_LOAD_SPIN=1 ...   (the client threads poll without sleeping: see Drive)
//   CORVALE_LOAD_SERVER=path ... (another build of the server, to compare two in one sitting)
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/net/relay_protocol.h"
#include "host/net/websocket.h"

namespace {

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Step {
    int64_t nAtMs;
    bool bHost;  // sent by the hosting side
    size_t nBytes;
};

std::vector<Step> LoadSchedule() {
    std::vector<Step> out;
    std::ifstream in(CORVALE_SCHEDULE);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Step s;
        char side = 0;
        if (fields >> s.nAtMs >> side >> s.nBytes) {
            s.bHost = side == 'h';
            out.push_back(s);
        }
    }
    return out;
}

// The server, pinned to its core, on a port it picks (read from its log).
struct Server {
    pid_t pid = -1;
    uint16_t nPort = 0;
    int log = -1;

    Server(int nCore, int nDuels) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string clients = std::to_string(2 * nDuels + 64);
        pid = fork();
        if (pid == 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(nCore, &set);
            sched_setaffinity(0, sizeof set, &set);
            // On a shared machine the server's core is others' too: CORVALE_LOAD_NICE (-10,
            // say, as root) gives it the first claim on it.
            if (const char* nice = std::getenv("CORVALE_LOAD_NICE"))
                setpriority(PRIO_PROCESS, 0, std::atoi(nice));
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            const std::string rooms = std::to_string(nDuels + 16);
            const char* program = std::getenv("CORVALE_LOAD_SERVER");
            if (!program || !*program)
                program = CORVALE_SERVER;
            execl(program, program, "--listen", "127.0.0.1", "--port", "0", "--max-clients",
                  clients.c_str(), "--max-per-address", clients.c_str(), "--max-rooms-per-address",
                  rooms.c_str(), "--idle-time", "600", "--hello-time", "120",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        log = fds[0];
        std::string text;
        const int64_t nEnd = NowNs() + 5000000000LL;
        while (NowNs() < nEnd && text.find('\n') == std::string::npos) {
            pollfd p = {log, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buf[512];
            const ssize_t n = read(log, buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
        }
        const size_t nColon = text.find("127.0.0.1:");
        if (nColon != std::string::npos)
            nPort = static_cast<uint16_t>(std::atoi(text.c_str() + nColon + 10));
        // Its log is drained on a thread of its own, so the server never waits on the pipe.
        std::thread([fd = log] {
            char buf[4096];
            while (read(fd, buf, sizeof buf) > 0) {
            }
        }).detach();
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // User and system CPU in clock ticks, and the resident memory in KiB.
    long long CpuTicks() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t nParen = all.rfind(')');
        std::istringstream fields(all.substr(nParen + 2));
        std::string field;
        long long nUser = 0, nSystem = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                nUser = std::atoll(field.c_str());
            if (i == 15)
                nSystem = std::atoll(field.c_str());
        }
        return nUser + nSystem;
    }
    long long RssKiB() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::atoll(line.c_str() + 6);
        return 0;
    }
};

int Connect(uint16_t nPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(nPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

const uint8_t kMask[4] = {0x5a, 0xa5, 0x3c, 0xc3};

// One side of a duel.
struct Side {
    int fd = -1;
    ws::FrameDecoder decoder{ws::FrameDecoder::Side::kClient, 1 << 20};
    std::string out;
    size_t nOutAt = 0;
};

// Blocking until a whole message came (the set-up only).
bool NextText(Side& s, std::string& text) {
    const int64_t nEnd = NowNs() + 10000000000LL;
    while (NowNs() < nEnd) {
        ws::Message m;
        const auto r = s.decoder.Next(m);
        if (r == ws::FrameDecoder::Result::kMessage && m.op == ws::OP_TEXT) {
            text = m.payload;
            return true;
        }
        if (r == ws::FrameDecoder::Result::kError)
            return false;
        if (r == ws::FrameDecoder::Result::kMessage)
            continue;
        char buf[4096];
        const ssize_t n = recv(s.fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        s.decoder.Feed(std::string_view(buf, static_cast<size_t>(n)));
    }
    return false;
}

bool Upgrade(Side& s, uint16_t nPort) {
    s.fd = Connect(nPort);
    if (s.fd < 0)
        return false;
    const uint8_t random[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string key = ws::ClientKey(random);
    const std::string request =
        ws::UpgradeRequest("127.0.0.1", relay::kPath, key, relay::kSubprotocol);
    if (send(s.fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return false;
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        char c;
        if (recv(s.fd, &c, 1, 0) != 1)
            return false;
        head.push_back(c);
    }
    return head.rfind("HTTP/1.1 101", 0) == 0;
}

void SendText(Side& s, const std::string& text) {
    std::string frame;
    ws::AppendFrame(frame, ws::OP_TEXT, text, kMask);
    (void)!send(s.fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

struct Duel {
    Side host, join;
    size_t nNext = 0;       // the next step of the schedule
    int64_t nOffsetNs = 0;  // where on the schedule this duel started
    int64_t nLapNs = 0;
    int64_t nRoundsNs = 0;
};

struct Results {
    std::vector<int64_t> delays;  // ns
    long long nMessages = 0;
    long long nBytes = 0;
    bool bBroken = false;
};

// One client thread: its duels' sends on schedule and their receipts.
void Drive(std::vector<Duel*> duels, const std::vector<Step>& schedule, int64_t nLapMs,
           int64_t nStartNs, int64_t nMeasureFromNs, int64_t nEndNs, Results& results) {
    const int ep = epoll_create1(0);
    for (size_t i = 0; i < duels.size(); ++i)
        for (int k = 0; k < 2; ++k) {
            Side& s = k == 0 ? duels[i]->host : duels[i]->join;
            fcntl(s.fd, F_SETFL, O_NONBLOCK);
            epoll_event ev = {};
            ev.events = EPOLLIN;
            ev.data.u64 = i * 2 + k;
            epoll_ctl(ep, EPOLL_CTL_ADD, s.fd, &ev);
        }
    std::vector<epoll_event> events(512);
    // Clients that never sleep: the server's sends then wake no thread, whose cost loopback
    // would charge to the server (on a network it falls on the clients' machines).
    const bool bSpin = std::getenv("CORVALE_LOAD_SPIN") != nullptr;
    std::string payload;
    std::vector<char> buf(1 << 16);
    auto flush = [&](Side& s) {
        while (s.nOutAt < s.out.size()) {
            const ssize_t n =
                send(s.fd, s.out.data() + s.nOutAt, s.out.size() - s.nOutAt, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            s.nOutAt += static_cast<size_t>(n);
        }
        if (s.nOutAt == s.out.size()) {
            s.out.clear();
            s.nOutAt = 0;
        }
    };
    while (NowNs() < nEndNs) {
        // 1. What is due.
        const int64_t nowNs = NowNs();
        for (Duel* d : duels) {
            for (;;) {
                const Step& step = schedule[d->nNext];
                const int64_t nDueNs =
                    nStartNs + d->nRoundsNs + step.nAtMs * 1000000 - d->nOffsetNs;
                if (nDueNs > nowNs)
                    break;
                Side& s = step.bHost ? d->host : d->join;
                payload.assign(std::max<size_t>(step.nBytes, 8), 'd');
                const int64_t nStamp = NowNs();
                std::memcpy(&payload[0], &nStamp, 8);
                ws::AppendFrame(s.out, ws::OP_BINARY, payload, kMask);
                flush(s);
                if (++d->nNext == schedule.size()) {
                    d->nNext = 0;
                    d->nRoundsNs += nLapMs * 1000000;
                }
            }
        }
        // 2. What came.
        const int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), bSpin ? 0 : 1);
        for (int i = 0; i < n; ++i) {
            const uint64_t nTag = events[i].data.u64;
            Duel* d = duels[nTag / 2];
            Side& s = nTag % 2 == 0 ? d->host : d->join;
            for (;;) {
                const ssize_t r = recv(s.fd, buf.data(), buf.size(), 0);
                if (r <= 0) {
                    if (r == 0)
                        results.bBroken = true;
                    break;
                }
                s.decoder.Feed(std::string_view(buf.data(), static_cast<size_t>(r)));
                ws::Message m;
                while (s.decoder.Next(m) == ws::FrameDecoder::Result::kMessage) {
                    if (m.op == ws::OP_PING) {
                        ws::AppendFrame(s.out, ws::OP_PONG, m.payload, kMask);
                        flush(s);
                        continue;
                    }
                    if (m.op != ws::OP_BINARY || m.payload.size() < 8) {
                        if (m.op == ws::OP_TEXT || m.op == ws::OP_CLOSE)
                            results.bBroken = true;
                        continue;
                    }
                    int64_t nStamp;
                    std::memcpy(&nStamp, m.payload.data(), 8);
                    const int64_t nGotNs = NowNs();
                    if (nStamp >= nMeasureFromNs) {
                        results.delays.push_back(nGotNs - nStamp);
                        ++results.nMessages;
                        results.nBytes += static_cast<long long>(m.payload.size());
                    }
                }
                if (static_cast<size_t>(r) < buf.size())
                    break;
            }
        }
        for (Duel* d : duels) {
            if (!d->host.out.empty())
                flush(d->host);
            if (!d->join.out.empty())
                flush(d->join);
        }
    }
    close(ep);
}

// The floor beside it: the two sides of each duel connected to each other over loopback, with
// no server between them; the same client threads, the same frames.
bool DirectPair(Duel& d, int listener) {
    d.host.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    socklen_t n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    if (connect(d.host.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return false;
    d.join.fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int one = 1;
    setsockopt(d.host.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(d.join.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Each reads the other's masked frames as a server would.
    d.host.decoder = ws::FrameDecoder(ws::FrameDecoder::Side::kServer, 1 << 20);
    d.join.decoder = ws::FrameDecoder(ws::FrameDecoder::Side::kServer, 1 << 20);
    return d.join.fd >= 0;
}

void ServerLoad(benchmark::State& state) {
    const int nDuels = static_cast<int>(state.range(0));
    const bool bDirect = state.range(1) != 0;
    const std::vector<Step> schedule = LoadSchedule();
    if (schedule.empty()) {
        state.SkipWithError("no schedule in " CORVALE_SCHEDULE);
        return;
    }
    const int64_t nLapMs = schedule.back().nAtMs + 16;
    const int nCores = static_cast<int>(std::thread::hardware_concurrency());
    const char* coreText = std::getenv("CORVALE_LOAD_SERVER_CORE");
    const int nServerCore = coreText ? std::atoi(coreText) : nCores - 1;
    const char* secondsText = std::getenv("CORVALE_LOAD_SECONDS");
    const int64_t nMeasureSeconds = secondsText ? std::atoll(secondsText) : 20;
    // The clients: on every core but the server's, a thread for each 250 duels (at least 1,
    // at most 6).
    cpu_set_t others;
    CPU_ZERO(&others);
    for (int i = 0; i < nCores; ++i)
        if (i != nServerCore)
            CPU_SET(i, &others);
    sched_setaffinity(0, sizeof others, &others);
    const int nThreads = std::clamp((nDuels + 249) / 250, 1, 6);

    for (auto _ : state) {
        Server server(nServerCore, bDirect ? 1 : nDuels);
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 64);
        if (server.nPort == 0) {
            state.SkipWithError("the server did not start");
            return;
        }
        usleep(200000);
        const long long nRssBefore = server.RssKiB();
        std::vector<std::unique_ptr<Duel>> duels;
        std::mt19937_64 random(12345);
        for (int i = 0; i < nDuels; ++i) {
            auto d = std::make_unique<Duel>();
            std::string text;
            if (bDirect) {
                if (!DirectPair(*d, listener)) {
                    state.SkipWithError("no direct pair");
                    return;
                }
            } else if (!Upgrade(d->host, server.nPort) || (SendText(d->host, "make"), false) ||
                       !NextText(d->host, text) || text.rfind("code ", 0) != 0 ||
                       !Upgrade(d->join, server.nPort) ||
                       (SendText(d->join, "join " + text.substr(5)), false) ||
                       !NextText(d->join, text) || text != "paired" || !NextText(d->host, text) ||
                       text != "paired") {
                state.SkipWithError(("duel " + std::to_string(i) + " was not paired").c_str());
                return;
            }
            // Each starts somewhere else on the schedule.
            const int64_t nOffsetMs =
                static_cast<int64_t>(random() % static_cast<uint64_t>(nLapMs));
            d->nOffsetNs = nOffsetMs * 1000000;
            d->nNext = static_cast<size_t>(
                std::lower_bound(schedule.begin(), schedule.end(), nOffsetMs,
                                 [](const Step& s, int64_t ms) { return s.nAtMs < ms; }) -
                schedule.begin());
            if (d->nNext == schedule.size())
                d->nNext = 0;
            duels.push_back(std::move(d));
        }
        // Two seconds to settle, then the measured time.
        const int64_t nStartNs = NowNs();
        const int64_t nMeasureFromNs = nStartNs + 2000000000LL;
        const int64_t nEndNs = nMeasureFromNs + nMeasureSeconds * 1000000000LL;
        std::vector<Results> results(static_cast<size_t>(nThreads));
        std::vector<std::thread> threads;
        for (int t = 0; t < nThreads; ++t) {
            std::vector<Duel*> mine;
            for (int i = t; i < nDuels; i += nThreads)
                mine.push_back(duels[static_cast<size_t>(i)].get());
            threads.emplace_back(Drive, mine, std::cref(schedule), nLapMs, nStartNs, nMeasureFromNs,
                                 nEndNs, std::ref(results[static_cast<size_t>(t)]));
        }
        while (NowNs() < nMeasureFromNs)
            usleep(10000);
        const long long nTicksBefore = server.CpuTicks();
        const int64_t nCpuFromNs = NowNs();
        long long nRssPeak = 0;
        while (NowNs() < nEndNs) {
            nRssPeak = std::max(nRssPeak, server.RssKiB());
            usleep(250000);
        }
        const long long nTicks = server.CpuTicks() - nTicksBefore;
        const double cpuSeconds =
            static_cast<double>(nTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
        const double wallSeconds = static_cast<double>(NowNs() - nCpuFromNs) / 1e9;
        for (std::thread& t : threads)
            t.join();
        std::vector<int64_t> delays;
        long long nMessages = 0, nBytes = 0;
        bool bBroken = false;
        for (Results& r : results) {
            delays.insert(delays.end(), r.delays.begin(), r.delays.end());
            nMessages += r.nMessages;
            nBytes += r.nBytes;
            bBroken = bBroken || r.bBroken;
        }
        if (bBroken)
            state.SkipWithError("a duel was ended by the server");
        std::sort(delays.begin(), delays.end());
        auto at = [&](double q) {
            return delays.empty() ? 0.0
                                  : static_cast<double>(delays[static_cast<size_t>(
                                        q * static_cast<double>(delays.size() - 1))]) /
                                        1000.0;
        };
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = at(1.0);
        state.counters["server_cpu_pct"] = 100.0 * cpuSeconds / wallSeconds;
        state.counters["rss_per_room_KiB"] =
            static_cast<double>(nRssPeak - nRssBefore) / static_cast<double>(nDuels);
        state.counters["msgs_per_s"] = static_cast<double>(nMessages) / wallSeconds;
        state.counters["KiB_per_s"] = static_cast<double>(nBytes) / 1024.0 / wallSeconds;
        for (auto& d : duels) {
            close(d->host.fd);
            close(d->join.fd);
        }
        close(listener);
    }
}

// Through the server (direct 0), and the floor with no server (direct 1).
BENCHMARK(ServerLoad)
    ->ArgNames({"duels", "direct"})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({500, 0})
    ->Args({750, 0})
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({4000, 0})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
