#include "host/net/duel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include "host/net/socket.h"
#include "host/net/transport.h"
#include "host/replay/host_replay.h"
#include "host/text/printable.h"

namespace net {

namespace {

// The acting side sends what it has every 10 ms, and looks for the other side's messages every
// 5 ms; each side says it is there at least every quarter of a second.
constexpr int64_t kFlushMs = 10;
constexpr int64_t kPollMs = 5;
constexpr int64_t kHeartbeatMs = 250;
// The watching side acknowledges what it played every 512 items or 50 ms.
constexpr long long kAckItems = 512;
constexpr int64_t kAckMs = 50;
// The acting side marks the game's state at every frame the game marks: a parting is found at
// the frame where it happens. The watching side compares each, and sends its own with its
// acknowledgements.
// How far the acting side may run ahead of what the other has played, in items, and how many
// items the watching side keeps waiting (a side that sends more is not playing fair).
constexpr long long kWindowItems = 16384;
constexpr size_t kMaxQueuedItems = 2 * kWindowItems;
constexpr size_t kMaxPendingMarks = 1024;
constexpr size_t kFlushBytes = 32 * 1024;
// The greeting waits while the other side is heard (DuelSetup::nGreetingMs of silence ends it),
// and this long in all; then the goodbye.
constexpr int64_t kHandshakeLongestMs = 40000;
// ENet's own time-out comes this long after the duel's give-up: the duel says it first.
constexpr int kTransportTimeoutAfterMs = 5000;
constexpr int kCloseMs = 1000;
constexpr int64_t kByeWaitMs = 2000;
constexpr int kWaitStepMs = 10;
// Events taken in one look, so a flood of messages cannot hold the game.
constexpr int kMaxEventsPerPoll = 256;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct PendingMark {
    uint64_t nItemsAfter;
    uint32_t nFrame;
    uint64_t nDigest;
};

void (*g_pfnWait)(int, bool) = nullptr;
void (*g_pfnEnd)(int, const char*) = nullptr;
void (*g_pfnLead)(bool) = nullptr;

// How a duel ends when its connection ended on its own account (a server's doing).
int EndingOf(LinkEnd nEnd) {
    const int anEnding[] = {END_NONE,        END_NO_SERVER,     END_ROOM_REFUSED,
                            END_SERVER_GONE, END_NO_CONNECTION, END_STOPPED_HERE};
    return anEnding[nEnd];
}

// The seam leads or follows, and the program hears of it.
void Lead(bool bLeading) {
    replay::StreamLeads(bLeading);
    if (g_pfnLead != nullptr)
        g_pfnLead(bLeading);
}

class Duel : public replay::AnswerStream {
public:
    explicit Duel(const DuelSetup& setup) : m_setup(setup) {}

    bool Start(std::string* pLine, int* pnEnding);

    // ---- The seam's stream ----
    void Give(const replay::Answer& answer) override;
    bool Take(replay::Answer* pAnswer) override;
    bool Peek(replay::Answer* pAnswer) override;
    void Diverged(const std::string& why) override;
    void Stopped(const std::string& why) override;
    DWORD Clock(DWORD nLive) override;
    int64_t Calendar(int64_t nLive) override;
    void Presented() override;

    // ---- The game's calls ----
    void HandOver(int nSide, uint32_t nFrame, uint64_t nDigest);
    void MarkState(uint32_t nFrame, uint64_t nDigest);
    int Finish(bool bGameOver, std::string* pLine);

