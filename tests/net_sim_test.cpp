// Whole duels over the network between two corvale-sim processes on this machine's loopback,
// at full speed: both sides' traces are the same line for line, and the same as the duel played
// on one machine; every stage has a winner; each side's record plays back to that trace. Then
// the faults: datagrams from a stranger, datagrams lost and delayed, a side killed in the middle
// of its turn, a side quitting, a side with other data or another setting.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "side_process.h"
#include "sim_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest a whole duel between two runners may take before the test gives up on it: a
// bound for a hung side, far above the 20 to 60 s a duel takes on two loaded cores, and room
// for the sanitizers' build, several times slower.
constexpr int kWholeDuelSeconds = 600;

class NetSimTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_Dir = testing::TempDir() + "/net_sim_test_" + std::to_string(getpid()) + "_" + name;
        std::system(("rm -rf " + m_Dir + " && mkdir -p " + m_Dir).c_str());
    }
    void TearDown() override {
        if (!HasFailure())
            std::system(("rm -rf " + m_Dir).c_str());
    }

    // A host and a joining side; the host first, so that it listens.
    void Duel(const std::string& hostArgs, const std::string& joinArgs, const std::string& where,
              Side* pHost, Side* pJoin, int nSeconds = kWholeDuelSeconds, bool bLines = false) {
        m_nPort = FreePort();
        pHost->Sim("--duel --host " + std::to_string(m_nPort) + " " + hostArgs, m_Dir + "/host");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pJoin->Sim("--duel --join " + where + ":" + std::to_string(m_nPort) + " " + joinArgs,
                   m_Dir + "/join", bLines);
        if (nSeconds > 0) {
            pJoin->Wait(nSeconds);
            pHost->Wait(nSeconds);
        }
    }

    // Every stage of the duel has a winner, and the duel ends with one.
    static void ExpectWinners(const std::string& trace) {
        SimRun run;
        run.lines = Lines(trace);
        ExpectWellFormed(run);
        const std::vector<std::string> results = Events(run, "stage_result");
        ASSERT_GE(results.size(), 5u);
        for (const std::string& r : results)
            EXPECT_TRUE(Field(r, "winner") == "player1" || Field(r, "winner") == "player2") << r;
        const std::string result = Field(run.lines.back(), "result");
        EXPECT_TRUE(result == "player1" || result == "player2") << run.lines.back();
    }

    std::string m_Dir;
    uint16_t m_nPort = 0;
};

