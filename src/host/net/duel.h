// The duel over the network: two machines play one game. Both run the same deterministic game
// from the same start; every answer the seam gives it (host/replay/host_replay.h) comes from the
// machine of the person who acts at that moment, which leads, while the other machine follows a
// little behind, playing those answers back as a replay does. Nobody's keys wait for the
// network. The game says who acts (HandOver) and marks its state (MarkState); the two machines
// compare the marks and stop together, saying where, when they ever differ.
//
// Sides: 0 is the side that hosts, 1 the side that joins. The hosting side acts first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/net/message.h"
#include "host/net/relay_transport.h"

namespace net {

// How a duel ends, and the program's exit status for each (the README and the manual page list
// them).
enum Ending {
    END_NONE = 0,
    END_OVER,           // the game ended on both machines (a result screen, or this person quit)
    END_LEFT,           // the other person quit or closed the window
    END_LOST,           // nothing came from the other machine for the give-up time
    END_OUT_OF_STEP,    // the two games differ
    END_BROKEN,         // the other machine sent what cannot be used
    END_STOPPED_HERE,   // this person closed the window while the other acted
    END_REFUSED,        // the two sides do not agree on what decides the game
    END_NO_CONNECTION,  // the other machine could not be reached, or never came
    END_NO_SERVER,      // the server could not be reached, or does not speak the relay
    END_ROOM_REFUSED,   // the server refused: no room has that code, it is full, a limit
    END_SERVER_GONE,    // the server went away, or broke the relay, during the duel
};
int ExitStatus(int nEnding);
// The trace's last word for a duel that ended before its game did: "left", "lost",
// "out_of_step", "broken", "server_gone" (the server that relayed it went away), "quit" (this
// person left), "refused" or "no_connection" (it never began).
const char* EndingResult(int nEnding);

struct DuelSetup {
    bool bHost = true;
    std::string address;      // joining: the host's address
    uint16_t nPort = 0;       // hosting: where to listen; joining: the host's port
    Hello hello;              // this side's (its role is set from bHost)
    int nNoticeMs = 3000;     // silence after which "waiting for the other person" shows
    int nGiveUpMs = 30000;    // silence after which the other person counts as gone
    int nConnectMs = 15000;   // joining: how long to try to reach the host
    int nListenMs = 0;        // hosting: how long to wait for the other (0: until it comes)
    int nGreetingMs = 10000;  // silence after which the other's greeting counts as never coming
    // Through a server instead, when relay.server is given: the side that makes the room
    // hosts (bHost), the side that joins it by its code joins.
    RelaySetup relay;
    // Lines for the person (where the host listens, who connected), one at a time.
    std::function<void(const std::string&)> say;
    // For tests: datagrams dropped on arrival, and held back before they leave.
    // And datagrams delivered with a bit flipped (the checksum refuses them).
    int nDropPercent = 0;
    int nDelayMs = 0;
    int nFlipPercent = 0;
};

// Connects, agrees with the other side on everything that decides the game, and attaches the
// stream to the seam: the hosting side leads. False with the one line to show and the ending
// (END_REFUSED, END_NO_CONNECTION, END_BROKEN).
bool StartDuel(const DuelSetup& setup, std::string* pLine, int* pnEnding);
bool DuelActive();
// This machine's side, and the side that acts now.
int LocalSide();
int ActingSide();
// What both sides agreed on: the hosting side's seed and clock start.
int64_t AgreedSeed();

// While this machine waits on the other (a watched turn that does not come on, a hand-over,
// an acting side that hears nothing back): called about every 10 ms with how long nothing has
// come, and whether that is long enough to show "waiting for the other person". The program
// keeps its window alive there.
void SetWaitHook(void (*pfnWait)(int nSilentMs, bool bNotice));
// When the duel ends before the game does (the other left or was lost, out of step, a broken
// message, this person stopped watching): the line to show and the ending. The programs finish
// their records and exit there. If the function returns, the machine answers from then on.
void SetEndHook(void (*pfnEnd)(int nEnding, const char* szLine));

// Whenever this machine starts or stops leading: a window that follows the other machine's
// clock does not pace its own frames meanwhile.
void SetLeadHook(void (*pfnLead)(bool bLeading));
// This person ends the duel now (the window closed, Escape while waiting on the other): the
// other side is told, and the ending is END_STOPPED_HERE.
void LeaveDuel();

// ---- What the game calls -------------------------------------------------------------------

// The person of nSide acts from here on. Both games call it at the same moment of the game with
// the state there, which the two sides compare.
void HandOver(int nSide, uint32_t nFrame, uint64_t nDigest);
// The game's state at a frame. The acting side puts it in the stream at least every quarter of
// a second; the watching side compares its own and answers with it.
void MarkState(uint32_t nFrame, uint64_t nDigest);

// The game has ended on this machine (its main loop returned): the rest of the stream is sent,
// the other side is told, and the connection closed. bGameOver: a result screen ended it (not
// Escape or a closed window). Gives the line to show and the ending.
int FinishDuel(bool bGameOver, std::string* pLine);

// For tests: nothing arrives or leaves for nMs from now, as if the link were cut.
void CutLink(int nMs);

// For tests: what the stream did.
struct DuelCounts {
    long long nGiven = 0;  // answers given while leading
    long long nTaken = 0;  // items played while following
    long long nMarks = 0;  // marks compared
    long long nHandOvers = 0;
    long long nStrangers = 0;         // datagrams from third addresses, dropped
    long long nDropped = 0;           // datagrams dropped for a test
    long long nFlipped = 0;           // datagrams damaged for a test
    long long nLongestSilenceMs = 0;  // the longest time between two messages from the other
};
DuelCounts Counts();

}  // namespace net
