// corvale-server, the real program on loopback: rooms made and joined, duel messages passed
// whole and in order both ways, and every refusal (junk, bad heads, wrong and reused codes, a
// full room, floods, a client that never reads, idle and silent clients, limits per address)
// ending with one line to that client and one in the log while a duel beside it goes on.
// Every wait is bounded; each test starts its own server on a port the system picks.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "corvale_version.h"
#include "host/net/relay_protocol.h"
#include "host/net/websocket.h"

namespace {

// Waits here are bounds a loaded machine cannot break, never figures.
constexpr int kWaitMs = 5000;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The server as a child process, its log read from a pipe.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args, std::string listen = "127.0.0.1") {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> argv = {CORVALE_SERVER, "--port", "0", "--listen", listen};
        argv.insert(argv.end(), args.begin(), args.end());
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            std::vector<char*> p;
            for (std::string& a : argv)
                p.push_back(a.data());
            p.push_back(nullptr);
            execv(p[0], p.data());
            _exit(127);
        }
        close(fds[1]);
        m_log = fds[0];
        fcntl(m_log, F_SETFL, O_NONBLOCK);
        const std::string line = WaitLog("listening on ");
        const size_t nColon = line.rfind(':');
        if (nColon != std::string::npos)
            m_nPort = static_cast<uint16_t>(std::atoi(line.c_str() + nColon + 1));
    }
    ~ServerProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_log >= 0)
            close(m_log);
    }

    uint16_t Port() const { return m_nPort; }
    pid_t Pid() const { return m_pid; }

    // The first log line not yet taken that holds TEXT, within the wait (empty if none came).
    std::string WaitLog(const std::string& text, int nWaitMs = kWaitMs) {
        const int64_t nEnd = NowMs() + nWaitMs;
        for (;;) {
            for (size_t i = m_nTaken; i < m_lines.size(); ++i)
                if (m_lines[i].find(text) != std::string::npos) {
                    m_nTaken = i + 1;
                    return m_lines[i];
                }
            const int64_t nLeft = nEnd - NowMs();
            if (nLeft <= 0)
                return std::string();
            pollfd p = {m_log, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(nLeft)) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = read(m_log, buf, sizeof buf);
            if (n <= 0)
                return std::string();
            m_partial.append(buf, static_cast<size_t>(n));
            size_t nAt;
            while ((nAt = m_partial.find('\n')) != std::string::npos) {
                m_lines.push_back(m_partial.substr(0, nAt));
                m_partial.erase(0, nAt + 1);
            }
        }
    }
    // Every log line so far (read for a moment first).
    std::vector<std::string> Lines() {
        WaitLog("\x01never\x01", 100);
        return m_lines;
    }
    int CountLines(const std::string& text) {
        int n = 0;
        for (const std::string& line : Lines())
            n += line.find(text) != std::string::npos;
        return n;
    }

    // Its exit status, waiting at most the bound (-1 if it did not end).
    int WaitExit(int nWaitMs = kWaitMs) {
        const int64_t nEnd = NowMs() + nWaitMs;
        while (NowMs() < nEnd) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_log = -1;
    uint16_t m_nPort = 0;
    std::string m_partial;
    std::vector<std::string> m_lines;
    size_t m_nTaken = 0;
};

