// The duel over the network with two real processes on this machine's loopback: a small game
// on the test host whose every step asks the seam (the clock, the keys, the cursor, the
// calendar, a message peek, a present), hands the turn over every few frames and marks its
// state every frame. Each side presses its own keys only; both sides must play the same game
// (the same digest at every frame, with both sides' keys in it), and every fault must end as a
// duel should: a refusal naming the difference, a left or lost opponent noticed in time, an out
// of step game stopped on both sides at the frame where it parted, each side's record whole.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "host/key_codes.h"
#include "host/net/duel.h"
#include "host/net/transport.h"
#include "host/replay/host_replay.h"
#include "test_host.h"

namespace {

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ULL;

uint64_t Mix(uint64_t h, int64_t n) {
    for (int i = 0; i < 8; ++i) {
        h ^= static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i));
        h *= 0x100000001b3ULL;
    }
    return h;
}

struct Scenario {
    const char* address = "127.0.0.1";
    int nFrames = 400;
    int nHandEvery = 25;
    int nDropPercent = 0;
    int nDelayMs = 0;
    int nKillAtFrame = -1;    // the joining side kills itself there (while it acts)
    int nQuitAtFrame = -1;    // the joining side quits there
    int nCloseAtFrame = -1;   // the hosting side stops watching there (its window closed)
    int nSkewAtFrame = -1;    // from there on the joining side's state differs
    bool bOtherData = false;  // the joining side has another Stage02.bmp
    bool bOtherSetting = false;
    bool bStranger = false;  // a third address sends the host junk all through the game
    int nFlipPercent = 0;    // datagrams delivered with a bit flipped, on both sides
    // The link is cut there for nCutMs, by the side that acts then: at a hand-over (the last
    // frame of a turn) and in the middle of the other side's turn.
    int nCutAtHandOver = -1;
    int nCutInTurn = -1;
    int nCutMs = 0;
    int nGreetingMs = 10000;
};

// What a side saw: its digest at every frame, and how it ended.
struct Outcome {
    std::vector<uint64_t> digests;
    int nEnding = -1;
    std::string line;
    int nStatus = -1;
    int nNotices = 0;
    long long nStrangers = 0;  // datagrams from a third address dropped
    long long nLongestSilenceMs = 0;
    std::string record;
};

std::string g_OutPath;
std::FILE* g_pOut = nullptr;
int g_nNotices = 0;

void OnWait(int, bool bNotice) {
    static bool s_bShown = false;
    if (bNotice && !s_bShown)
        ++g_nNotices;
    s_bShown = bNotice;
}

void WriteEnd(int nEnding, const std::string& line) {
    std::fprintf(g_pOut, "notices %d\nstrangers %lld\nsilence %lld\nend %d %s\n", g_nNotices,
                 net::Counts().nStrangers, net::Counts().nLongestSilenceMs, nEnding, line.c_str());
    std::fclose(g_pOut);
    replay::FinishRecording();
}

void OnEnd(int nEnding, const char* szLine) {
    WriteEnd(nEnding, szLine);
    _exit(net::ExitStatus(nEnding));
}