    bool Active() const { return m_bStarted && !m_bEnded; }
    void Cut(int nMs) { m_enet.Cut(nMs); }
    int Local() const { return m_nLocal; }
    int Acting() const { return m_nActing; }
    int64_t Seed() const { return m_agreed.nSeed; }
    int LinkEnding(std::string* pLine) const { return EndingOf(m_transport.ClosedEnding(pLine)); }
    DuelCounts Counts() const {
        DuelCounts c = m_counts;
        c.nFlipped = m_transport.Flipped();
        c.nStrangers = m_transport.StrangersDropped();
        c.nDropped = m_transport.Dropped();
        return c;
    }

private:
    bool Leading() const { return m_nActing == m_nLocal; }
    // The next message of the greeting. False with the line and the ending: END_BROKEN for one
    // that cannot be read, END_NO_CONNECTION when none comes.
    bool WaitForMessage(int64_t nDeadlineMs, Message* pMessage, std::string* pError, int* pnEnding);
    void Poll(int nTimeoutMs);
    void Handle(const std::vector<uint8_t>& bytes);
    void SendNow(const std::vector<uint8_t>& message);
    void MaybeFlush(bool bForce);
    void StallWhileAhead();
    bool WaitForItem();
    void SendAck(bool bMark, uint32_t nFrame, uint64_t nDigest);
    void MaybeAck();
    void CompareMark(const Ack& ack);
    void End(int nEnding, const std::string& line, uint8_t nBye);
    void OutOfStep(uint32_t nFrame, const std::string& why);
    // The silence so far, given to the program's wait hook.
    void WaitTick(bool* pbNoticed);
    // How long nothing at all has come from the other side: no message, no datagram.
    int64_t SilentMs() const;

    DuelSetup m_setup;
    // Straight to the other machine, or through a server.
    Transport m_enet;
    RelayTransport m_relay;
    Link& m_transport = m_setup.relay.server.empty() ? static_cast<Link&>(m_enet) : m_relay;
    Unpacker m_unpacker;
    Packer m_packer;
    Hello m_agreed;
    bool m_bStarted = false;
    bool m_bEnded = false;
    bool m_bFinishing = false;
    int m_nLocal = 0;
    int m_nActing = 0;

    std::deque<Item> m_queue;
    std::deque<PendingMark> m_pending;
    uint64_t m_nItemsOut = 0;  // items this side put in its stream
    uint64_t m_nAckedOut = 0;  // of those, played by the other side
    uint64_t m_nItemsIn = 0;   // items of the other side's stream played here
    uint64_t m_nAckedIn = 0;   // the count last acknowledged
    bool m_bOtherGone = false;
    bool m_bOtherSaidBye = false;
    uint8_t m_nOtherBye = BYE_QUIT;

    int64_t m_nLastHeardMs = 0;
    int64_t m_nLastMessageMs = 0;
    int64_t m_nLastSentMs = 0;
    int64_t m_nLastFlushMs = 0;
    int64_t m_nLastPollMs = 0;
    int64_t m_nLastAckMs = 0;
    uint32_t m_nFrame = 0;

    // The game's clock: the acting machine's own clock less an offset, so it goes on from where
    // the other machine's left it at a hand-over and does not count a stall.
    bool m_bClockSet = false;
    DWORD m_nOffset = 0;
    DWORD m_nGameClock = 0;