// One client's TCP connection: raw bytes, or the duel's WebSocket.
class Client {
public:
    explicit Client(uint16_t nPort, int nReceiveBuffer = 0, const char* address = "127.0.0.1") {
        const bool bV6 = std::strchr(address, ':') != nullptr;
        m_fd = socket(bV6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (nReceiveBuffer > 0)
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &nReceiveBuffer, sizeof nReceiveBuffer);
        const int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int rc;
        if (bV6) {
            sockaddr_in6 a = {};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(nPort);
            inet_pton(AF_INET6, address, &a.sin6_addr);
            rc = connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(nPort);
            inet_pton(AF_INET, address, &a.sin_addr);
            rc = connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        m_bConnected = rc == 0;
    }
    ~Client() {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Connected() const { return m_bConnected; }

    bool SendRaw(const std::string& bytes) {
        size_t nAt = 0;
        const int64_t nEnd = NowMs() + kWaitMs;
        while (nAt < bytes.size() && NowMs() < nEnd) {
            const ssize_t n =
                send(m_fd, bytes.data() + nAt, bytes.size() - nAt, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                nAt += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p = {m_fd, POLLOUT, 0};
                poll(&p, 1, 50);
            } else {
                return false;
            }
        }
        return nAt == bytes.size();
    }

    // Reads what comes until the server closes (or the wait ends).
    std::string ReadAll(int nWaitMs = kWaitMs) {
        std::string out = m_in;
        m_in.clear();
        const int64_t nEnd = NowMs() + nWaitMs;
        while (NowMs() < nEnd) {
            pollfd p = {m_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(nEnd - NowMs())) <= 0)
                continue;
            char buf[65536];
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    // The upgrade to the duel's WebSocket; false when the server answered otherwise.
    bool Upgrade(const std::string& protocol = relay::kSubprotocol,
                 const std::string& extraFields = "") {
        const uint8_t random[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
        const std::string key = ws::ClientKey(random);
        std::string request = ws::UpgradeRequest("127.0.0.1", "/duel", key, protocol);
        request.insert(request.size() - 2, extraFields);
        if (!SendRaw(request))
            return false;
        const int64_t nEnd = NowMs() + kWaitMs;
        while (NowMs() < nEnd) {
            ws::HttpResponse response;
            size_t nHead = 0;
            std::string why;
            const ws::HeadResult r = ws::ParseResponseHead(m_in, response, nHead, why);
            if (r == ws::HeadResult::kDone) {
                const bool bOk = ws::CheckUpgradeResponse(response, key, protocol, why);
                m_in.erase(0, nHead);
                m_decoder.Feed(m_in);
                m_in.clear();
                m_bUpgraded = bOk;
                return bOk;
            }
            if (r != ws::HeadResult::kIncomplete || !ReadSome(static_cast<int>(nEnd - NowMs())))
                return false;
        }
        return false;
    }

    bool Send(ws::Opcode op, const std::string& payload) {
        std::string frame;
        const uint8_t mask[4] = {0xa1, 0xb2, 0xc3, 0xd4};
        ws::AppendFrame(frame, op, payload, mask);
        return SendRaw(frame);
    }
    bool SendText(const std::string& text) { return Send(ws::OP_TEXT, text); }

    // The next message (pings answered on the way), or OP_CONTINUATION when the stream ended or
    // the wait did.
    ws::Message Next(int nWaitMs = kWaitMs) {
        const int64_t nEnd = NowMs() + nWaitMs;
        for (;;) {
            ws::Message m;
            const auto r = m_decoder.Next(m);
            if (r == ws::FrameDecoder::Result::kMessage) {
                if (m.op == ws::OP_PING && m_bAnswerPings) {
                    Send(ws::OP_PONG, m.payload);
                    continue;
                }
                // The answers to its own pings are of no interest here.
                if (m.op == ws::OP_PONG)
                    continue;
                return m;
            }
            if (r == ws::FrameDecoder::Result::kError)
                return ws::Message{ws::OP_CONTINUATION, "decoder: " + m_decoder.Why()};
            const int nLeft = static_cast<int>(nEnd - NowMs());
            if (nLeft <= 0 || !ReadSome(nLeft))
                return ws::Message{ws::OP_CONTINUATION, "nothing"};
            m_decoder.Feed(m_in);
            m_in.clear();
        }
    }
    std::string NextText(int nWaitMs = kWaitMs) {
        const ws::Message m = Next(nWaitMs);
        return m.op == ws::OP_TEXT ? m.payload : "<op " + std::to_string(m.op) + ">";
    }

    // After a refusal: exactly one text frame "error ...", then a close frame with the code,
    // then the end of the stream. Returns the error's line, or what came instead.
    std::string ExpectRefusal(uint16_t nCode) {
        const ws::Message first = Next();
        if (first.op != ws::OP_TEXT || first.payload.rfind("error ", 0) != 0)
            return "not an error frame: op " + std::to_string(first.op) + " " + first.payload;
        const ws::Message close = Next();
        uint16_t nGot = 0;
        std::string reason;
        if (close.op != ws::OP_CLOSE || !ws::ReadClosePayload(close.payload, nGot, reason) ||
            nGot != nCode)
            return "no close " + std::to_string(nCode) + " after the error: op " +
                   std::to_string(close.op) + " code " + std::to_string(nGot);
        if (!ReadAll(kWaitMs).empty())
            return "more came after the close";
        return first.payload.substr(6);
    }

    void AnswerPings(bool bAnswer) { m_bAnswerPings = bAnswer; }
    int Fd() const { return m_fd; }

private:
    bool ReadSome(int nWaitMs) {
        pollfd p = {m_fd, POLLIN, 0};
        if (poll(&p, 1, nWaitMs) <= 0)
            return false;
        char buf[65536];
        const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        m_in.append(buf, static_cast<size_t>(n));
        return true;
    }

    int m_fd = -1;
    bool m_bConnected = false;
    bool m_bUpgraded = false;
    bool m_bAnswerPings = true;
    std::string m_in;
    ws::FrameDecoder m_decoder{ws::FrameDecoder::Side::kClient, 4 << 20};
};

// The HTTP answer to a raw request: status and body.
struct HttpAnswer {
    int nStatus = 0;
    std::string head;
    std::string body;
};

HttpAnswer ReadHttp(Client& client) {
    HttpAnswer out;
    const std::string all = client.ReadAll();
    ws::HttpResponse response;
    size_t nHead = 0;
    std::string why;
    if (ws::ParseResponseHead(all, response, nHead, why) != ws::HeadResult::kDone)
        return out;
    out.nStatus = response.nStatus;
    out.head = all.substr(0, nHead);
    out.body = all.substr(nHead);
    return out;
}

HttpAnswer Get(uint16_t nPort, const std::string& target, const std::string& method = "GET") {
    Client client(nPort);
    client.SendRaw(method + " " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    return ReadHttp(client);
}

// A room made and joined: the two sides, paired.
struct Pair {
    std::unique_ptr<Client> maker, joiner;
    std::string code;
};

Pair MakePair(ServerProcess& server) {
    Pair p;
    p.maker = std::make_unique<Client>(server.Port());
    p.joiner = std::make_unique<Client>(server.Port());
    if (!p.maker->Upgrade() || !p.maker->SendText("make"))
        return p;
    const std::string said = p.maker->NextText();
    if (said.rfind("code ", 0) != 0)
        return p;
    p.code = said.substr(5);
    // A code as a person types it: lower case, no dash.
    std::string typed;
    for (char c : p.code)
        if (c != '-')
            typed.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (!p.joiner->Upgrade() || !p.joiner->SendText("join " + typed))
        p.code.clear();
    return p;
}

// Both sides of a pair still pass a message each way.
void ExpectStillPasses(Pair& p) {
    ASSERT_TRUE(p.maker->Send(ws::OP_BINARY, "still here?"));
    ws::Message m = p.joiner->Next();
    EXPECT_EQ(m.op, ws::OP_BINARY);
    EXPECT_EQ(m.payload, "still here?");
    ASSERT_TRUE(p.joiner->Send(ws::OP_BINARY, "yes"));
    m = p.maker->Next();
    EXPECT_EQ(m.op, ws::OP_BINARY);
    EXPECT_EQ(m.payload, "yes");
}

std::string Payload(size_t nBytes, int nSeed) {
    std::string out(nBytes, '\0');
    for (size_t i = 0; i < nBytes; ++i)
        out[i] = static_cast<char>((i * 31 + static_cast<size_t>(nSeed) * 7) & 0xff);
    return out;
}

TEST(ServerRelay, PairsByCodeAndPassesMessagesWholeAndInOrderBothWays) {
    // Each side writes all its messages (about 400 KiB) before it reads any: a queue that
    // holds them all.
    ServerProcess server({"--max-queue", "2M"});
    ASSERT_NE(server.Port(), 0);
    Pair p = MakePair(server);
    ASSERT_FALSE(p.code.empty());
    std::string normal;
    EXPECT_TRUE(relay::NormalizeCode(p.code, normal));
    EXPECT_EQ(normal, p.code);
    EXPECT_EQ(p.maker->NextText(), "paired");
    EXPECT_EQ(p.joiner->NextText(), "paired");
    // The log names the room by its first two symbols only.
    const std::string made = server.WaitLog("made by 127.0.0.1");
    EXPECT_NE(made.find("room " + p.code.substr(0, 2) + "**-****"), std::string::npos) << made;
    EXPECT_EQ(made.find(p.code.substr(2, 2) + "-"), std::string::npos) << made;
    EXPECT_NE(server.WaitLog("joined by 127.0.0.1"), "");

    // Messages of many sizes, some sent in fragments, both ways at once.
    const size_t kSizes[] = {0, 1, 125, 126, 4000, 32 * 1024, 65535 - 14, 7, 20000};
    for (int nRound = 0; nRound < 3; ++nRound)
        for (size_t i = 0; i < sizeof kSizes / sizeof kSizes[0]; ++i) {
            const std::string m = Payload(kSizes[i], nRound * 100 + static_cast<int>(i));
            if (i % 3 == 2 && m.size() > 10) {
                std::string frames;
                const uint8_t mask[4] = {1, 2, 3, 4};
                ws::AppendFrame(frames, ws::OP_BINARY, std::string_view(m).substr(0, 10), mask,
                                false);
                ws::AppendFrame(frames, ws::OP_PING, "between", mask);
                ws::AppendFrame(frames, ws::OP_CONTINUATION, std::string_view(m).substr(10), mask);
                ASSERT_TRUE(p.maker->SendRaw(frames));
            } else {
                ASSERT_TRUE(p.maker->Send(ws::OP_BINARY, m));
            }
            ASSERT_TRUE(p.joiner->Send(ws::OP_BINARY, m + "back"));
        }
    for (int nRound = 0; nRound < 3; ++nRound)
        for (size_t i = 0; i < sizeof kSizes / sizeof kSizes[0]; ++i) {
            const std::string m = Payload(kSizes[i], nRound * 100 + static_cast<int>(i));
            ws::Message got = p.joiner->Next();
            ASSERT_EQ(got.op, ws::OP_BINARY) << got.payload;
            EXPECT_TRUE(got.payload == m) << "round " << nRound << " message " << i;
            got = p.maker->Next();
            ASSERT_EQ(got.op, ws::OP_BINARY) << got.payload;
            EXPECT_TRUE(got.payload == m + "back") << "round " << nRound << " message " << i;
        }

    // The counts, while it plays.
    const HttpAnswer status = Get(server.Port(), "/status");
    EXPECT_EQ(status.nStatus, 200);
    EXPECT_NE(status.head.find("Content-Type: application/json"), std::string::npos);
    for (const char* field : {"\"rooms\": 1,", "\"rooms_playing\": 1,", "\"clients\": 3,",
                              "\"bytes_passed\": ", "\"uptime_seconds\": "})
        EXPECT_NE(status.body.find(field), std::string::npos) << field << " in " << status.body;

    // The maker says goodbye: its close is answered, the joiner hears "gone", the room ends.
    ASSERT_TRUE(p.maker->Send(ws::OP_CLOSE, ws::ClosePayload(ws::kCloseNormal, "")));
    EXPECT_EQ(p.maker->Next().op, ws::OP_CLOSE);
    EXPECT_EQ(p.joiner->NextText(), "gone");
    EXPECT_EQ(p.joiner->Next().op, ws::OP_CLOSE);
    EXPECT_NE(server.WaitLog("ended"), "");
    EXPECT_NE(Get(server.Port(), "/status").body.find("\"rooms\": 0,"), std::string::npos);
}

// A bad request of each kind: one line back, one line in the log, the duel beside it untouched.
TEST(ServerRelay, EachBadRequestGetsOneLineAndTheDuelBesideItGoesOn) {
    ServerProcess server({"--max-message", "64K"});
    Pair p = MakePair(server);
    ASSERT_EQ(p.maker->NextText(), "paired");
    ASSERT_EQ(p.joiner->NextText(), "paired");

    struct HttpCase {
        const char* what;
        std::string bytes;
        int nStatus;
    };
    const std::vector<HttpCase> kHttp = {
        {"junk bytes", std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\r\n\r\n", 15),
         400},
        {"a head that is no HTTP", "HELLO THERE\r\n\r\n", 400},
        {"a target too long", "GET /" + std::string(3000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"a head too large", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'x') + "\r\n\r\n", 431},
        {"no WebSocket", "GET /duel HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"another method", "POST /status HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
    };
    for (const HttpCase& c : kHttp) {
        Client client(server.Port());
        client.SendRaw(c.bytes);
        const HttpAnswer answer = ReadHttp(client);
        EXPECT_EQ(answer.nStatus, c.nStatus) << c.what;
        EXPECT_EQ(std::count(answer.body.begin(), answer.body.end(), '\n'), 1) << c.what;
        EXPECT_NE(server.WaitLog("refused 127.0.0.1"), "") << c.what;
    }
    {
        // A wrong subprotocol: refused before any upgrade.
        Client client(server.Port());
        EXPECT_FALSE(client.Upgrade("chat.2"));
        EXPECT_NE(server.WaitLog("offers no subprotocol corvale-duel.1"), "");
    }

    struct WsCase {
        const char* what;
        std::vector<std::pair<ws::Opcode, std::string>> send;
        uint16_t nClose;
        const char* line;
    };
    const std::vector<WsCase> kWs = {
        {"a wrong code",
         {{ws::OP_TEXT, "join 0000-0000"}},
         ws::kClosePolicy,
         "no room has that code"},
        {"a third side",
         {{ws::OP_TEXT, "join " + p.code}},
         ws::kClosePolicy,
         "that room is already full"},
        {"no code", {{ws::OP_TEXT, "join what"}}, ws::kClosePolicy, "not an invite code"},
        {"an unknown word", {{ws::OP_TEXT, "hello"}}, ws::kClosePolicy, "knows no message"},
        {"a duel message first",
         {{ws::OP_BINARY, "HELLO"}},
         ws::kClosePolicy,
         "say make or join first"},
        {"a message too big",
         {{ws::OP_BINARY, std::string(64 * 1024 + 1, 'x')}},
         ws::kCloseTooBig,
         "over 65536 bytes"},
        {"a message before pairing",
         {{ws::OP_TEXT, "make"}, {ws::OP_BINARY, "early"}},
         ws::kClosePolicy,
         "not paired yet"},
    };
    for (const WsCase& c : kWs) {
        Client client(server.Port());
        ASSERT_TRUE(client.Upgrade()) << c.what;
        for (const auto& [op, payload] : c.send)
            client.Send(op, payload);
        if (c.send.size() > 1) {
            EXPECT_EQ(client.NextText().substr(0, 5), "code ") << c.what;
        }
        const std::string line = client.ExpectRefusal(c.nClose);
        EXPECT_NE(line.find(c.line), std::string::npos) << c.what << ": " << line;
        EXPECT_NE(server.WaitLog("refused 127.0.0.1"), "") << c.what;
        ExpectStillPasses(p);
    }
    // One log line for each refusal, no more.
    EXPECT_EQ(server.CountLines("refused "), static_cast<int>(kHttp.size() + 1 + kWs.size()));
    // Once the duel ends its code is forgotten: used again, it names no room.
    p.joiner.reset();
    EXPECT_EQ(p.maker->NextText(), "gone");
    EXPECT_NE(server.WaitLog("ended"), "");
    Client late(server.Port());
    ASSERT_TRUE(late.Upgrade());
    late.SendText("join " + p.code);
    EXPECT_EQ(late.ExpectRefusal(ws::kClosePolicy), "no room has that code");
}

TEST(ServerRelay, ATextMessageAfterPairingEndsThatDuelOnly) {
    ServerProcess server({});
    Pair a = MakePair(server), b = MakePair(server);
    for (Pair* p : {&a, &b}) {
        ASSERT_EQ(p->maker->NextText(), "paired");
        ASSERT_EQ(p->joiner->NextText(), "paired");
    }
    a.joiner->SendText("make");
    EXPECT_NE(a.joiner->ExpectRefusal(ws::kClosePolicy).find("after paired"), std::string::npos);
    EXPECT_EQ(a.maker->NextText(), "gone");
    EXPECT_EQ(a.maker->Next().op, ws::OP_CLOSE);
    ExpectStillPasses(b);
}

TEST(ServerRelay, ACodeNobodyJoinedExpires) {
    ServerProcess server({"--code-lifetime", "0.3"});
    Client maker(server.Port());
    ASSERT_TRUE(maker.Upgrade());
    maker.SendText("make");
    const std::string said = maker.NextText();
    ASSERT_EQ(said.substr(0, 5), "code ");
    EXPECT_NE(maker.ExpectRefusal(ws::kCloseNormal).find("expired"), std::string::npos);
    EXPECT_NE(server.WaitLog("nobody joined within 0.3 seconds"), "");
    EXPECT_NE(server.WaitLog("ended: its code expired"), "");
    Client late(server.Port());
    ASSERT_TRUE(late.Upgrade());
    late.SendText("join " + said.substr(5));
    EXPECT_EQ(late.ExpectRefusal(ws::kClosePolicy), "no room has that code");
}

TEST(ServerRelay, AFloodOverTheByteRateIsDroppedAndItsSideTold) {
    ServerProcess server({"--max-rate", "20K", "--max-burst", "40K"});
    Pair flood = MakePair(server), calm = MakePair(server);
    for (Pair* p : {&flood, &calm}) {
        ASSERT_EQ(p->maker->NextText(), "paired");
        ASSERT_EQ(p->joiner->NextText(), "paired");
    }
    // 60 KiB at once: over the burst.
    for (int i = 0; i < 6; ++i)
        flood.maker->Send(ws::OP_BINARY, std::string(10 * 1024, 'f'));
    // What fitted the burst was passed; then the flooder is refused.
    size_t nPassed = 0;
    for (;;) {
        const ws::Message m = flood.joiner->Next();
        if (m.op != ws::OP_BINARY) {
            EXPECT_EQ(m.op, ws::OP_TEXT);
            EXPECT_EQ(m.payload, "gone");
            break;
        }
        nPassed += m.payload.size();
    }
    EXPECT_LE(nPassed, 40u * 1024);
    EXPECT_NE(flood.maker->ExpectRefusal(ws::kClosePolicy).find("more than 20480 bytes a second"),
              std::string::npos);
    EXPECT_NE(server.WaitLog("bytes a second"), "");
    ExpectStillPasses(calm);
}

TEST(ServerRelay, LimitsPerAddressAndInAllAreSaidToTheClient) {
    {
        ServerProcess server({"--max-per-address", "3", "--max-rooms-per-address", "2"});
        std::vector<std::unique_ptr<Client>> makers;
        for (int i = 0; i < 2; ++i) {
            makers.push_back(std::make_unique<Client>(server.Port()));
            ASSERT_TRUE(makers.back()->Upgrade());
            makers.back()->SendText("make");
            ASSERT_EQ(makers.back()->NextText().substr(0, 5), "code ");
        }
        Client third(server.Port());
        ASSERT_TRUE(third.Upgrade());
        third.SendText("make");
        EXPECT_EQ(third.ExpectRefusal(ws::kCloseTryLater), "too many rooms from your address");
        EXPECT_NE(server.WaitLog("too many rooms"), "");
        // The third connection closed; three are open again, and a fourth is one too many.
        Client another(server.Port());
        ASSERT_TRUE(another.Upgrade());
        Client fourth(server.Port());
        ASSERT_TRUE(fourth.Upgrade());
        EXPECT_EQ(fourth.ExpectRefusal(ws::kCloseTryLater),
                  "too many connections from your address");
        // Plain HTTP is told in a body.
        const HttpAnswer answer = Get(server.Port(), "/status");
        EXPECT_EQ(answer.nStatus, 429);
        EXPECT_EQ(answer.body, "too many connections from your address\n");
        // The rooms already made are untouched.
        another.SendText("join " + std::string("0000-0000"));
        EXPECT_EQ(another.ExpectRefusal(ws::kClosePolicy), "no room has that code");
    }
    {
        ServerProcess server({"--max-clients", "2"});
        Pair p = MakePair(server);
        ASSERT_EQ(p.maker->NextText(), "paired");
        Client third(server.Port());
        ASSERT_TRUE(third.Upgrade());
        EXPECT_EQ(third.ExpectRefusal(ws::kCloseTryLater), "the server is full: try again later");
        EXPECT_NE(server.WaitLog("the server is full"), "");
        ASSERT_EQ(p.joiner->NextText(), "paired");
        ExpectStillPasses(p);
    }
}

// Behind a reverse proxy every client comes from its address: the limits count the address it
// gives for each.
TEST(ServerRelay, ThroughATrustedProxyClientsCountByTheirOwnAddress) {
    ServerProcess server({"--proxy", "127.0.0.1", "--max-per-address", "1"});
    Client first(server.Port()), second(server.Port()), again(server.Port());
    ASSERT_TRUE(first.Upgrade(relay::kSubprotocol, "X-Real-IP: 192.0.2.1\r\n"));
    ASSERT_TRUE(second.Upgrade(relay::kSubprotocol, "X-Real-IP: 2001:db8::7\r\n"));
    first.SendText("make");
    EXPECT_EQ(first.NextText().substr(0, 5), "code ");
    EXPECT_NE(server.WaitLog("made by 192.0.2.1"), "");
    second.SendText("make");
    EXPECT_EQ(second.NextText().substr(0, 5), "code ");
    EXPECT_NE(server.WaitLog("made by 2001:db8::7"), "");
    ASSERT_TRUE(again.Upgrade(relay::kSubprotocol, "X-Real-IP: 192.0.2.1\r\n"));
    EXPECT_EQ(again.ExpectRefusal(ws::kCloseTryLater), "too many connections from your address");
    EXPECT_NE(server.WaitLog("refused 192.0.2.1: too many connections"), "");
}

// A side that never reads fills its queue: it is dropped there, its writer told, and the
// server's memory never holds more than the limit for it.
TEST(ServerRelay, AClientThatNeverReadsIsDroppedAtItsQueueLimit) {
    ServerProcess server({"--max-queue", "128K", "--max-rate", "64M", "--max-burst", "64M"});
    Pair p = MakePair(server);
    Pair calm = MakePair(server);
    ASSERT_EQ(calm.maker->NextText(), "paired");
    ASSERT_EQ(calm.joiner->NextText(), "paired");
    ASSERT_EQ(p.maker->NextText(), "paired");
    // The joiner reads nothing from here (its "paired" stays unread too), with a small window.
    const int nSmall = 4096;
    setsockopt(p.joiner->Fd(), SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof nSmall);
    const std::string message(32 * 1024, 'q');
    std::string line;
    const int64_t nEnd = NowMs() + 10000;
    int nSent = 0;
    while (NowMs() < nEnd && line.empty()) {
        p.maker->Send(ws::OP_BINARY, message);
        ++nSent;
        line = server.WaitLog("not reading fast enough", 5);
    }
    ASSERT_NE(line, "") << "sent " << nSent << " messages of 32 KiB";
    EXPECT_EQ(p.maker->NextText(), "gone");
    EXPECT_EQ(p.maker->Next().op, ws::OP_CLOSE);
    ExpectStillPasses(calm);
}

TEST(ServerRelay, SilentClientsAreDroppedAndLiveOnesKept) {
    ServerProcess server({"--idle-time", "0.6", "--hello-time", "0.5"});
    {
        // A connection that says nothing at all.
        Client mute(server.Port());
        const HttpAnswer answer = ReadHttp(mute);
        EXPECT_EQ(answer.nStatus, 408);
        EXPECT_EQ(answer.body, "no request within 0.5 seconds\n");
        // A WebSocket that says no room.
        Client shy(server.Port());
        ASSERT_TRUE(shy.Upgrade());
        EXPECT_EQ(shy.ExpectRefusal(ws::kClosePolicy), "no room said within 0.5 seconds");
    }
    // A pair that answers the server's pings stays past the idle time; one that stops is dropped.
    Pair p = MakePair(server);
    ASSERT_EQ(p.maker->NextText(), "paired");
    ASSERT_EQ(p.joiner->NextText(), "paired");
    p.maker->AnswerPings(false);
    // The joiner keeps answering by reading: after the idle time the maker is dropped.
    EXPECT_EQ(p.joiner->NextText(2000), "gone");
    EXPECT_NE(server.WaitLog("nothing heard from you for 0.6 seconds"), "");
    EXPECT_EQ(p.maker->Next().op, ws::OP_PING);
    const ws::Message refusal = p.maker->Next();
    EXPECT_EQ(refusal.payload, "error nothing heard from you for 0.6 seconds");
}

TEST(ServerRelay, SigtermTellsTheDuelsAndEndsCleanly) {
    ServerProcess server({});
    Pair p = MakePair(server);
    ASSERT_EQ(p.maker->NextText(), "paired");
    ASSERT_EQ(p.joiner->NextText(), "paired");
    Client waiting(server.Port());
    ASSERT_TRUE(waiting.Upgrade());
    waiting.SendText("make");
    ASSERT_EQ(waiting.NextText().substr(0, 5), "code ");
    kill(server.Pid(), SIGTERM);
    for (Client* c : {p.maker.get(), p.joiner.get(), &waiting})
        EXPECT_EQ(c->ExpectRefusal(ws::kCloseGoingAway), "the server is shutting down");
    EXPECT_EQ(server.WaitExit(), 0);
    EXPECT_NE(server.WaitLog("ended"), "");
}

TEST(ServerRelay, ListensOnIpv6Too) {
    ServerProcess probe({}, "::1");
    if (probe.Port() == 0)
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    Client client(probe.Port(), 0, "::1");
    ASSERT_TRUE(client.Upgrade());
    client.SendText("make");
    EXPECT_EQ(client.NextText().substr(0, 5), "code ");
    EXPECT_NE(probe.WaitLog("made by ::1"), "");
}

TEST(ServerWeb, ServesThePageFolderAndNothingOutsideIt) {
    char tmpl[] = "/tmp/corvale-web-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string web = dir + "/web";
    mkdir(web.c_str(), 0755);
    mkdir((web + "/sub").c_str(), 0755);
    mkdir((web + "/.git").c_str(), 0755);
    auto put = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    put(web + "/index.html", "<p>page</p>");
    put(web + "/corvale.wasm", std::string("\0asm", 4));
    put(web + "/app.webmanifest", "{}");
    put(web + "/sw.js", "self;");
    put(web + "/corvale.0123456789abcdef.js", "loader;");
    put(web + "/sub/index.html", "sub");
    put(web + "/.git/config", "secret");
    put(web + "/.env", "secret");
    put(dir + "/outside.txt", "secret");
    ASSERT_EQ(symlink((dir + "/outside.txt").c_str(), (web + "/link-out.txt").c_str()), 0);
    ASSERT_EQ(symlink("index.html", (web + "/link-in.html").c_str()), 0);

    ServerProcess server({"--web", web});
    struct Case {
        std::string target;
        int nStatus;
        const char* type;  // nullptr: not looked at
        const char* body;
    };
    const std::vector<Case> kCases = {
        {"/", 200, "text/html; charset=utf-8", "<p>page</p>"},
        {"/index.html?join=7K3M-9QXZ", 200, "text/html; charset=utf-8", "<p>page</p>"},
        {"/corvale.wasm", 200, "application/wasm", nullptr},
        {"/app.webmanifest", 200, "application/manifest+json", "{}"},
        {"/sw.js", 200, "text/javascript; charset=utf-8", "self;"},
        {"/sub", 200, nullptr, "sub"},
        {"/sub/", 200, nullptr, "sub"},
        {"/link-in.html", 200, nullptr, "<p>page</p>"},
        {"/missing.html", 404, nullptr, nullptr},
        {"/../outside.txt", 404, nullptr, nullptr},
        {"/%2e%2e/outside.txt", 404, nullptr, nullptr},
        {"/sub/%2E%2E/%2e%2e/outside.txt", 404, nullptr, nullptr},
        {"/link-out.txt", 404, nullptr, nullptr},
        {"/.git/config", 404, nullptr, nullptr},
        {"/.env", 404, nullptr, nullptr},
        {"/%2egit/config", 404, nullptr, nullptr},
        {"/index.html%00.txt", 400, nullptr, nullptr},
        {"/%zz", 400, nullptr, nullptr},
    };
    for (const Case& c : kCases) {
        const HttpAnswer answer = Get(server.Port(), c.target);
        EXPECT_EQ(answer.nStatus, c.nStatus) << c.target;
        if (c.type) {
            EXPECT_NE(answer.head.find(std::string("Content-Type: ") + c.type + "\r\n"),
                      std::string::npos)
                << c.target << ": " << answer.head;
        }
        if (c.body) {
            EXPECT_EQ(answer.body, c.body) << c.target;
        }
        EXPECT_EQ(answer.body.find("secret"), std::string::npos) << c.target;
    }
    // A file named by its digest may be kept for good; the page and its worker are asked for
    // again each time, so a new build is found.
    const struct {
        const char* target;
        const char* cache;
    } kCaches[] = {
        {"/corvale.0123456789abcdef.js", "public, max-age=31536000, immutable"},
        {"/corvale.0123456789abcdef.js?v=1", "public, max-age=31536000, immutable"},
        {"/", "no-cache"},
        {"/index.html", "no-cache"},
        {"/sw.js", "no-cache"},
        {"/corvale.wasm", "no-cache"},
    };
    for (const auto& c : kCaches) {
        const HttpAnswer answer = Get(server.Port(), c.target);
        EXPECT_NE(answer.head.find(std::string("Cache-Control: ") + c.cache + "\r\n"),
                  std::string::npos)
            << c.target << ": " << answer.head;
    }
    const HttpAnswer head = Get(server.Port(), "/index.html", "HEAD");
    EXPECT_EQ(head.nStatus, 200);
    EXPECT_NE(head.head.find("Content-Length: 11\r\n"), std::string::npos);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(Get(server.Port(), "/index.html", "DELETE").nStatus, 405);
    // A file larger than the queue goes out whole, in pieces.
    const std::string big = Payload(3 << 20, 5);
    put(web + "/corvale.data", big);
    const HttpAnswer data = Get(server.Port(), "/corvale.data");
    EXPECT_EQ(data.nStatus, 200);
    EXPECT_TRUE(data.body == big) << data.body.size();
    std::system(("rm -rf " + dir).c_str());
}

TEST(ServerCommandLine, HelpVersionAndBadValues) {
    auto run = [](const std::string& args, std::string& out) {
        const std::string command = std::string(CORVALE_SERVER) + " " + args + " 2>&1";
        FILE* p = popen(command.c_str(), "r");
        out.clear();
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    EXPECT_EQ(run("--version", out), 0);
    EXPECT_EQ(out, "corvale-server " + std::string(CORVALE_VERSION) + "\n");
    EXPECT_EQ(run("--help", out), 0);
    for (const char* option : {"--listen", "--port", "--web", "--max-clients", "--max-per-address",
                               "--max-rooms-per-address", "--max-message", "--max-rate",
                               "--max-queue", "--hello-time", "--idle-time", "--code-lifetime"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
    for (const char* bad :
         {"--port 70000", "--port x", "--max-clients 0", "--max-message 1", "--idle-time -1",
          "--idle-time soon", "--nonsense", "stray", "--port"}) {
        EXPECT_EQ(run(bad, out), 2) << bad;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << bad << ": " << out;
    }
    EXPECT_EQ(run("--port 0 --web /nonexistent/folder", out), 1);
    EXPECT_NE(out.find("cannot serve /nonexistent/folder"), std::string::npos) << out;
}

}  // namespace