// The little game: the same on both sides, given the same answers.
uint64_t PlayFrames(const Scenario& sc, int nSide, bool bNetwork) {
    uint64_t h = kFnvBasis;
    int nActing = 0;
    for (int f = 0; f < sc.nFrames; ++f) {
        h = Mix(h, HostMilliseconds());
        unsigned char abKeys[256] = {};
        HostReadKeyboard(abKeys);
        for (int k = 0; k < 256; ++k)
            h = Mix(h, abKeys[k] * (k + 1));
        int x = 0;
        int y = 0;
        HostCursorPos(&x, &y);
        h = Mix(Mix(h, x), y);
        if (f % 7 == 0)
            h = Mix(h, HostCalendarSeconds());
        h = Mix(h, HostPeekMessage());
        // With a stranger about, the game takes its time so that the junk meets it connected.
        if (bNetwork && sc.bStranger)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        HostPresent(nullptr);
        const uint64_t nShown =
            bNetwork && nSide == 1 && sc.nSkewAtFrame >= 0 && f >= sc.nSkewAtFrame ? h + 1 : h;
        if (g_pOut != nullptr)
            std::fprintf(g_pOut, "%llu\n", static_cast<unsigned long long>(nShown));
        if (bNetwork) {
            net::MarkState(static_cast<uint32_t>(f), nShown);
            if (nSide == 1 && nActing == 1 && f == sc.nKillAtFrame) {
                std::fflush(g_pOut);
                raise(SIGKILL);
            }
            if (nSide == 1 && nActing == 1 && f == sc.nQuitAtFrame)
                return h;
            if (nSide == 0 && nActing == 1 && f == sc.nCloseAtFrame)
                replay::StopPlayback("the window was closed");
            if (nActing == nSide && (f == sc.nCutAtHandOver || f == sc.nCutInTurn))
                net::CutLink(sc.nCutMs);
        }
        if ((f + 1) % sc.nHandEvery == 0) {
            nActing = 1 - nActing;
            if (bNetwork)
                net::HandOver(nActing, static_cast<uint32_t>(f), nShown);
        }
    }
    return h;
}

// One side, in a child process: its keys and cursor, the duel, the game, its record.
[[noreturn]] void RunSide(const Scenario& sc, int nSide, uint16_t nPort, const std::string& dataDir,
                          const std::string& out) {
    alarm(60);  // whatever happens, a side ends
    testhost::Reset();
    testhost::SetCalendarStart(1000000000 + nSide * 777);
    // Each side presses keys of its own and moves the cursor its own way, only when it acts.
    int nReads = 0;
    testhost::SetKeyReadHook([nSide, &nReads] {
        ++nReads;
        testhost::ReleaseAllKeys();
        testhost::SetKey(nSide == 0 ? DIK_LEFT : DIK_RIGHT, nReads % 3 != 0);
        testhost::SetCursor(nSide * 100 + nReads % 50, 240);
    });
    g_pOut = std::fopen(out.c_str(), "w");
    net::DuelSetup setup;
    setup.bHost = nSide == 0;
    setup.address = sc.address;
    setup.nPort = nPort;
    setup.nNoticeMs = 300;
    setup.nGiveUpMs = 2000;
    setup.nConnectMs = 10000;
    setup.nListenMs = 20000;
    setup.nDropPercent = sc.nDropPercent;
    setup.nDelayMs = sc.nDelayMs;
    setup.nFlipPercent = sc.nFlipPercent;
    setup.nGreetingMs = sc.nGreetingMs;
    setup.hello.gameVersion = "test";
    for (int i = 0; i < replay::kDataFileCount; ++i)
        setup.hello.data.push_back(replay::DigestFile(dataDir, replay::kDataFiles[i]));
    if (nSide == 1 && sc.bOtherData) {
        for (replay::DataDigest& d : setup.hello.data) {
            if (d.name == "Stage02.bmp")
                d.nDigest ^= 1;
        }
    }
    setup.hello.settings = {{"pan_step", nSide == 1 && sc.bOtherSetting ? 16 : 1}};
    setup.hello.nSeed = 1000000000;
    std::string error;
    if (!replay::StartRecording(out + ".replay", "test", dataDir, setup.hello.settings, &error))
        _exit(90);
    net::SetWaitHook(OnWait);
    net::SetEndHook(OnEnd);
    std::string line;
    int nEnding = 0;
    if (!net::StartDuel(setup, &line, &nEnding)) {
        WriteEnd(nEnding, line);
        _exit(net::ExitStatus(nEnding));
    }
    PlayFrames(sc, nSide, true);
    // All the frames played: the game is over; a side that quit stopped before them.
    const bool bQuit = sc.nQuitAtFrame >= 0;
    nEnding = net::FinishDuel(!bQuit, &line);
    WriteEnd(nEnding, line);
    _exit(net::ExitStatus(nEnding));
}