    DuelCounts m_counts;
};

std::unique_ptr<Duel>& TheDuel() {
    static auto* p = new std::unique_ptr<Duel>;  // kept: the seam may ask during exit
    return *p;
}

// ---- Start -----------------------------------------------------------------------------------

bool Duel::WaitForMessage(int64_t nDeadlineMs, Message* pMessage, std::string* pError,
                          int* pnEnding) {
    *pnEnding = END_BROKEN;
    std::vector<uint8_t> bytes;
    // Lost datagrams are sent again while the other side is heard at all; silence as long as
    // nGreetingMs ends the wait, and so does the deadline.
    const int64_t nStart = NowMs();
    while (NowMs() < nDeadlineMs &&
           NowMs() - std::max(nStart, m_transport.LastArrivalMs()) < m_setup.nGreetingMs) {
        switch (m_transport.Service(20, &bytes)) {
            case Transport::EV_MESSAGE:
                if (!m_unpacker.Decode(bytes.data(), bytes.size(), pMessage, pError)) {
                    *pError = "the other side sent " + *pError;
                    return false;
                }
                return true;
            case Transport::EV_CLOSED:
                *pError = "the other side went away before the game began";
                *pnEnding = END_NO_CONNECTION;
                return false;
            default:
                break;
        }
    }
    *pError = "the other side did not answer in time";
    *pnEnding = END_NO_CONNECTION;
    return false;
}

bool Duel::Start(std::string* pLine, int* pnEnding) {
    const auto say = [this](const std::string& line) {
        if (m_setup.say)
            m_setup.say(line);
    };
    std::string error;
    m_enet.SetDropPercent(m_setup.nDropPercent);
    m_enet.SetFlipPercent(m_setup.nFlipPercent);
    m_enet.SetTimeout(m_setup.nGiveUpMs + kTransportTimeoutAfterMs);
    SetSendDelay(m_setup.nDelayMs);
    const char* const szNoChecksum =
        "a side that does not check its datagrams (an older Corvale) tried to join: refused";
    std::vector<uint8_t> bytes;
    *pnEnding = END_NO_CONNECTION;
    if (!m_setup.relay.server.empty()) {
        *pnEnding = EndingOf(OpenRelay(&m_relay, m_setup.relay, m_setup.say, pLine));
        if (*pnEnding != END_NONE)
            return false;
    } else if (m_setup.bHost) {
        if (!m_enet.Listen(m_setup.nPort, &error)) {
            *pLine = error;
            return false;
        }
        std::string addresses;
        for (const std::string& a : LocalAddresses())
            addresses += (addresses.empty() ? "" : ", ") + a;
        say("hosting on port " + std::to_string(m_enet.Port()) +
            (addresses.empty() ? "" : " of " + addresses) +
            ": waiting for the other person to join");
        const int64_t nStart = NowMs();
        while (!m_transport.Connected()) {
            if (m_enet.HeardSideWithoutChecksum()) {
                *pLine = szNoChecksum;
                *pnEnding = END_REFUSED;
                return false;
            }
            if (m_setup.nListenMs > 0 && NowMs() - nStart >= m_setup.nListenMs) {
                *pLine = "nobody came within " + std::to_string(m_setup.nListenMs / 1000) + " s";
                return false;
            }
            m_transport.Service(50, &bytes);
        }
    } else {
        std::string host;
        uint16_t nPort = 0;
        if (!SplitAddress(m_setup.address, &host, &nPort, &error)) {
            *pLine = error;
            return false;
        }
        if (m_setup.nPort != 0)
            nPort = m_setup.nPort;
        if (!m_enet.Connect(host, nPort, &error)) {
            *pLine = error;
            return false;
        }
        say("connecting to " + m_transport.PeerAddress());
        const int64_t nStart = NowMs();
        while (!m_transport.Connected()) {
            if (NowMs() - nStart >= m_setup.nConnectMs ||
                m_transport.Service(50, &bytes) == Transport::EV_CLOSED) {
                *pLine = "cannot reach " + m_transport.PeerAddress() +
                         ": nobody answers there (is the other side hosting, its port open?)";
                return false;
            }
        }
    }
    say("the other person is here: " + m_transport.PeerAddress());

    // Everything that decides the game, both ways, before the first frame.
    Hello here = m_setup.hello;
    here.nRole = m_setup.bHost ? ROLE_HOST : ROLE_JOIN;
    if (!m_setup.bHost) {
        here.nSeed = 0;
        here.nClockStart = 0;
    }
    SendNow(EncodeHello(here));
    Message m;
    // The greeting: what cannot be read is broken; a greeting that never comes is no connection.
    const auto greetingFailed = [&](const std::string& line, int nEnding) {
        *pLine = line;
        *pnEnding = nEnding;
        m_transport.Close(0);
        return false;
    };
    int nEnding = END_BROKEN;
    if (!WaitForMessage(NowMs() + kHandshakeLongestMs, &m, &error, &nEnding))
        return greetingFailed(error, nEnding);
    if (m.nType != MSG_HELLO)
        return greetingFailed("the other side did not greet", END_BROKEN);
    const std::string differences = CompareHellos(here, m.hello);
    if (!differences.empty()) {
        SendNow(EncodeRefuse(differences));
        m_transport.Close(kCloseMs);
        *pLine = differences;
        *pnEnding = END_REFUSED;
        return false;
    }
    m_agreed = m_setup.bHost ? here : m.hello;
    m_nGameClock = m_agreed.nClockStart;
    SendNow(EncodeAccept());
    Message answer;
    if (!WaitForMessage(NowMs() + kHandshakeLongestMs, &answer, &error, &nEnding))
        return greetingFailed(error, nEnding);
    if (answer.nType == MSG_REFUSE) {
        *pLine = "the other side refuses: " + text::Printable(answer.reason);
        *pnEnding = END_REFUSED;
        m_transport.Close(kCloseMs);
        return false;
    }
    if (answer.nType != MSG_ACCEPT)
        return greetingFailed("the other side sent something else than its agreement", END_BROKEN);
    m_nLocal = m_setup.bHost ? ROLE_HOST : ROLE_JOIN;
    m_nActing = ROLE_HOST;
    m_bStarted = true;
    const int64_t nNow = NowMs();
    m_nLastHeardMs = m_nLastMessageMs = m_nLastSentMs = m_nLastFlushMs = m_nLastPollMs =
        m_nLastAckMs = nNow;
    m_packer.Begin(0);
    replay::AttachStream(this, Leading());
    if (g_pfnLead != nullptr)
        g_pfnLead(Leading());
    *pnEnding = END_NONE;
    return true;
}

// ---- Sending and receiving -----------------------------------------------------------------

void Duel::SendNow(const std::vector<uint8_t>& message) {
    m_transport.Send(message);
    m_transport.Flush();
    m_nLastSentMs = NowMs();
}

void Duel::Poll(int nTimeoutMs) {
    std::vector<uint8_t> bytes;
    m_nLastPollMs = NowMs();
    for (int i = 0; i < kMaxEventsPerPoll && !m_bEnded; ++i) {
        const Transport::Event ev = m_transport.Service(i == 0 ? nTimeoutMs : 0, &bytes);
        if (ev == Transport::EV_NONE)
            break;
        if (ev == Transport::EV_MESSAGE) {
            Handle(bytes);
        } else if (ev == Transport::EV_CLOSED) {
            m_bOtherGone = true;
            break;
        }
    }
    if (m_bEnded)
        return;
    if (m_bOtherGone && Leading() && !m_bFinishing) {
        End(m_bOtherSaidBye ? END_LEFT : END_LOST,
            m_bOtherSaidBye ? "the other person left"
                            : "the connection to the other person was lost",
            BYE_QUIT);
        return;
    }
    if (NowMs() - m_nLastSentMs >= kHeartbeatMs)
        SendAck(false, 0, 0);
}

void Duel::Handle(const std::vector<uint8_t>& bytes) {
    Message m;
    std::string error;
    if (!m_unpacker.Decode(bytes.data(), bytes.size(), &m, &error)) {
        End(END_BROKEN, "the other side sent " + error + ": the duel ends", BYE_BROKEN);
        return;
    }
    const int64_t nNow = NowMs();
    if (nNow - m_nLastMessageMs > m_counts.nLongestSilenceMs)
        m_counts.nLongestSilenceMs = nNow - m_nLastMessageMs;
    m_nLastHeardMs = m_nLastMessageMs = nNow;
    switch (m.nType) {
        case MSG_ITEMS:
            // Only one side leads at a time: a stream from the other while this one leads
            // means the two games no longer agree on whose turn it is.
            if (Leading()) {
                OutOfStep(m_nFrame, "the other side acts while this one does");
                return;
            }
            if (m_queue.size() + m.items.size() > kMaxQueuedItems) {
                End(END_BROKEN, "the other side ran further ahead than it may: the duel ends",
                    BYE_BROKEN);
                return;
            }
            for (Item& item : m.items)
                m_queue.push_back(std::move(item));
            return;
        case MSG_ACK:
            if (m.ack.nItems > m_nItemsOut) {
                End(END_BROKEN, "the other side acknowledged more than was sent: the duel ends",
                    BYE_BROKEN);
                return;
            }
            if (m.ack.nItems > m_nAckedOut)
                m_nAckedOut = m.ack.nItems;
            CompareMark(m.ack);
            return;
        case MSG_OUT_OF_STEP:
            End(END_OUT_OF_STEP, "out of step at frame " + std::to_string(m.nFrame), 0xFF);
            return;
        case MSG_BYE:
            m_bOtherGone = true;
            m_bOtherSaidBye = true;
            m_nOtherBye = m.nBye;
            return;
        default:
            End(END_BROKEN, "the other side greeted again in the middle of the game: the duel ends",
                BYE_BROKEN);
            return;
    }
}

void Duel::CompareMark(const Ack& ack) {
    while (!m_pending.empty() && m_pending.front().nItemsAfter < ack.nItems)
        m_pending.pop_front();
    if (!ack.bMark)
        return;
    if (!m_pending.empty() && m_pending.front().nItemsAfter == ack.nItems) {
        const PendingMark mark = m_pending.front();
        m_pending.pop_front();
        if (mark.nFrame != ack.nFrame || mark.nDigest != ack.nDigest)
            OutOfStep(mark.nFrame, "the other side's state differs from this one's");
    }
}

void Duel::MaybeFlush(bool bForce) {
    const int64_t nNow = NowMs();
    if (m_packer.Count() > 0 &&
        (bForce || m_packer.Count() >= kMaxItemsPerMessage || m_packer.Bytes() >= kFlushBytes ||
         nNow - m_nLastFlushMs >= kFlushMs)) {
        SendNow(m_packer.Finish());
        m_nLastFlushMs = nNow;
    }
    if (bForce || nNow - m_nLastPollMs >= kPollMs)
        Poll(0);
}

int64_t Duel::SilentMs() const {
    return NowMs() - std::max(m_nLastHeardMs, m_transport.LastArrivalMs());
}

void Duel::WaitTick(bool* pbNoticed) {
    // The person is told once the game has had nothing to go on for a while; the other side is
    // given up only when nothing at all comes from it: while its datagrams arrive, a lossy link
    // is slow, and the other side is still there.
    const int64_t nSilent = NowMs() - m_nLastHeardMs;
    const bool bNotice = nSilent >= m_setup.nNoticeMs;
    *pbNoticed = *pbNoticed || bNotice;
    if (g_pfnWait != nullptr)
        g_pfnWait(static_cast<int>(nSilent), bNotice);
    if (SilentMs() >= m_setup.nGiveUpMs) {
        End(END_LOST,
            "the other person left: nothing came from them for " +
                std::to_string(m_setup.nGiveUpMs / 1000) + " s",
            BYE_QUIT);
    }
}

// The acting side waits when it is too far ahead of the other, or hears nothing from it.
void Duel::StallWhileAhead() {
    const auto ahead = [this] {
        return m_nItemsOut - m_nAckedOut > static_cast<uint64_t>(kWindowItems) ||
               NowMs() - m_nLastHeardMs >= m_setup.nNoticeMs;
    };
    if (m_bEnded || !ahead())
        return;
    bool bNoticed = false;
    MaybeFlush(true);
    while (!m_bEnded && ahead()) {
        Poll(kWaitStepMs);
        if (!m_bEnded)
            WaitTick(&bNoticed);
    }
    if (bNoticed && g_pfnWait != nullptr && !m_bEnded)
        g_pfnWait(0, false);
    // The game's clock does not count the stall: it goes on from its last reading.
    m_bClockSet = false;
}

bool Duel::WaitForItem() {
    bool bNoticed = false;
    while (m_queue.empty()) {
        if (m_bEnded)
            return false;
        if (m_bOtherGone) {
            End(m_bOtherSaidBye ? END_LEFT : END_LOST,
                m_bOtherSaidBye ? "the other person left"
                                : "the connection to the other person was lost",
                BYE_QUIT);
            return false;
        }
        Poll(kWaitStepMs);
        if (m_bEnded)
            return false;
        if (m_queue.empty())
            WaitTick(&bNoticed);
    }
    if (bNoticed && g_pfnWait != nullptr)
        g_pfnWait(0, false);
    return !m_bEnded;
}

void Duel::SendAck(bool bMark, uint32_t nFrame, uint64_t nDigest) {
    Ack ack;
    ack.nItems = m_nItemsIn;
    ack.bMark = bMark;
    ack.nFrame = nFrame;
    ack.nDigest = nDigest;
    SendNow(EncodeAck(ack));
    m_nAckedIn = m_nItemsIn;
    m_nLastAckMs = m_nLastSentMs;
}

void Duel::MaybeAck() {
    const int64_t nNow = NowMs();
    if (m_nItemsIn - m_nAckedIn >= static_cast<uint64_t>(kAckItems) ||
        nNow - m_nLastAckMs >= kAckMs)
        SendAck(false, 0, 0);
    if (nNow - m_nLastPollMs >= kPollMs)
        Poll(0);
}

// ---- Ending ----------------------------------------------------------------------------------

void Duel::End(int nEnding, const std::string& line, uint8_t nBye) {
    if (m_bEnded)
        return;
    // A connection lost with the server that relays it is the server's going, not the other's.
    std::string relayLine;
    const int nRelayEnding =
        nEnding == END_LOST ? EndingOf(m_transport.ClosedEnding(&relayLine)) : 0;
    const std::string& said = nRelayEnding != 0 ? relayLine : line;
    nEnding = nRelayEnding != 0 ? nRelayEnding : nEnding;
    m_bEnded = true;
    if (nBye != 0xFF && nEnding != END_LOST)
        SendNow(EncodeBye(nBye));
    m_transport.Close(nEnding == END_LOST ? 0 : kCloseMs);
    replay::AttachStream(nullptr, false);
    if (g_pfnEnd != nullptr) {
        g_pfnEnd(nEnding, said.c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", said.c_str());
    std::exit(ExitStatus(nEnding));
}

void Duel::OutOfStep(uint32_t nFrame, const std::string& why) {
    if (m_bEnded)
        return;
    SendNow(EncodeOutOfStep(nFrame, m_nItemsIn));
    End(END_OUT_OF_STEP, "out of step at frame " + std::to_string(nFrame) + " (" + why + ")",
        BYE_OUT_OF_STEP);
}

// ---- The seam's stream -----------------------------------------------------------------------

void Duel::Give(const replay::Answer& answer) {
    if (m_bEnded)
        return;
    m_packer.AddAnswer(answer);
    ++m_nItemsOut;
    ++m_counts.nGiven;
    MaybeFlush(false);
    StallWhileAhead();
}

bool Duel::Take(replay::Answer* pAnswer) {
    if (!WaitForItem())
        return false;
    const Item& item = m_queue.front();
    if (item.nKind != ITEM_ANSWER) {
        OutOfStep(m_nFrame, "the other side marked its game where this one asks a question");
        return false;
    }
    ItemAnswer(item, pAnswer);
    m_queue.pop_front();
    ++m_nItemsIn;
    ++m_counts.nTaken;
    if (pAnswer->nQuestion == replay::Q_CLOCK && pAnswer->nCount == 1)
        m_nGameClock = static_cast<DWORD>(pAnswer->anValue[0]);
    MaybeAck();
    return !m_bEnded;
}

bool Duel::Peek(replay::Answer* pAnswer) {
    if (!WaitForItem() || m_queue.front().nKind != ITEM_ANSWER)
        return false;
    ItemAnswer(m_queue.front(), pAnswer);
    return true;
}

void Duel::Diverged(const std::string& why) {
    OutOfStep(m_nFrame, why);
}

void Duel::Stopped(const std::string&) {
    End(END_STOPPED_HERE, "you left the duel", BYE_CLOSED);
}

DWORD Duel::Clock(DWORD nLive) {
    if (!m_bClockSet) {
        // The game's clock starts at the agreed reading; a side taking over goes on from the
        // last reading the game was given.
        m_nOffset = nLive - m_nGameClock;
        m_bClockSet = true;
    }
    m_nGameClock = nLive - m_nOffset;
    return m_nGameClock;
}

int64_t Duel::Calendar(int64_t) {
    // One calendar for both: the agreed seed, on by the game's clock.
    return m_agreed.nSeed +
           static_cast<int64_t>(static_cast<DWORD>(m_nGameClock - m_agreed.nClockStart) / 1000);
}

void Duel::Presented() {
    if (Active() && Leading())
        MaybeFlush(false);
}

// ---- The game's calls ------------------------------------------------------------------------

void Duel::HandOver(int nSide, uint32_t nFrame, uint64_t nDigest) {
    if (!Active() || (nSide != ROLE_HOST && nSide != ROLE_JOIN))
        return;
    m_nFrame = nFrame;
    if (nSide == m_nActing)
        return;
    if (Leading()) {
        Item item;
        item.nKind = ITEM_HANDOVER;
        item.nSide = static_cast<uint8_t>(nSide);
        item.nFrame = nFrame;
        item.nDigest = nDigest;
        m_packer.Add(item);
        ++m_nItemsOut;
        m_pending.push_back({m_nItemsOut, nFrame, nDigest});
        if (m_pending.size() > kMaxPendingMarks)
            m_pending.pop_front();
        ++m_counts.nHandOvers;
        m_nActing = nSide;
        Lead(false);
        MaybeFlush(true);
        return;
    }
    if (!WaitForItem())
        return;
    const Item item = m_queue.front();
    if (item.nKind != ITEM_HANDOVER || item.nSide != nSide || item.nFrame != nFrame ||
        item.nDigest != nDigest) {
        OutOfStep(nFrame, item.nKind == ITEM_HANDOVER
                              ? "the other side's state at the hand-over differs from this one's"
                              : "the other side goes on where this one hands over");
        return;
    }
    m_queue.pop_front();
    ++m_nItemsIn;
    ++m_counts.nHandOvers;
    ++m_counts.nMarks;
    SendAck(true, nFrame, nDigest);
    m_nActing = nSide;
    m_bClockSet = false;
    m_nLastHeardMs = NowMs();
    Lead(Leading());
}

void Duel::MarkState(uint32_t nFrame, uint64_t nDigest) {
    if (!Active())
        return;
    m_nFrame = nFrame;
    if (Leading()) {
        Item item;
        item.nKind = ITEM_MARK;
        item.nFrame = nFrame;
        item.nDigest = nDigest;
        m_packer.Add(item);
        ++m_nItemsOut;
        m_pending.push_back({m_nItemsOut, nFrame, nDigest});
        if (m_pending.size() > kMaxPendingMarks)
            m_pending.pop_front();
        MaybeFlush(false);
        return;
    }
    if (!WaitForItem() || m_queue.front().nKind != ITEM_MARK)
        return;
    const Item item = m_queue.front();
    m_queue.pop_front();
    ++m_nItemsIn;
    ++m_counts.nMarks;
    if (item.nFrame != nFrame || item.nDigest != nDigest) {
        OutOfStep(nFrame, item.nFrame != nFrame
                              ? "the other side marked frame " + std::to_string(item.nFrame)
                              : "the other side's state differs from this one's");
        return;
    }
    if (NowMs() - m_nLastAckMs >= kAckMs)
        SendAck(true, nFrame, nDigest);
    else
        MaybeAck();
}

int Duel::Finish(bool bGameOver, std::string* pLine) {
    if (m_bEnded) {
        *pLine = "";
        return END_NONE;
    }
    m_bFinishing = true;
    const bool bLedAtEnd = Leading();
    MaybeFlush(true);
    SendNow(EncodeBye(BYE_QUIT));
    // The side that watched the end hears the other's goodbye, which follows its last answers.
    // The side that led waits for the other's: its last answers may still be on their way,
    // sent again after a loss only while this side is there, and the other's game ends only
    // once it has played them. Silence as long as the give-up time ends that wait too.
    const int64_t nDeadline = NowMs() + kByeWaitMs;
    while (!m_bOtherGone && !m_bEnded) {
        if (bLedAtEnd ? SilentMs() >= m_setup.nGiveUpMs : NowMs() >= nDeadline)
            break;
        Poll(kWaitStepMs);
    }
    m_bEnded = true;
    m_transport.Close(kCloseMs);
    replay::AttachStream(nullptr, false);
    if (bGameOver) {
        *pLine = "the duel is over";
        return END_OVER;
    }
    *pLine = bLedAtEnd ? "you left the duel" : "the other person left";
    return bLedAtEnd ? END_OVER : END_LEFT;
}

}  // namespace

bool StartDuel(const DuelSetup& setup, std::string* pLine, int* pnEnding) {
    std::unique_ptr<Duel>& p = TheDuel();
    p.reset(new Duel(setup));
    if (!p->Start(pLine, pnEnding)) {
        // A server that broke off the greeting says so, rather than the other side.
        std::string relayLine;
        const int nRelayEnding = *pnEnding == END_BROKEN ? p->LinkEnding(&relayLine) : 0;
        if (nRelayEnding != 0) {
            *pnEnding = nRelayEnding;
            *pLine = relayLine;
        }
        p.reset();
        return false;
    }
    return true;
}

bool DuelActive() {
    return TheDuel() != nullptr && TheDuel()->Active();
}

int LocalSide() {
    return TheDuel() != nullptr ? TheDuel()->Local() : 0;
}

int ActingSide() {
    return TheDuel() != nullptr ? TheDuel()->Acting() : 0;
}

int64_t AgreedSeed() {
    return TheDuel() != nullptr ? TheDuel()->Seed() : 0;
}

void SetWaitHook(void (*pfnWait)(int, bool)) {
    g_pfnWait = pfnWait;
}

void SetEndHook(void (*pfnEnd)(int, const char*)) {
    g_pfnEnd = pfnEnd;
}

void SetLeadHook(void (*pfnLead)(bool)) {
    g_pfnLead = pfnLead;
}

void LeaveDuel() {
    if (DuelActive())
        TheDuel()->Stopped("left");
}

void HandOver(int nSide, uint32_t nFrame, uint64_t nDigest) {
    if (TheDuel() != nullptr)
        TheDuel()->HandOver(nSide, nFrame, nDigest);
}

void MarkState(uint32_t nFrame, uint64_t nDigest) {
    if (TheDuel() != nullptr)
        TheDuel()->MarkState(nFrame, nDigest);
}

int FinishDuel(bool bGameOver, std::string* pLine) {
    if (TheDuel() == nullptr) {
        pLine->clear();
        return END_NONE;
    }
    return TheDuel()->Finish(bGameOver, pLine);
}

void CutLink(int nMs) {
    if (TheDuel() != nullptr)
        TheDuel()->Cut(nMs);
}

DuelCounts Counts() {
    return TheDuel() != nullptr ? TheDuel()->Counts() : DuelCounts();
}

}  // namespace net
