// The duel through a server (host/net/relay_transport.h) between corvale-sim processes on this
// machine's loopback. With corvale-server: whole duels both ways round the same as the duel of
// one machine, and the server killed in the middle of one. With a server of the test's own that
// breaks the relay: every kind of junk before and after the pairing ends the client with one
// line and the status that says so, its trace and record whole.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "host/net/relay_protocol.h"
#include "host/net/websocket.h"
#include "side_process.h"
#include "sim_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bounds for a hung side, far above what a duel takes on two loaded cores (see net_sim_test).
constexpr int kWholeDuelSeconds = 600;
constexpr int kShortSeconds = 60;

// The code a side printed ("corvale-sim: invite code XXXX-XXXX"), waiting at most nSeconds.
std::string WaitForCode(Side* pSide, int nSeconds) {
    const std::string tag = "invite code ";
    const auto deadline = Clock::now() + std::chrono::seconds(nSeconds);
    while (Clock::now() < deadline) {
        const std::string messages = pSide->Messages();
        const size_t nAt = messages.find(tag);
        if (nAt != std::string::npos && messages.size() >= nAt + tag.size() + 9)
            return messages.substr(nAt + tag.size(), 9);
        if (!pSide->Running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

class RelayTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_Dir = testing::TempDir() + "/net_relay_test_" + std::to_string(getpid()) + "_" + name;
        std::system(("rm -rf " + m_Dir + " && mkdir -p " + m_Dir).c_str());
    }
    void TearDown() override {
        m_Server.Stop(SIGKILL);
        m_Server.Wait(10);
        if (!HasFailure())
            std::system(("rm -rf " + m_Dir).c_str());
    }

    // corvale-server on a free loopback port, with room for a duel at full speed.
    void StartServer() {
        for (int nTry = 0; nTry < 5; ++nTry) {
            m_nPort = FreePort();
            m_Server.Start(std::string(CORVALE_BINARY_DIR) +
                               "/corvale-server --listen 127.0.0.1 --port " +
                               std::to_string(m_nPort) + " --max-rate 100000000",
                           m_Dir + "/server");
            // Up once it answers on its port.
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (Clock::now() < deadline && m_Server.Running()) {
                const int fd = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a = {};
                a.sin_family = AF_INET;
                a.sin_port = htons(m_nPort);
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const bool bUp = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
                close(fd);
                if (bUp)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            m_Server.Stop(SIGKILL);
            m_Server.Wait(10);
        }
        FAIL() << "corvale-server did not start: " << m_Server.Messages();
    }
    std::string Server() const { return " --server 127.0.0.1:" + std::to_string(m_nPort) + " "; }

    // A side that makes a room and one that joins it with the code it printed.
    void Invite(const std::string& hostArgs, const std::string& joinArgs, Side* pHost,
                Side* pJoin) {
        pHost->Sim("--duel --invite" + Server() + hostArgs, m_Dir + "/host");
        m_Code = WaitForCode(pHost, kShortSeconds);
        ASSERT_EQ(m_Code.size(), 9u) << pHost->Messages();
        pJoin->Sim("--duel --join " + m_Code + Server() + joinArgs, m_Dir + "/join");
    }

    // Every stage has a winner, and the duel ends with one.
    static void ExpectWinners(const std::string& trace) {
        SimRun run;
        run.lines = Lines(trace);
        ExpectWellFormed(run);
        const std::vector<std::string> results = Events(run, "stage_result");
        ASSERT_GE(results.size(), 5u);
        const std::string result = Field(run.lines.back(), "result");
        EXPECT_TRUE(result == "player1" || result == "player2") << run.lines.back();
    }

    std::string m_Dir;
    uint16_t m_nPort = 0;
    Side m_Server;
    std::string m_Code;  // the room Invite made
};

TEST_F(RelayTest, WholeDuelThroughTheServerIsTheDuelOfOneMachine) {
    StartServer();
    const std::string seed = " --quick-camera --seed 1234567890 ";
    Side host;
    Side join;
    Invite("--player aim --record " + m_Dir + "/host.replay" + seed,
           "--quick-camera --player self --record " + m_Dir + "/join.replay", &host, &join);
    join.Wait(kWholeDuelSeconds);
    host.Wait(kWholeDuelSeconds);
    EXPECT_EQ(host.nStatus, 0) << host.Messages();
    EXPECT_EQ(join.nStatus, 0) << join.Messages();
    const std::string trace = host.Trace();
    ExpectWinners(trace);
    EXPECT_EQ(join.Trace(), trace);
    EXPECT_NE(host.Messages().find("the duel is over"), std::string::npos) << host.Messages();
    // The same duel on one machine, and each side's record plays back to it.
    EXPECT_EQ(RunSim("--duel --player aim --player2 self" + seed).text, trace);
    for (const char* side : {"host", "join"}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(RunSim("--replay " + m_Dir + "/" + side + ".replay").text, trace);
    }
    // The server's log holds no whole code.
    EXPECT_EQ(m_Server.Messages().find(m_Code), std::string::npos) << m_Server.Messages();
}

TEST_F(RelayTest, CodesThatNameNoRoomAreRefusedAndAFullRoomTakesNoThird) {
    StartServer();
    // A code of the right form that the server never made, and one of the wrong form.
    SimRun none = RunSim("--duel --join 0000-0000" + Server() + "--player aim", /*bMessages=*/true);
    EXPECT_EQ(none.nStatus, 9) << none.text;
    EXPECT_NE(none.text.find("the server refuses: "), std::string::npos) << none.text;
    // A room made, joined, and a third side with the same code: refused, the duel goes on.
    Side host;
    Side join;
    Invite("--player aim --quick-camera", "--player self --quick-camera", &host, &join);
    // Paired once the joining side says the other person is there.
    const auto deadline = Clock::now() + std::chrono::seconds(kShortSeconds);
    while (Clock::now() < deadline &&
           join.Messages().find("the other person is here") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SimRun third = RunSim("--duel --join " + m_Code + Server() + "--player aim", true);
    EXPECT_EQ(third.nStatus, 9) << third.text;
    join.Wait(kWholeDuelSeconds);
    host.Wait(kWholeDuelSeconds);
    EXPECT_EQ(host.nStatus, 0) << host.Messages();
    EXPECT_EQ(join.nStatus, 0) << join.Messages();
    EXPECT_EQ(join.Trace(), host.Trace());
}

// Killed outright (the connections simply end), or shut down (SIGTERM: the duels are told).
TEST_F(RelayTest, TheServerGoneInTheMiddleEndsBothSidesWithTheirRecordsWhole) {
    struct Case {
        int nSignal;
        const char* line;
    };
    const Case cases[] = {
        {SIGTERM, "the server ended the duel: "},
        {SIGKILL, "the connection to the server 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSignal);
        StartServer();
        Side host;
        Side join;
        Invite("--player self --quick-camera --record " + m_Dir + "/host.replay",
               "--player aim --quick-camera --record " + m_Dir + "/join.replay", &host, &join);
        // Gone once the game is under way on the joining side.
        const auto deadline = Clock::now() + std::chrono::seconds(kWholeDuelSeconds);
        while (Clock::now() < deadline && Lines(join.Trace()).size() < 200 && join.Running())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(join.Running()) << join.Messages();
        m_Server.Stop(c.nSignal);
        host.Wait(kShortSeconds);
        join.Wait(kShortSeconds);
        m_Server.Wait(kShortSeconds);
        for (Side* p : {&host, &join}) {
            const std::string messages = p->Messages();
            EXPECT_EQ(p->nStatus, 10) << messages << m_Server.Messages();
            EXPECT_NE(messages.find(c.line), std::string::npos) << messages;
            EXPECT_EQ(Field(p->LastLine(), "result"), "server_gone") << p->LastLine();
        }
        // Each record plays back to its own trace, but for the last word.
        for (const char* side : {"host", "join"}) {
            SCOPED_TRACE(side);
            std::vector<std::string> shown = Lines(ReadFile(m_Dir + "/" + side + ".out"));
            std::vector<std::string> replayed =
                Lines(RunSim(std::string("--replay ") + m_Dir + "/" + side + ".replay").text);
            ASSERT_GE(shown.size(), 100u);
            ASSERT_FALSE(replayed.empty());
            shown.pop_back();
            replayed.pop_back();
            EXPECT_EQ(replayed, shown);
        }
    }
}

// ---- A server of the test's own, that breaks the relay ---------------------------------------

// Listens on a free loopback port and serves each connection with its own function, until it is
// destroyed.
class OwnServer {
public:
    explicit OwnServer(std::function<void(int fd, int nIndex)> serve) : m_serve(std::move(serve)) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        const int nOn = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(m_fd, 8) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            m_nPort = ntohs(a.sin_port);
        m_accepter = std::thread([this] {
            for (int i = 0; !m_bStop;) {
                pollfd pfd = {m_fd, POLLIN, 0};
                if (poll(&pfd, 1, 50) <= 0)
                    continue;
                const int fd = accept(m_fd, nullptr, nullptr);
                if (fd < 0)
                    continue;
                m_clients.push_back(fd);
                m_threads.emplace_back([this, fd, i] { m_serve(fd, i); });
                ++i;
            }
        });
    }
    ~OwnServer() {
        m_bStop = true;
        m_accepter.join();
        for (int fd : m_clients)
            shutdown(fd, SHUT_RDWR);
        for (std::thread& t : m_threads)
            t.join();
        for (int fd : m_clients)
            close(fd);
        close(m_fd);
    }
    uint16_t Port() const { return m_nPort; }
    bool Stopping() const { return m_bStop; }

private:
    std::function<void(int, int)> m_serve;
    int m_fd = -1;
    uint16_t m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_accepter;
    std::vector<int> m_clients;
    std::vector<std::thread> m_threads;
};

void SendAll(int fd, const std::string& bytes) {
    size_t nSent = 0;
    while (nSent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + nSent, bytes.size() - nSent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        nSent += static_cast<size_t>(n);
    }
}

void SendFrame(int fd, ws::Opcode op, const std::string& payload) {
    std::string frame;
    ws::AppendFrame(frame, op, payload);
    SendAll(fd, frame);
}

// Reads the client's upgrade request; its key, or empty.
std::string ReadRequest(int fd, std::string* pRest) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ws::HttpRequest request;
        size_t nHead = 0;
        std::string why;
        if (ws::ParseRequestHead(bytes, request, nHead, why) == ws::HeadResult::kDone) {
            std::string key;
            ws::CheckUpgradeRequest(request, relay::kSubprotocol, key, why);
            *pRest = bytes.substr(nHead);
            return key;
        }
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return "";
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// The next message of a client (frames masked), or false when it is gone.
bool ReadMessage(int fd, ws::FrameDecoder* pDecoder, ws::Message* pMessage) {
    char buffer[4096];
    for (;;) {
        const ws::FrameDecoder::Result r = pDecoder->Next(*pMessage);
        if (r == ws::FrameDecoder::Result::kMessage)
            return true;
        if (r == ws::FrameDecoder::Result::kError)
            return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pDecoder->Feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
}

// Up to the client's first message: the handshake answered as the relay does, "make" read.
bool Greet(int fd, ws::FrameDecoder* pDecoder) {
    std::string rest;
    const std::string key = ReadRequest(fd, &rest);
    if (key.empty())
        return false;
    SendAll(fd, ws::UpgradeResponse(key, relay::kSubprotocol));
    pDecoder->Feed(rest);
    ws::Message m;
    return ReadMessage(fd, pDecoder, &m);
}

TEST(RelayJunkTest, JunkFromTheServerBeforeThePairingEndsTheClientWithOneLine) {
    struct Case {
        const char* what;
        std::function<void(int fd)> serve;
        int nStatus;
        const char* line;
    };
    const auto greeted = [](std::function<void(int)> then) {
        return [then](int fd) {
            ws::FrameDecoder decoder(ws::FrameDecoder::Side::kServer, 1 << 16);
            if (Greet(fd, &decoder))
                then(fd);
        };
    };
    const std::vector<Case> cases = {
        {"no HTTP", [](int fd) { SendAll(fd, "SSH-2.0-OpenSSH_9.2\r\n\r\n"); }, 8,
         "does not answer as a relay"},
        {"an HTTP refusal",
         [](int fd) {
             std::string rest;
             ReadRequest(fd, &rest);
             SendAll(fd,
                     "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 41\r\n\r\n"
                     "too many connections from your address\r\n");
         },
         9, "refuses: HTTP 503, too many connections from your address"},
        {"a wrong accept key",
         [](int fd) {
             std::string rest;
             ReadRequest(fd, &rest);
             SendAll(fd, ws::UpgradeResponse("AAAAAAAAAAAAAAAAAAAAAA==", relay::kSubprotocol));
         },
         8, "does not speak the relay"},
        {"words the relay does not say", greeted([](int fd) { SendFrame(fd, ws::OP_TEXT, "hi"); }),
         8, "the server sent what the relay does not say"},
        {"a pairing before the code", greeted([](int fd) { SendFrame(fd, ws::OP_TEXT, "paired"); }),
         8, "out of turn"},
        {"the duel's data before the pairing",
         greeted([](int fd) { SendFrame(fd, ws::OP_BINARY, "\x01\x02"); }), 8,
         "before the pairing"},
        {"a frame of a terabyte", greeted([](int fd) {
             SendAll(fd, std::string("\x82\x7f\x00\x00\x01\x00\x00\x00\x00\x00", 10));
         }),
         8, "the server sent"},
        {"a masked frame", greeted([](int fd) {
             const uint8_t mask[4] = {1, 2, 3, 4};
             std::string frame;
             ws::AppendFrame(frame, ws::OP_TEXT, "code ABCD-EFGH", mask);
             SendAll(fd, frame);
         }),
         8, "the server sent"},
        {"a refusal with escapes",
         greeted([](int fd) { SendFrame(fd, ws::OP_TEXT, "error no room\x1b[2J has that code"); }),
         9, "the server refuses: no room\\x1b[2J has that code"},
        {"a close at once", greeted([](int fd) { shutdown(fd, SHUT_RDWR); }), 8,
         "the connection to the server 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnServer server([&c](int fd, int) { c.serve(fd); });
        const SimRun run = RunSim(
            "--duel --invite --server 127.0.0.1:" + std::to_string(server.Port()) + " --player aim",
            /*bMessages=*/true);
        EXPECT_EQ(run.nStatus, c.nStatus) << run.text;
        // One line says why (after the one saying where it went), and nothing reaches the
        // terminal as it came.
        ASSERT_FALSE(run.lines.empty());
        EXPECT_NE(run.lines.back().find(c.line), std::string::npos) << run.text;
        EXPECT_LE(run.lines.size(), 2u) << run.text;
        EXPECT_EQ(run.text.find('\x1b'), std::string::npos) << run.text;
    }
}

// A relay of the test's own that pairs two sides and passes their frames, then sends the
// joining side a frame no WebSocket may carry once the duel is under way, and drops both.
TEST(RelayJunkTest, JunkFromTheServerInTheMiddleOfTheDuelEndsBothSides) {
    std::atomic<int> anFd[2] = {{-1}, {-1}};
    std::atomic<int> nPaired{0};
    std::atomic<long> nPassed{0};
    std::atomic<bool> bGo{false};
    const std::string code = "7K3M-Q9ZX";
    OwnServer server([&](int fd, int nIndex) {
        if (nIndex > 1)
            return;
        ws::FrameDecoder decoder(ws::FrameDecoder::Side::kServer, 2 << 20);
        if (!Greet(fd, &decoder))
            return;
        anFd[nIndex] = fd;
        if (nIndex == 0)
            SendFrame(fd, ws::OP_TEXT, relay::Code(code));
        // Both told they are paired before anything of either passes.
        if (++nPaired == 2) {
            SendFrame(anFd[0], ws::OP_TEXT, relay::Paired());
            SendFrame(anFd[1], ws::OP_TEXT, relay::Paired());
            bGo = true;
        }
        while (!bGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ws::Message m;
        while (ReadMessage(fd, &decoder, &m)) {
            if (m.op != ws::OP_BINARY)
                continue;
            SendFrame(anFd[1 - nIndex], ws::OP_BINARY, m.payload);
            // Well into the game: a frame with the reserved bits set, from the one thread that
            // writes to the joining side, then the end of both.
            if (nIndex == 0 && ++nPassed == 60) {
                SendAll(anFd[1], std::string("\xf2\x01x", 3));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                shutdown(anFd[0], SHUT_RDWR);
                shutdown(anFd[1], SHUT_RDWR);
            }
        }
    });
    const std::string where = " --server 127.0.0.1:" + std::to_string(server.Port());
    const std::string dir = testing::TempDir() + "/net_relay_junk_" + std::to_string(getpid());
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    Side host;
    Side join;
    host.Sim("--duel --invite --quick-camera --player self" + where, dir + "/host");
    ASSERT_EQ(WaitForCode(&host, kShortSeconds), code) << host.Messages();
    join.Sim("--duel --quick-camera --player aim --join " + code + where, dir + "/join");
    join.Wait(kShortSeconds * 3);
    host.Wait(kShortSeconds * 3);
    EXPECT_GE(nPassed.load(), 60);
    EXPECT_EQ(join.nStatus, 10) << join.Messages();
    EXPECT_NE(join.Messages().find("the server sent"), std::string::npos) << join.Messages();
    EXPECT_EQ(host.nStatus, 10) << host.Messages();
    EXPECT_NE(host.Messages().find("the connection to the server"), std::string::npos)
        << host.Messages();
    for (const Side* p : {&host, &join}) {
        EXPECT_EQ(Field(p->LastLine(), "result"), "server_gone") << p->LastLine();
        SimRun run;
        run.lines = Lines(p->Trace());
        ExpectWellFormed(run);
    }
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