Outcome ReadOutcome(const std::string& out, int nStatus) {
    Outcome o;
    o.nStatus = nStatus;
    std::ifstream in(out);
    std::string s;
    while (std::getline(in, s)) {
        if (s.rfind("end ", 0) == 0) {
            std::istringstream words(s.substr(4));
            words >> o.nEnding;
            std::getline(words, o.line);
            if (!o.line.empty() && o.line[0] == ' ')
                o.line.erase(0, 1);
        } else if (s.rfind("notices ", 0) == 0) {
            o.nNotices = std::stoi(s.substr(8));
        } else if (s.rfind("silence ", 0) == 0) {
            o.nLongestSilenceMs = std::stoll(s.substr(8));
        } else if (s.rfind("strangers ", 0) == 0) {
            o.nStrangers = std::stoll(s.substr(10));
        } else if (!s.empty()) {
            o.digests.push_back(std::stoull(s));
        }
    }
    o.record = out + ".replay";
    return o;
}

// Junk from a third address to the host's port until told to stop (a minute at most); half of
// it starts like ENet's own datagrams, a peer id of 0.
void SendStrangersDatagrams(uint16_t nPort, const std::atomic<bool>* pbStop) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(nPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t ab[300];
    uint32_t n = 4321;
    for (int i = 0; i < 12000 && !*pbStop; ++i) {
        for (uint8_t& b : ab) {
            n = n * 1103515245u + 12345u;
            b = static_cast<uint8_t>(n >> 16);
        }
        if (i % 2 == 0)
            ab[0] = ab[1] = 0;
        sendto(fd, ab, 1 + i % sizeof ab, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fd);
}

class NetDuelTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_Dir = testing::TempDir() + "/net_duel_test_" + std::to_string(getpid()) + "_" + name;
        std::system(("rm -rf " + m_Dir + " && mkdir -p " + m_Dir + "/data").c_str());
        for (int i = 0; i < replay::kDataFileCount; ++i)
            std::ofstream(m_Dir + "/data/" + replay::kDataFiles[i]) << "data " << i;
    }
    void TearDown() override {
        if (!HasFailure())
            std::system(("rm -rf " + m_Dir).c_str());
    }

    // Both sides, each in its own process, to their ends (60 s at most).
    void Run(const Scenario& sc, Outcome* pHost, Outcome* pJoin) {
        const uint16_t nPort = FreePort();
        pid_t pids[2] = {};
        for (int nSide = 0; nSide < 2; ++nSide) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0)
                RunSide(sc, nSide, nPort, m_Dir + "/data", Out(nSide));
            pids[nSide] = pid;
            // The host listens first.
            if (nSide == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::atomic<bool> bStop(false);
        std::thread stranger;
        if (sc.bStranger)
            stranger = std::thread(SendStrangersDatagrams, nPort, &bStop);
        int anStatus[2] = {-1, -1};
        for (int nSide = 0; nSide < 2; ++nSide) {
            int nStatus = 0;
            const pid_t pid = waitpid(pids[nSide], &nStatus, 0);
            if (nSide == 1) {
                bStop = true;
                if (stranger.joinable())
                    stranger.join();
            }
            ASSERT_EQ(pid, pids[nSide]);
            anStatus[nSide] = WIFEXITED(nStatus)
                                  ? WEXITSTATUS(nStatus)
                                  : 128 + (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
        }
        *pHost = ReadOutcome(Out(0), anStatus[0]);
        *pJoin = ReadOutcome(Out(1), anStatus[1]);
    }

    std::string Out(int nSide) const { return m_Dir + "/side" + std::to_string(nSide); }

    // The record played back alone, without the network: the digests the game shows then.
    std::vector<uint64_t> Replayed(const Scenario& sc, const std::string& record) {
        testhost::Reset();
        std::string error;
        std::string warning;
        EXPECT_TRUE(replay::StartPlayback(record, "test", m_Dir + "/data", &error, &warning))
            << error;
        replay::SetPlaybackEnd([](const char*) {});
        const std::string path = m_Dir + "/replayed";
        g_pOut = std::fopen(path.c_str(), "w");
        Scenario alone = sc;
        PlayFrames(alone, 0, false);
        std::fclose(g_pOut);
        g_pOut = nullptr;
        replay::FinishPlayback();
        replay::SetPlaybackEnd(nullptr);
        return ReadOutcome(path, 0).digests;
    }

    std::string m_Dir;
};