// Junk from a third address, all through the duel's first seconds.
void SendStrangersDatagrams(uint16_t nPort, std::atomic<bool>* pbStop) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(nPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t ab[600];
    uint32_t n = 12345;
    for (int i = 0; i < 400 && !*pbStop; ++i) {
        for (uint8_t& b : ab) {
            n = n * 1103515245u + 12345u;
            b = static_cast<uint8_t>(n >> 16);
        }
        // Some look like ENet's own: a peer id of 0 and a plausible command after.
        if (i % 2 == 0) {
            ab[0] = 0;
            ab[1] = 0;
        }
        sendto(fd, ab, 1 + i % sizeof ab, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
}

TEST_F(NetSimTest, AimAgainstAimOverIpv4IsTheDuelOfOneMachine) {
    const std::string seed = " --quick-camera --seed 1000000000 ";
    Side host;
    Side join;
    std::atomic<bool> bStop(false);
    m_nPort = 0;
    Duel("--player aim --record " + m_Dir + "/host.replay" + seed,
         "--quick-camera --player aim --record " + m_Dir + "/join.replay", "127.0.0.1", &host,
         &join, 0);
    std::thread stranger(SendStrangersDatagrams, m_nPort, &bStop);
    join.Wait(kWholeDuelSeconds);
    host.Wait(kWholeDuelSeconds);
    bStop = true;
    stranger.join();
    EXPECT_EQ(host.nStatus, 0) << host.Messages();
    EXPECT_EQ(join.nStatus, 0) << join.Messages();
    const std::string trace = host.Trace();
    ExpectWinners(trace);
    EXPECT_EQ(join.Trace(), trace);
    EXPECT_NE(host.Messages().find("the duel is over"), std::string::npos) << host.Messages();
    // The same duel on one machine, two players at one keyboard.
    const SimRun local = RunSim("--duel --player aim --player2 aim" + seed);
    ASSERT_EQ(local.nStatus, 0);
    EXPECT_EQ(local.text, trace);
    // Each side's record plays back to the trace both sides showed.
    for (const char* side : {"host", "join"}) {
        SCOPED_TRACE(side);
        const SimRun replayed = RunSim("--replay " + m_Dir + "/" + side + ".replay");
        EXPECT_EQ(replayed.text, trace);
    }
}

TEST_F(NetSimTest, WholeDuelsOverIpv6OnOtherSeeds) {
    for (const char* seed : {"1234567890", "1500000000"}) {
        SCOPED_TRACE(seed);
        Side host;
        Side join;
        Duel(std::string("--quick-camera --player aim --seed ") + seed,
             "--quick-camera --player self", "[::1]", &host, &join);
        EXPECT_EQ(host.nStatus, 0) << host.Messages();
        EXPECT_EQ(join.nStatus, 0) << join.Messages();
        const std::string trace = host.Trace();
        ExpectWinners(trace);
        EXPECT_EQ(join.Trace(), trace);
        const SimRun local =
            RunSim(std::string("--quick-camera --duel --player aim --player2 self --seed ") + seed);
        EXPECT_EQ(local.text, trace);
    }
}

// Three datagrams in ten lost both ways, from the greeting on, some delayed, one in twenty of
// those that arrive damaged, and the link cut for 2.5 s in the middle: the same duel, to its end.
TEST_F(NetSimTest, LostDelayedAndDamagedDatagramsOnlySlowTheDuel) {
    Side host;
    Side join;
    const std::string faults = " --net-drop 30 --net-delay 5 --net-flip 5 ";
    Duel("--quick-camera --player self --net-cut 3000:2500" + faults,
         "--quick-camera --player aim" + faults, "127.0.0.1", &host, &join, kWholeDuelSeconds);
    EXPECT_EQ(host.nStatus, 0) << host.Messages();
    EXPECT_EQ(join.nStatus, 0) << join.Messages();
    const std::string trace = host.Trace();
    ExpectWinners(trace);
    EXPECT_EQ(join.Trace(), trace);
    EXPECT_EQ(host.Messages().find("out of step"), std::string::npos) << host.Messages();
    const SimRun local = RunSim("--quick-camera --duel --player self --player2 aim");
    EXPECT_EQ(local.text, trace);
}

TEST_F(NetSimTest, ASideKilledInItsTurnIsNoticedByTheTimeOut) {
    Side host;
    Side join;
    // The host shoots itself at once, so that the joining side's turn comes soon even on a slow
    // build (the sanitizers').
    Duel("--quick-camera --player self", "--quick-camera --player aim", "127.0.0.1", &host, &join,
         0, true);
    // Killed once the joining side is in a turn of its own, in the middle of the battle.
    const auto deadline = Clock::now() + std::chrono::seconds(180);
    bool bKilled = false;
    while (!bKilled && Clock::now() < deadline) {
        for (const std::string& line : Lines(join.Trace())) {
            if (Field(line, "acting") == "player2" && Field(line, "event") == "turn" &&
                Field(line, "state") == "BS_ENEMY_TURN") {
                kill(join.pid, SIGKILL);
                bKilled = true;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(bKilled);
    const auto killed = Clock::now();
    join.Wait(10);
    host.Wait(60);
    const double dNoticed = std::chrono::duration<double>(Clock::now() - killed).count();
    EXPECT_EQ(join.nStatus, 128 + SIGKILL);
    EXPECT_EQ(host.nStatus, 3) << host.Messages();
    EXPECT_EQ(Field(host.LastLine(), "result"), "lost") << host.LastLine();
    const std::string messages = host.Messages();
    EXPECT_NE(messages.find("waiting for the other person: nothing has come for 3 s"),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("nothing came from them for 30 s"), std::string::npos) << messages;
    EXPECT_GE(dNoticed, 29.0);
    EXPECT_LT(dNoticed, 45.0);
}

TEST_F(NetSimTest, ASideThatQuitsEndsTheOtherAtOnce) {
    // The joining side presses Escape early on; it takes effect in its first turn.
    const std::string keys = m_Dir + "/escape.keys";
    std::ofstream(keys) << "3000 escape\n";
    Side host;
    Side join;
    Duel("--quick-camera --player aim", "--quick-camera --player keys:" + keys, "127.0.0.1", &host,
         &join);
    EXPECT_EQ(join.nStatus, 0) << join.Messages();
    EXPECT_EQ(host.nStatus, 3) << host.Messages();
    EXPECT_EQ(Field(join.LastLine(), "result"), "quit") << join.LastLine();
    EXPECT_EQ(Field(host.LastLine(), "result"), "left") << host.LastLine();
    EXPECT_NE(join.Messages().find("you left the duel"), std::string::npos) << join.Messages();
    EXPECT_NE(host.Messages().find("the other person left"), std::string::npos) << host.Messages();
    EXPECT_EQ(host.Messages().find("waiting for the other person:"), std::string::npos)
        << host.Messages();
    // Both games ended at the same step.
    EXPECT_EQ(Field(host.LastLine(), "step"), Field(join.LastLine(), "step"));
}

TEST_F(NetSimTest, ASideWithOtherDataOrAnotherSettingIsRefused) {
    // The joining side's data: the same files, one of them a byte longer; a file of the
    // designed game, and the duel's own pictures.
    struct Case {
        std::string joinArgs;
        std::string line;
    };
    std::vector<Case> cases;
    for (const char* file : {"Stage02.bmp", "Duel.Spr"}) {
        const std::string data = m_Dir + "/data-" + file;
        ASSERT_EQ(std::system(("cp -r " + std::string(CORVALE_DATA_DIR) + " " + data +
                               " && printf x >> " + data + "/" + file)
                                  .c_str()),
                  0);
        cases.push_back({"--data " + data, std::string(file) + " differs"});
    }
    cases.push_back({"--quick-camera", "the setting pan_step differs"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Side host;
        Side join;
        // The joining side's --data comes after the runner's own and wins.
        Duel("--player aim", "--player aim " + c.joinArgs, "127.0.0.1", &host, &join, 30);
        EXPECT_EQ(host.nStatus, 5) << host.Messages();
        EXPECT_EQ(join.nStatus, 5) << join.Messages();
        EXPECT_NE(host.Messages().find(c.line), std::string::npos) << host.Messages();
        EXPECT_NE(join.Messages().find(c.line), std::string::npos) << join.Messages();
        EXPECT_EQ(host.Trace(), "");
    }
}

TEST_F(NetSimTest, GamesThatPartStopBothSidesAtTheFrameWhereTheyPart) {
    // After step 3000, in the first person's turn, one side's second tank loses a hit point
    // the other's does not: the side that watches, or the side that acts.
    struct Case {
        const char* what;
        const char* hostSkew;
        const char* joinSkew;
    };
    const Case cases[] = {
        {"the watching side parts", "", " --net-skew 3000"},
        {"the acting side parts", " --net-skew 3000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Side host;
        Side join;
        Duel(std::string("--quick-camera --player aim --record ") + m_Dir + "/host.replay" +
                 c.hostSkew,
             std::string("--quick-camera --player aim --record ") + m_Dir + "/join.replay" +
                 c.joinSkew,
             "127.0.0.1", &host, &join, 60);
        const Side* sides[] = {&host, &join};
        for (const Side* p : sides) {
            EXPECT_EQ(p->nStatus, 4) << p->Messages();
            EXPECT_NE(p->Messages().find("out of step at frame 3001"), std::string::npos)
                << p->Messages();
            EXPECT_EQ(Field(p->LastLine(), "result"), "out_of_step") << p->LastLine();
        }
        // Up to where each stopped, one game; the acting side may have gone a little further
        // before it heard.
        std::vector<std::string> a = Lines(host.Trace());
        std::vector<std::string> b = Lines(join.Trace());
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        a.pop_back();
        b.pop_back();
        const size_t n = std::min(a.size(), b.size());
        ASSERT_GE(n, 10u);
        EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + n),
                  std::vector<std::string>(b.begin(), b.begin() + n));
        // Both kept their records: each plays back to its own trace, but for the last word; a
        // side's own skew is no part of its record, so its game is its record's up to there.
        for (const char* side : {"host", "join"}) {
            SCOPED_TRACE(side);
            const bool bSkewed = *(side[0] == 'h' ? c.hostSkew : c.joinSkew) != '\0';
            const auto kept = [bSkewed](const std::string& text) {
                std::vector<std::string> lines = Lines(text);
                if (!lines.empty())
                    lines.pop_back();
                while (bSkewed && !lines.empty() && std::stol(Field(lines.back(), "step")) > 3000)
                    lines.pop_back();
                return lines;
            };
            const std::vector<std::string> shown = kept(ReadFile(m_Dir + "/" + side + ".out"));
            ASSERT_GE(shown.size(), 10u);
            EXPECT_EQ(kept(RunSim(std::string("--replay ") + m_Dir + "/" + side + ".replay").text),
                      shown);
        }
    }
}

}  // namespace