TEST_F(NetDuelTest, BothSidesPlayOneGameOnIpv4AndIpv6) {
    for (const char* address : {"127.0.0.1", "::1", "[::1]"}) {
        SCOPED_TRACE(address);
        Scenario sc;
        sc.address = address;
        // Over IPv4 a third address sends the host junk all along: dropped, nothing changes.
        sc.bStranger = std::string(address) == "127.0.0.1";
        Outcome host;
        Outcome join;
        Run(sc, &host, &join);
        if (sc.bStranger) {
            EXPECT_GT(host.nStrangers, 0);
        }
        EXPECT_EQ(host.nStatus, 0) << host.line;
        EXPECT_EQ(join.nStatus, 0) << join.line;
        EXPECT_EQ(host.line, "the duel is over");
        EXPECT_EQ(join.line, "the duel is over");
        ASSERT_EQ(host.digests.size(), static_cast<size_t>(sc.nFrames));
        EXPECT_EQ(host.digests, join.digests);
        EXPECT_EQ(host.nNotices, 0);
        // Each record holds the whole game: played back alone, the same game.
        EXPECT_EQ(Replayed(sc, host.record), host.digests);
        EXPECT_EQ(Replayed(sc, join.record), host.digests);
    }
}

TEST_F(NetDuelTest, LostAndDelayedDatagramsOnlySlowTheGame) {
    // The hosting side leads the last turn (frames 140 to 149): its last answers, some lost on
    // the way, must still reach the other side after its own game is over, for both games to
    // end as one.
    Scenario sc;
    sc.nFrames = 150;
    sc.nHandEvery = 10;
    sc.nDropPercent = 30;
    sc.nDelayMs = 20;
    // And a bit flipped in one datagram in ten that arrive: ENet's checksum refuses them.
    sc.nFlipPercent = 10;
    Outcome host;
    Outcome join;
    Run(sc, &host, &join);
    ASSERT_EQ(host.digests.size(), static_cast<size_t>(sc.nFrames)) << host.line;
    EXPECT_EQ(host.digests, join.digests);
    EXPECT_EQ(host.nEnding, net::END_OVER) << host.line;
    EXPECT_EQ(join.nEnding, net::END_OVER) << join.line;
}

// The link is cut for most of the give-up time: at the hand-over from the hosting side to the
// joining side, then in the middle of the hosting side's next turn. Both times the duel goes on
// by itself once the link is back, soon (not a second try that waited twice as long as the last),
// and ends as one game on both sides.
TEST_F(NetDuelTest, ACutShorterThanTheGiveUpOnlyHoldsTheGame) {
    Scenario sc;
    sc.nFrames = 150;
    sc.nHandEvery = 50;
    sc.nCutAtHandOver = 49;
    sc.nCutInTurn = 120;
    sc.nCutMs = 1500;  // of the 2 s give-up
    Outcome host;
    Outcome join;
    Run(sc, &host, &join);
    ASSERT_EQ(host.digests.size(), static_cast<size_t>(sc.nFrames)) << host.line;
    EXPECT_EQ(host.digests, join.digests);
    EXPECT_EQ(host.nEnding, net::END_OVER) << host.line;
    EXPECT_EQ(join.nEnding, net::END_OVER) << join.line;
    // Each side was told that it waited, and heard the other again well before the give-up.
    EXPECT_GE(host.nNotices + join.nNotices, 2);
    for (const Outcome* p : {&host, &join}) {
        EXPECT_GE(p->nLongestSilenceMs, sc.nCutMs - 100);
        EXPECT_LT(p->nLongestSilenceMs, 1950);
    }
    EXPECT_EQ(Replayed(sc, join.record), host.digests);
}

TEST_F(NetDuelTest, AKilledSideIsNoticedByTheTimeOut) {
    Scenario sc;
    sc.nKillAtFrame = 80;  // in the joining side's second turn
    const auto start = std::chrono::steady_clock::now();
    Outcome host;
    Outcome join;
    Run(sc, &host, &join);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(join.nStatus, 128 + SIGKILL);
    EXPECT_EQ(host.nEnding, net::END_LOST) << host.line;
    EXPECT_EQ(host.nStatus, 3);
    EXPECT_EQ(host.line, "the other person left: nothing came from them for 2 s");
    EXPECT_EQ(host.nNotices, 1);
    EXPECT_LT(seconds, 30);
    // What the host saw is the joining side's game up to where it was killed.
    ASSERT_GE(host.digests.size(), 50u);
    ASSERT_GE(join.digests.size(), host.digests.size());
    for (size_t i = 0; i < host.digests.size(); ++i)
        ASSERT_EQ(host.digests[i], join.digests[i]) << "frame " << i;
    // The host's record is whole, and plays back to what it saw.
    std::vector<uint64_t> replayed = Replayed(sc, host.record);
    replayed.resize(std::min(replayed.size(), host.digests.size()));
    EXPECT_EQ(replayed, host.digests);
}

TEST_F(NetDuelTest, QuittingOrClosingEndsBothSidesAtOnce) {
    struct Case {
        const char* what;
        int nQuit;
        int nClose;
        int nHostEnding;
        int nJoinEnding;
        const char* hostLine;
        const char* joinLine;
    };
    const Case cases[] = {
        {"the acting side quits", 40, -1, net::END_LEFT, net::END_OVER, "the other person left",
         "you left the duel"},
        {"the watching side closes its window", -1, 40, net::END_STOPPED_HERE, net::END_LEFT,
         "you left the duel", "the other person left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario sc;
        sc.nQuitAtFrame = c.nQuit;
        sc.nCloseAtFrame = c.nClose;
        const auto start = std::chrono::steady_clock::now();
        Outcome host;
        Outcome join;
        Run(sc, &host, &join);
        EXPECT_EQ(host.nEnding, c.nHostEnding) << host.line;
        EXPECT_EQ(join.nEnding, c.nJoinEnding) << join.line;
        EXPECT_EQ(host.line, c.hostLine);
        EXPECT_EQ(join.line, c.joinLine);
        EXPECT_EQ(host.nNotices + join.nNotices, 0);
        // At once: well before anyone's time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

TEST_F(NetDuelTest, GamesThatPartAreStoppedOnBothSidesAtTheFrame) {
    Scenario sc;
    sc.nSkewAtFrame = 90;
    Outcome host;
    Outcome join;
    Run(sc, &host, &join);
    EXPECT_EQ(host.nEnding, net::END_OUT_OF_STEP) << host.line;
    EXPECT_EQ(join.nEnding, net::END_OUT_OF_STEP) << join.line;
    EXPECT_EQ(host.nStatus, 4);
    EXPECT_EQ(join.nStatus, 4);
    EXPECT_EQ(host.line.rfind("out of step at frame 90", 0), 0u) << host.line;
    EXPECT_EQ(join.line.rfind("out of step at frame 90", 0), 0u) << join.line;
    // Both keep their records of the game up to there: played back, the frames both saw.
    ASSERT_GE(host.digests.size(), 90u);
    const std::vector<uint64_t> before(host.digests.begin(), host.digests.begin() + 90);
    for (const Outcome* p : {&host, &join}) {
        std::vector<uint64_t> replayed = Replayed(sc, p->record);
        ASSERT_GE(replayed.size(), 90u);
        replayed.resize(90);
        EXPECT_EQ(replayed, before);
    }
}

TEST_F(NetDuelTest, ASideWithOtherDataOrSettingsIsRefusedOnBothSides) {
    struct Case {
        bool bData;
        const char* line;
    };
    for (const Case& c :
         {Case{true, "Stage02.bmp differs"}, Case{false, "the setting pan_step differs: "}}) {
        SCOPED_TRACE(c.line);
        Scenario sc;
        sc.bOtherData = c.bData;
        sc.bOtherSetting = !c.bData;
        Outcome host;
        Outcome join;
        Run(sc, &host, &join);
        EXPECT_EQ(host.nEnding, net::END_REFUSED);
        EXPECT_EQ(join.nEnding, net::END_REFUSED);
        EXPECT_EQ(host.nStatus, 5);
        EXPECT_EQ(join.nStatus, 5);
        EXPECT_EQ(host.line.rfind(c.line, 0), 0u) << host.line;
        EXPECT_EQ(join.line.rfind(c.line, 0), 0u) << join.line;
        EXPECT_TRUE(host.digests.empty());
    }
}

// The other side is not a Corvale but something that greets as one and then sends what it
// likes in the middle of the game: the host ends the duel with one line and its status, at once,
// and keeps its record; it never crashes or hangs.
TEST_F(NetDuelTest, AHostileOtherSideEndsTheDuelWithOneLine) {
    struct Case {
        const char* what;
        std::vector<uint8_t> message;
        int nEnding;
        const char* line;
    };
    net::Ack tooMuch;
    tooMuch.nItems = 1ULL << 40;
    net::Packer packer;
    packer.Begin(0);
    net::Item mark;
    mark.nKind = net::ITEM_MARK;
    packer.Add(mark);
    const Case cases[] = {
        {"an unknown type", {0xEE, 1, 2, 3}, net::END_BROKEN, "the other side sent "},
        {"an empty message", {}, net::END_BROKEN, "the other side sent "},
        {"a cut-off acknowledgement", {net::MSG_ACK}, net::END_BROKEN, "the other side sent "},
        {"an acknowledgement of more than was sent", net::EncodeAck(tooMuch), net::END_BROKEN,
         "the other side acknowledged more than was sent"},
        {"a second greeting", net::EncodeHello(net::Hello()), net::END_BROKEN,
         "the other side greeted again"},
        {"a stream while the host acts", packer.Finish(), net::END_OUT_OF_STEP,
         "out of step at frame "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario sc;
        sc.nFrames = 100000;  // the host plays on until the other side's message ends it
        sc.nHandEvery = 200000;
        const uint16_t nPort = FreePort();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            RunSide(sc, 0, nPort, m_Dir + "/data", Out(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Greets as the host's equal: the host's own greeting, as the joining side.
        net::Transport t;
        std::string error;
        ASSERT_TRUE(t.Connect("127.0.0.1", nPort, &error)) << error;
        net::Unpacker unpacker;
        std::vector<uint8_t> bytes;
        net::Message m;
        int nStep = 0;  // 0 connecting, 1 greeted, 2 accepted, 3 the game's stream came
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (nStep < 3 && std::chrono::steady_clock::now() < deadline) {
            const net::Transport::Event ev = t.Service(20, &bytes);
            ASSERT_NE(ev, net::Transport::EV_CLOSED);
            if (ev != net::Transport::EV_MESSAGE)
                continue;
            ASSERT_TRUE(unpacker.Decode(bytes.data(), bytes.size(), &m, &error)) << error;
            if (nStep == 0 && m.nType == net::MSG_HELLO) {
                net::Hello hello = m.hello;
                hello.nRole = net::ROLE_JOIN;
                hello.nSeed = 0;
                hello.nClockStart = 0;
                t.Send(net::EncodeHello(hello));
                t.Flush();
                nStep = 1;
            } else if (nStep == 1 && m.nType == net::MSG_ACCEPT) {
                t.Send(net::EncodeAccept());
                t.Flush();
                nStep = 2;
            } else if (nStep == 2 && m.nType == net::MSG_ITEMS) {
                nStep = 3;
            }
        }
        ASSERT_EQ(nStep, 3);
        t.Send(c.message);
        t.Flush();
        const auto sent = std::chrono::steady_clock::now();
        int nStatus = 0;
        while (waitpid(pid, &nStatus, WNOHANG) == 0) {
            t.Service(10, &bytes);  // hears the host out, as a peer would
            if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(20)) {
                kill(pid, SIGKILL);
                waitpid(pid, &nStatus, 0);
                FAIL() << "the host did not end within 20 s";
            }
        }
        t.Close(0);
        ASSERT_TRUE(WIFEXITED(nStatus)) << "the host died of signal " << WTERMSIG(nStatus);
        const Outcome host = ReadOutcome(Out(0), WEXITSTATUS(nStatus));
        EXPECT_EQ(host.nEnding, c.nEnding) << host.line;
        EXPECT_EQ(host.nStatus, net::ExitStatus(c.nEnding));
        EXPECT_EQ(host.line.rfind(c.line, 0), 0u) << host.line;
        EXPECT_EQ(host.line.find('\n'), std::string::npos) << host.line;
        // At once: long before any time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
        // Its record is whole up to there.
        std::vector<uint64_t> replayed = Replayed(sc, host.record);
        ASSERT_GE(replayed.size(), host.digests.size());
        replayed.resize(host.digests.size());
        EXPECT_EQ(replayed, host.digests);
    }
}

}  // namespace

namespace {

// What the other side says of itself reaches this side's lines escaped: a crafted greeting or
// refusal cannot send the terminal an escape sequence, nor bytes that are not UTF-8.
class NetDuelTextTest : public NetDuelTest {};

TEST_F(NetDuelTextTest, TheOtherSidesTextIsShownEscaped) {
    struct Case {
        const char* what;
        std::string version;    // the greeting's version, when not the host's own
        std::string extraFile;  // a data file the greeting adds
        std::string refusal;    // greets as an equal, then refuses for this reason
        int nEnding;
        std::string line;  // how the host's line starts
    };
    const Case cases[] = {
        {"a version that is not UTF-8",
         "1\xb4"
         "0.0",
         "", "", net::END_REFUSED, "the other side has version 1\\xb40.0, this one test"},
        {"an escape sequence in the version", "test\x1b[2J", "", "", net::END_BROKEN,
         "the other side sent a greeting with a damaged version"},
        {"a data file's name that is not UTF-8", "",
         "Stage\xd3"
         "2.bmp",
         "", net::END_REFUSED, "Stage\\xd32.bmp is not a data file here"},
        {"a refusal that is not UTF-8", "", "", "Stage02.bmp \xff\xfe", net::END_REFUSED,
         "the other side refuses: Stage02.bmp \\xff\\xfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario sc;
        const uint16_t nPort = FreePort();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            RunSide(sc, 0, nPort, m_Dir + "/data", Out(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        net::Transport t;
        std::string error;
        ASSERT_TRUE(t.Connect("127.0.0.1", nPort, &error)) << error;
        net::Unpacker unpacker;
        std::vector<uint8_t> bytes;
        net::Message m;
        int nStatus = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (waitpid(pid, &nStatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &nStatus, 0);
                FAIL() << "the host did not end within 20 s";
            }
            if (t.Service(10, &bytes) != net::Transport::EV_MESSAGE ||
                !unpacker.Decode(bytes.data(), bytes.size(), &m, &error))
                continue;
            if (m.nType == net::MSG_HELLO) {
                net::Hello hello = m.hello;
                hello.nRole = net::ROLE_JOIN;
                hello.nSeed = 0;
                if (!c.version.empty())
                    hello.gameVersion = c.version;
                if (!c.extraFile.empty())
                    hello.data.push_back({c.extraFile, 1, 2});
                t.Send(net::EncodeHello(hello));
                t.Flush();
            } else if (m.nType == net::MSG_ACCEPT && !c.refusal.empty()) {
                t.Send(net::EncodeRefuse(c.refusal));
                t.Flush();
            }
        }
        t.Close(0);
        ASSERT_TRUE(WIFEXITED(nStatus));
        const Outcome host = ReadOutcome(Out(0), WEXITSTATUS(nStatus));
        EXPECT_EQ(host.nEnding, c.nEnding) << host.line;
        EXPECT_EQ(host.line.rfind(c.line, 0), 0u) << host.line;
        for (unsigned char b : host.line)
            EXPECT_TRUE(b >= 0x20 && b < 0x7F)
                << "byte " << static_cast<int>(b) << " in " << host.line;
    }
}

// The other side connects and then says nothing, its machine gone quiet: the greeting that never
// comes is no connection (6), not a broken message.
TEST_F(NetDuelTextTest, AGreetingThatNeverComesIsNoConnection) {
    Scenario sc;
    sc.nGreetingMs = 1000;
    const uint16_t nPort = FreePort();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        RunSide(sc, 0, nPort, m_Dir + "/data", Out(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    net::Transport t;
    std::string error;
    ASSERT_TRUE(t.Connect("127.0.0.1", nPort, &error)) << error;
    std::vector<uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!t.Connected() && std::chrono::steady_clock::now() < deadline)
        t.Service(10, &bytes);
    ASSERT_TRUE(t.Connected());
    // The host hears that it is connected, and greets; nothing greets back, and from here on
    // nothing at all is heard from this side.
    const auto heard = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < heard)
        t.Service(10, &bytes);
    int nStatus = 0;
    while (waitpid(pid, &nStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &nStatus, 0);
            FAIL() << "the host did not end within 10 s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(nStatus));
    const Outcome host = ReadOutcome(Out(0), WEXITSTATUS(nStatus));
    EXPECT_EQ(host.nStatus, 6);
    EXPECT_EQ(host.nEnding, net::END_NO_CONNECTION);
    EXPECT_EQ(host.line, "the other side did not answer in time");
}

// A side that sends its datagrams without checksums (an older Corvale) is refused by the host
// with one line, before anything of the game.
TEST_F(NetDuelTextTest, ASideWithoutChecksumsIsRefused) {
    Scenario sc;
    const uint16_t nPort = FreePort();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        RunSide(sc, 0, nPort, m_Dir + "/data", Out(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    net::Transport t;
    t.SetChecksum(false);
    std::string error;
    ASSERT_TRUE(t.Connect("127.0.0.1", nPort, &error)) << error;
    std::vector<uint8_t> bytes;
    int nStatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &nStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &nStatus, 0);
            FAIL() << "the host did not end within 20 s";
        }
        EXPECT_NE(t.Service(10, &bytes), net::Transport::EV_CONNECTED);
    }
    ASSERT_TRUE(WIFEXITED(nStatus));
    const Outcome host = ReadOutcome(Out(0), WEXITSTATUS(nStatus));
    EXPECT_EQ(host.nStatus, 5);
    EXPECT_EQ(host.nEnding, net::END_REFUSED);
    EXPECT_EQ(host.line,
              "a side that does not check its datagrams (an older Corvale) tried to join: refused");
}

}  // namespace
