// corvale-sim: the real game (start-up, logo, main loop, battle, set-up and result screens) on
// the test host with the real data files, played by a scripted player or played back from a
// replay, printing what happens as one JSON object per line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/event_log.h"
#include "app/game.h"
#include "app/globals.h"
#include "app/net_duel.h"
#include "app/recorded_settings.h"
#include "app/step_watch.h"
#include "corvale_version.h"
#include "frame_hashes.h"
#include "host/net/duel.h"
#include "host/net/relay_transport.h"
#include "host/net/socket.h"
#include "host/replay/host_replay.h"
#include "platform/draw_list.h"
#include "platform/texts.h"
#include "players.h"
#include "step_actions.h"
#include "test_host.h"

namespace {

// The usage text prints this through %ld and Options takes it as the starting value of
// --max-steps, so the help and the real limit cannot drift apart. It must stay a long to match the
// placeholder.
constexpr long kDefaultMaxSteps = 2000000;
constexpr int kShowDefault = 10;
// The test host's calendar start, when --seed does not say.
constexpr long kDefaultSeed = 1000000000;

// This is a printf format, not plain text: PrintUsage fills in %s (data folder), %u (duel port),
// %u (server port) and %ld (step limit) in the order they stand here. A literal percent sign added
// to the text has to be written twice, and a moved placeholder needs its argument moved in
// PrintUsage too.
const char kUsage[] =
    "usage: corvale-sim [options]\n"
    "\n"
    "Runs the whole game on the test host and prints one JSON object per line.\n"
    "\n"
    "  --data DIR          folder with the game's data files (default: %s)\n"
    "  --player aim        aims with the arrow keys and charges with space, choosing each\n"
    "                      shot by flying trial shots from its own tank (default)\n"
    "  --player self       fires power 0 straight down every turn\n"
    "  --player keys:FILE  key states by step from FILE (below)\n"
    "  --duel              a duel: a second player drives the computer's tank, and the\n"
    "                      first player is the first person\n"
    "  --player2 P         the second person of a duel, any of the players above\n"
    "                      (default aim); in a duel each presses keys only while its\n"
    "                      own tank acts\n"
    "  --host [PORT]       a duel over the network: waits for one corvale-sim --join on\n"
    "                      PORT (default %u) and drives the first tank with --player\n"
    "  --join ADDRESS[:PORT]\n"
    "                      joins the duel hosted there and drives the second tank with\n"
    "                      --player; the host's seed is played\n"
    "  --invite            a duel over the network through --server: makes a room there,\n"
    "                      prints \"corvale-sim: invite code XXXX-XXXX\" on stderr and\n"
    "                      drives the first tank with --player\n"
    "  --join XXXX-XXXX    joins the room of that invite code on --server and drives the\n"
    "                      second tank\n"
    "  --server HOST[:PORT]\n"
    "                      the server of --invite and a code (port default %u)\n"
    "  --net-drop PERCENT  (tests) drops that share of the datagrams that arrive\n"
    "  --net-delay MS      (tests) holds every datagram back MS before it leaves\n"
    "  --net-flip PERCENT  (tests) flips a bit in that share of the datagrams that arrive\n"
    "                      (the checksum refuses them: they are sent again)\n"
    "  --net-cut STEP:MS   (tests) at main-loop step STEP the link is cut for MS:\n"
    "                      nothing arrives or leaves (may be given more than once)\n"
    "  --net-skew STEP     (tests) after main-loop step STEP the second tank here loses a hit\n"
    "                      point that the other side's does not: the two games part there\n"
    "  --net-give-up S     seconds in which nothing at all comes from the other side (no\n"
    "                      message, no datagram) after which it counts as gone (default\n"
    "                      30; \"waiting for the other person\" after 3, or a tenth)\n"
    "  --seed SECONDS      the calendar clock the dice read starts there\n"
    "                      (default 1000000000)\n"
    "  --frame-ms N        milliseconds the clock moves per present (default 16)\n"
    "  --max-steps N       closes the window after N main-loop steps (default %ld)\n"
    "  --steps             also prints every flight step of the shell\n"
    "  --quick-camera      the camera pans 16 pixels per frame instead of 1\n"
    "  --record FILE       writes every answer the host gives the game to FILE: a replay\n"
    "                      that corvale --replay shows and this runner plays back\n"
    "  --replay FILE       plays back a recorded game (from corvale --record or this\n"
    "                      runner) at full speed instead of a player, with the recorded\n"
    "                      game's camera; --player, --seed, --frame-ms and --quick-camera\n"
    "                      do not apply\n"
    "  --dump-frame STEP:FILE\n"
    "                      saves the picture presented by the end of step STEP as a BMP\n"
    "                      (may be given more than once)\n"
    "  --frame-hashes FILE writes a hash of every picture presented to FILE, one a line\n"
    "  --draw-every-frame  draws every frame in full, as the display did before it kept\n"
    "                      the frame's draws, which gives the same pictures\n"
    "  --help              this text\n"
    "\n"
    "Key file: one line per change, '#' starts a comment:\n"
    "  STEP [KEY ...]      from main-loop step STEP on, exactly these keys are held\n"
    "                      (until the next line); no key or '-' holds none\n"
    "  KEY                 left, right, up, down, space, enter, or a DirectInput key\n"
    "                      code 0 to 255\n"
    "  escape              presses Escape once at that step (a window message)\n"
    "  cursor=X,Y          moves the mouse cursor there from that step on\n"
    "Steps must grow from line to line. Whatever the player, the runner presses Enter at\n"
    "the stage-clear banner and space at the result screens.\n"
    "\n"
    "The last line is {\"event\": \"end\", \"result\": R, \"exit_code\": C} with R one of\n"
    "victory, defeat, quit, timeout, or stopped (a replay whose record ends before the\n"
    "game does); a duel played to its end gives player1 or player2, who won it; a duel\n"
    "over the network may also end left, lost, out_of_step, broken or server_gone (quit\n"
    "also when this side left while the other acted; a duel that never began prints one\n"
    "line on stderr and no trace), the exit code then that of corvale (3 the other side\n"
    "left or nothing at all came from it for the give-up time, 4 out of step, 5 refused\n"
    "at the start, 6 no connection or no greeting, 7 a broken message, 8 no server\n"
    "reached, 9 the server refuses, 10 the server went away). In a duel every line also\n"
    "says whose turn it is (\"acting\": player1, player2, or none on the banners).\n";

// Written to stderr after a refused option and to stdout for --help, so that stdout holds no stray
// text when a run fails to start.
void PrintUsage(FILE* pOut) {
    std::fprintf(pOut, kUsage, CORVALE_DATA_DIR, static_cast<unsigned>(net::kDefaultPort),
                 static_cast<unsigned>(net::kDefaultServerPort), kDefaultMaxSteps);
}

// Reads a whole string as a decimal number from nMin to nMax, both ends included. Text after the
// digits refuses it: "16ms" leaves pEnd on the 'm'. A null string is refused too, which is what an
// option gets when it stands last on the command line. On failure *pn keeps its old value.
bool ParseLong(const char* sz, long nMin, long nMax, long* pn) {
    if (sz == nullptr || *sz == '\0')
        return false;
    char* pEnd = nullptr;
    // strtol reports a number too large for a long through errno and does not clear it on success,
    // so an error left over from an earlier call would otherwise refuse a good number.
    errno = 0;
    const long n = std::strtol(sz, &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || n < nMin || n > nMax)
        return false;
    *pn = n;
    return true;
}

// What the command line asks for, with the defaults in place before parsing. The flags ending in
// Given, and bSeed, record that an option was written at all: "--player aim" has the same value as
// the default, yet ParseOptions must still refuse it beside --replay. An empty string in join,
// server, code, record, replay or frameHashes means the option was not used.
struct Options {
    std::string data = CORVALE_DATA_DIR;
    std::string player = "aim";
    bool bSeed = false;
    long nSeed = 0;
    long nFrameMs = 16;
    long nMaxSteps = kDefaultMaxSteps;
    bool bSteps = false;
    bool bQuickCamera = false;
    bool bPlayerGiven = false;
    bool bDuel = false;
    std::string player2 = "aim";
    bool bPlayer2Given = false;
    bool bHost = false;
    std::string join;
    bool bInvite = false;
    std::string server;
    std::string code;  // --join's, when it is an invite code
    // Zero means that --host came without a number; ParseLong accepts 1 to 65535 there, so zero
    // cannot be a typed port. StartNetDuel then takes the default port.
    long nPort = 0;
    long nDropPercent = 0;
    long nDelayMs = 0;
    long nFlipPercent = 0;
    // Each pair is a main-loop step and the length of the cut in milliseconds.
    std::vector<std::pair<long, long>> cuts;
    long nGiveUpSeconds = 30;
    // Minus one means no skew. Zero cannot serve for that, since step 0 is a step that may be
    // named.
    long nSkewStep = -1;
    std::string record;
    std::string replay;
    std::vector<std::pair<long, std::string>> dumps;
    std::string frameHashes;
    bool bDrawEveryFrame = false;
};

// A file named on the command line, made absolute: the runner works in the data folder.
bool AbsolutePath(const char* sz, std::string* pPath) {
    if (sz == nullptr || *sz == '\0')
        return false;
    std::string path = sz;
    // The name is joined to the starting directory as text, without looking at the disk, so a file
    // that does not exist yet is fine. Started in /home/me, "out/a.bmp" becomes
    // "/home/me/out/a.bmp". This has to happen before main changes to the data folder, or the name
    // would be taken from there.
    if (path[0] != '/') {
        char szDir[4096];
        if (getcwd(szDir, sizeof szDir) == nullptr)
            return false;
        path = std::string(szDir) + "/" + path;
    }
    *pPath = path;
    return true;
}

// STEP:FILE, the file made absolute: the runner works in the data folder.
bool ParseDump(const char* sz, std::pair<long, std::string>* pDump) {
    if (sz == nullptr)
        return false;
    const std::string value = sz;
    // The first colon splits the value, so the file name may hold further colons: "120:a:b.bmp" is
    // step 120 and file "a:b.bmp". A value without a colon, or with nothing after it, is refused.
    const size_t nColon = value.find(':');
    if (nColon == std::string::npos || nColon + 1 >= value.size())
        return false;
    long nStep = 0;
    if (!ParseLong(value.substr(0, nColon).c_str(), 0, 1000000000L, &nStep))
        return false;
    std::string file;
    if (!AbsolutePath(value.substr(nColon + 1).c_str(), &file))
        return false;
    *pDump = {nStep, file};
    return true;
}

// 0: go on (or show the help); otherwise the process's exit code.
int ParseOptions(int argc, char** argv, Options* pOptions, bool* pbHelp) {
    // Each branch looks at one option and, where needed, at the argument after it. It leaves two
    // answers for the end of the loop: bOk, whether the value was good, and bTakesValue, whether
    // the next argument belongs to this option and must be stepped over. A new option without a
    // value has to clear bTakesValue, or the option after it is swallowed.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* szValue = i + 1 < argc ? argv[i + 1] : nullptr;
        bool bTakesValue = true;
        bool bOk = true;
        if (arg == "--help" || arg == "-h") {
            *pbHelp = true;
            // Leaves at once: options after --help are not read and the checks on combinations
            // below are not made, so help can be had from an otherwise refused command line.
            return 0;
        } else if (arg == "--steps") {
            pOptions->bSteps = true;
            bTakesValue = false;
        } else if (arg == "--draw-every-frame") {
            pOptions->bDrawEveryFrame = true;
            bTakesValue = false;
        } else if (arg == "--frame-hashes") {
            bOk = AbsolutePath(szValue, &pOptions->frameHashes);
        } else if (arg == "--quick-camera") {
            pOptions->bQuickCamera = true;
            bTakesValue = false;
        } else if (arg == "--data") {
            bOk = szValue != nullptr && *szValue != '\0';
            if (bOk)
                pOptions->data = szValue;
        } else if (arg == "--player") {
            bOk = szValue != nullptr;
            if (bOk)
                pOptions->player = szValue;
            pOptions->bPlayerGiven = true;
        } else if (arg == "--duel") {
            pOptions->bDuel = true;
            bTakesValue = false;
        } else if (arg == "--player2") {
            bOk = szValue != nullptr;
            if (bOk)
                pOptions->player2 = szValue;
            pOptions->bPlayer2Given = true;
        } else if (arg == "--host") {
            pOptions->bHost = true;
            // The port is optional: a number right after, or the default.
            bTakesValue = szValue != nullptr && szValue[0] >= '0' && szValue[0] <= '9';
            // "--host 4000 --duel" takes 4000 as the port and steps over it. In "--host --duel"
            // the next argument starts with '-', so it is left for the next turn of the loop and
            // nPort stays 0.
            if (bTakesValue)
                bOk = ParseLong(szValue, 1, 65535, &pOptions->nPort);
        } else if (arg == "--join") {
            bOk = szValue != nullptr && *szValue != '\0';
            if (bOk)
                pOptions->join = szValue;
        } else if (arg == "--invite") {
            pOptions->bInvite = true;
            bTakesValue = false;
        } else if (arg == "--server") {
            std::string host;
            uint16_t nServerPort = 0;
            std::string why;
            // The split is done here just to refuse a malformed server early. The host and port it
            // yields are dropped, and the text as typed goes on to StartNetDuel.
            bOk = szValue != nullptr && net::SplitServer(szValue, &host, &nServerPort, &why);
            if (bOk)
                pOptions->server = szValue;
        } else if (arg == "--net-drop") {
            bOk = ParseLong(szValue, 0, 100, &pOptions->nDropPercent);
        } else if (arg == "--net-delay") {
            bOk = ParseLong(szValue, 0, 10000, &pOptions->nDelayMs);
        } else if (arg == "--net-flip") {
            bOk = ParseLong(szValue, 0, 100, &pOptions->nFlipPercent);
        } else if (arg == "--net-cut") {
            const std::string value = szValue != nullptr ? szValue : "";
            const size_t nColon = value.find(':');
            long nStep = 0;
            long nMs = 0;
            // "300:5000" cuts the link at step 300 for 5000 ms. Without a colon the first test
            // fails and, through the short circuit, neither substr is reached. A cut lasts from 1
            // ms to an hour.
            bOk = nColon != std::string::npos &&
                  ParseLong(value.substr(0, nColon).c_str(), 0, 1000000000L, &nStep) &&
                  ParseLong(value.substr(nColon + 1).c_str(), 1, 3600000L, &nMs);
            if (bOk)
                pOptions->cuts.push_back({nStep, nMs});
        } else if (arg == "--net-skew") {
            bOk = ParseLong(szValue, 0, 1L << 30, &pOptions->nSkewStep);
        } else if (arg == "--net-give-up") {
            bOk = ParseLong(szValue, 1, 3600, &pOptions->nGiveUpSeconds);
        } else if (arg == "--seed") {
            bOk = ParseLong(szValue, 0, 4000000000L, &pOptions->nSeed);
            pOptions->bSeed = true;
        } else if (arg == "--frame-ms") {
            bOk = ParseLong(szValue, 0, 100000, &pOptions->nFrameMs);
        } else if (arg == "--dump-frame") {
            std::pair<long, std::string> dump;
            bOk = ParseDump(szValue, &dump);
            if (bOk)
                pOptions->dumps.push_back(dump);
        } else if (arg == "--record") {
            bOk = AbsolutePath(szValue, &pOptions->record);
        } else if (arg == "--replay") {
            bOk = AbsolutePath(szValue, &pOptions->replay);
        } else if (arg == "--max-steps") {
            bOk = ParseLong(szValue, 1, 1000000000L, &pOptions->nMaxSteps);
        } else {
            std::fprintf(stderr, "corvale-sim: unknown option '%s'\n", arg.c_str());
            return 2;
        }
        if (!bOk) {
            std::fprintf(stderr, "corvale-sim: %s needs a valid value\n", arg.c_str());
            return 2;
        }
        if (bTakesValue)
            ++i;
    }
    // A replay brings its own seed, settings and key answers, so options that would choose them
    // are refused instead of being silently ignored. --frame-ms and --quick-camera are let through
    // here.
    if (!pOptions->replay.empty() &&
        (pOptions->bPlayerGiven || pOptions->bPlayer2Given || pOptions->bSeed || pOptions->bDuel)) {
        std::fprintf(stderr,
                     "corvale-sim: --replay plays the recorded game: no --player, --player2, "
                     "--duel or --seed\n");
        return 2;
    }
    // A network duel has three forms: --host, --invite and --join. The test below lets through
    // just one of them at a time, together with --duel, and without a second player, since the
    // other tank is driven on the other side.
    const bool bNetwork = pOptions->bHost || pOptions->bInvite || !pOptions->join.empty();
    if (bNetwork && (!pOptions->bDuel || pOptions->bPlayer2Given || !pOptions->replay.empty() ||
                     (pOptions->bHost && !pOptions->join.empty()) ||
                     (pOptions->bInvite && (pOptions->bHost || !pOptions->join.empty())))) {
        std::fprintf(stderr,
                     "corvale-sim: --host, --invite or --join plays a duel over the network: "
                     "--duel, one --player for this side, no --player2 or --replay\n");
        return 2;
    }
    // The result is not needed: from here on a non-empty code tells that --join named a room on a
    // server, and an empty one that it named an address. The check for a missing --server below
    // depends on this having run first.
    net::IsInviteCode(pOptions->join, &pOptions->code);
    if ((pOptions->bInvite || !pOptions->code.empty()) && pOptions->server.empty()) {
        std::fprintf(stderr, "corvale-sim: %s needs a server: give --server HOST[:PORT]\n",
                     pOptions->bInvite ? "--invite" : "an invite code");
        return 2;
    }
    // The hosting side's seed is the one played, so a seed given beside --join would have no
    // effect on the dice and is refused.
    if (!pOptions->join.empty() && pOptions->bSeed) {
        std::fprintf(stderr,
                     "corvale-sim: the hosting side chooses the seed: no --seed with "
                     "--join\n");
        return 2;
    }
    if (pOptions->bPlayer2Given && !pOptions->bDuel) {
        std::fprintf(stderr, "corvale-sim: --player2 drives the second tank of a duel: --duel\n");
        return 2;
    }
    return 0;
}

// Makes the player named by --player or --player2 for one tank. Null means failure, with the
// reason in *pError: either the name is unknown, or the key file was refused and
// MakeKeyFilePlayer's own message is passed on.
std::unique_ptr<sim::Player> MakePlayer(const std::string& name, int nSide, std::string* pError) {
    if (name == "aim")
        return sim::MakeAimPlayer(nSide);
    if (name == "self")
        return sim::MakeSelfPlayer(nSide);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix. The five characters of "keys:" are then cut off: "keys:a.txt" gives the file
    // "a.txt".
    if (name.rfind("keys:", 0) == 0)
        return sim::MakeKeyFilePlayer(name.substr(5), pError, nSide);
    *pError = "unknown player '" + name + "' (aim, self or keys:FILE)";
    return nullptr;
}

// Stands for the program's module: the game only passes it along.
char g_Module;

// The end line, then nothing more may call the player.
void FinishRun(const char* szResult, int nExitCode) {
    // All ways out of a started game come through here: the normal end of main, OnNetEnd and
    // OnPlaybackEnd. The recording and the hash file are finished before the end line is printed,
    // and the hooks and watchers are taken off last, because the key hook reaches players that
    // main owns.
    replay::FinishRecording();
    sim::FinishFrameHashes();
    eventlog::PrintEnd(szResult, nExitCode);
    testhost::SetKeyReadHook(nullptr);
    testhost::SetPresentHook(nullptr);
    replay::SetWatchers(nullptr, nullptr);
}

// For a test: this side's game parts from the other's after one step.
long g_nSkewStep = -1;
// Holds the step-end function that was installed before SkewAfterStep took its place.
// SkewAfterStep calls it first, so the event log, the picture dumps and the step limit go on
// working.
void (*g_pfnStepEnd)() = nullptr;
void SkewAfterStep() {
    if (g_pfnStepEnd != nullptr)
        g_pfnStepEnd();
    // StepsBegun is a count while the option is a step number counted from 0, hence the plus one:
    // for --net-skew 200 the point goes at the end of the step that made the count 201.
    if (g_nSkewStep >= 0 && eventlog::StepsBegun() == g_nSkewStep + 1) {
        g_Enemy.m_nHP -= 1;
        g_nSkewStep = -1;
    }
}

// For a test: the link is cut at these steps.
std::vector<std::pair<long, long>> g_Cuts;
// The step-begin function that CutAtStep replaced, called first in each step so the event log and
// the players still hear of it.
void (*g_pfnCutStepBegin)() = nullptr;
void CutAtStep() {
    if (g_pfnCutStepBegin != nullptr)
        g_pfnCutStepBegin();
    // The list is searched in full at each step, so the cuts need not be given in order. The same
    // plus one as in SkewAfterStep turns a step number into a count of steps begun.
    for (const auto& cut : g_Cuts) {
        if (eventlog::StepsBegun() == cut.first + 1)
            net::CutLink(static_cast<int>(cut.second));
    }
}

// The result a duel over the network ends with, when it ends before the game does.
const char* NetResult(int nEnding) {
    // Reaching --max-steps closes the window, which the network layer sees as this side stopping.
    // Without this test such a run would be reported as if the player had left, not as a timeout.
    if (nEnding == net::END_STOPPED_HERE && sim::StepLimitReached())
        return "timeout";
    return net::EndingResult(nEnding);
}

// How the link was, for a bench: the longest time between two messages from the other side.
void SayLongestSilence() {
    std::fprintf(stderr, "corvale-sim: the longest silence from the other side: %lld ms\n",
                 net::Counts().nLongestSilenceMs);
}

// Called by the network layer when the duel ends early, with the game still inside WinMain. It
// therefore does not return: it finishes the files and the trace as main would and ends the
// process with the exit code that belongs to the ending. The lines for people go to stderr, apart
// from the JSON lines on stdout.
void OnNetEnd(int nEnding, const char* szLine) {
    std::fprintf(stderr, "corvale-sim: %s\n", szLine);
    SayLongestSilence();
    FinishRun(NetResult(nEnding), net::ExitStatus(nEnding));
    std::fflush(stdout);
    std::exit(net::ExitStatus(nEnding));
}

// Once per wait that lasts: the runner has no window to show it in.
void OnNetWait(int nSilentMs, bool bNotice) {
    // Remembers whether the current wait has been announced. The hook may be called many times
    // during one wait, but the line is printed on the first call with bNotice set; a call without
    // it arms the message again for the next wait.
    static bool s_bShown = false;
    if (bNotice && !s_bShown) {
        std::fprintf(stderr,
                     "corvale-sim: waiting for the other person: nothing has come for %d s\n",
                     nSilentMs / 1000);
    }
    s_bShown = bNotice;
}

// Fills in the duel's set-up from the options and agrees it with the other side. It returns only
// when the duel has begun; otherwise it prints the reason and ends the process, so there is no end
// line for a duel that never started.
bool StartNetDuel(const Options& options) {
    net::DuelSetup setup;
    // The side that makes a room with --invite plays the host's part, just as with --host: it has
    // the first tank and its seed counts. What differs is the way the two sides find each other.
    setup.bHost = options.bHost || options.bInvite;
    setup.nPort = static_cast<uint16_t>(
        options.bHost ? (options.nPort != 0 ? options.nPort : net::kDefaultPort) : 0);
    setup.address = options.join;
    // Both ends of a room need the server. With --invite the code is still empty here, since the
    // room has yet to be made; with --join it is the code that was typed.
    if (options.bInvite || !options.code.empty()) {
        setup.relay.server = options.server;
        setup.relay.code = options.code;
        setup.relay.nListenMs = 60000;
    }
    // The "." is the data folder, so main must have changed directory before this call. Without
    // --seed the default is named outright, and it has to equal the calendar start the test host
    // uses by itself, because main leaves that untouched when no seed is given.
    setup.hello = NetHello(".", options.bSeed ? options.nSeed : kDefaultSeed);
    setup.nGiveUpMs = static_cast<int>(options.nGiveUpSeconds * 1000);
    // The notice has to come well before giving up. With the default of 30 s it comes after 3 s,
    // and it stays at 3 s for longer limits; with --net-give-up 10 it is a tenth, 1000 ms.
    setup.nNoticeMs = setup.nGiveUpMs >= 30000 ? 3000 : setup.nGiveUpMs / 10;
    setup.nListenMs = 60000;
    setup.nDropPercent = static_cast<int>(options.nDropPercent);
    setup.nDelayMs = static_cast<int>(options.nDelayMs);
    setup.nFlipPercent = static_cast<int>(options.nFlipPercent);
    setup.say = [](const std::string& line) {
        std::fprintf(stderr, "corvale-sim: %s\n", line.c_str());
    };
    // Both hooks are set before the duel starts, so an ending or a wait finds them in place from
    // the first message on.
    net::SetEndHook(OnNetEnd);
    net::SetWaitHook(OnNetWait);
    std::string line;
    int nEnding = 0;
    if (!net::StartDuel(setup, &line, &nEnding)) {
        std::fprintf(stderr, "corvale-sim: %s\n", line.c_str());
        std::exit(net::ExitStatus(nEnding));
    }
    return true;
}

// A replay that cannot go on ends the run: the game is in the middle of something, so the
// runner says why, prints the end line and leaves.
void OnPlaybackEnd(const char* szWhy) {
    std::fprintf(stderr, "corvale-sim: %s\n", szWhy);
    // Playback ends here for two reasons: the record ran out, or the step limit stopped it through
    // replay::StopPlayback. The limit's flag is set before that call, which is how the two are
    // told apart. Either way the exit code is 0.
    FinishRun(sim::StepLimitReached() ? "timeout" : "stopped", 0);
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace

// Sets everything up in a fixed order, runs the game and reports how it ended. Options and players
// come first, while relative file names still refer to the starting directory. Then come the data
// folder, the test host, the hooks and step watchers, the network duel, and the recording or
// playback. The players live in this function and the key hook holds plain pointers to them, so
// they must outlast the game.
int main(int argc, char** argv) {
    Options options;
    bool bHelp = false;
    // A non-zero code means the options were refused and the reason is already on stderr; the
    // usage follows it there.
    if (const int nCode = ParseOptions(argc, argv, &options, &bHelp)) {
        PrintUsage(stderr);
        return nCode;
    }
    if (bHelp) {
        PrintUsage(stdout);
        return 0;
    }

    std::string error;
    std::unique_ptr<sim::Player> pPlayer;
    std::unique_ptr<sim::Player> pPlayer2;
    const bool bNetwork = options.bHost || options.bInvite || !options.join.empty();
    // With --join, --player drives the second tank and pPlayer stays null. With --host or --invite
    // it is the other way round. A local duel makes both players, and a replay makes neither,
    // because the record supplies the keys.
    if (!options.join.empty()) {
        // Over the network each side drives its own tank: the joining side the second.
        pPlayer2 = MakePlayer(options.player, SIDE_SECOND, &error);
        if (!pPlayer2) {
            std::fprintf(stderr, "corvale-sim: %s\n", error.c_str());
            return 2;
        }
    } else if (options.replay.empty()) {
        pPlayer = MakePlayer(options.player, SIDE_FIRST, &error);
        if (pPlayer && options.bDuel && !bNetwork)
            pPlayer2 = MakePlayer(options.player2, SIDE_SECOND, &error);
        // A missing second player is an error only in a local duel; in a network duel that tank is
        // driven from the other side.
        if (!pPlayer || (options.bDuel && !bNetwork && !pPlayer2)) {
            std::fprintf(stderr, "corvale-sim: %s\n", error.c_str());
            return 2;
        }
    }
    // The game reads its files from its working directory.
    if (chdir(options.data.c_str()) != 0) {
        std::fprintf(stderr, "corvale-sim: cannot enter %s: %s\n", options.data.c_str(),
                     std::strerror(errno));
        return 2;
    }

    testhost::Reset();
    // The messages in the player's language, as the game chooses it, from the catalogues of
    // the build this program lies in.
    const texts::LanguageInUse language =
        texts::UsePlayerLanguage(texts::CatalogueFoldersFor(texts::ProgramPath()));
    if (!language.sError.empty())
        std::fprintf(stderr, "corvale-sim: %s: %s; messages in English\n", language.sPath.c_str(),
                     language.sError.c_str());
    testhost::SetFrameMs(static_cast<uint32_t>(options.nFrameMs));
    if (options.bQuickCamera)
        g_nPanStep = kQuickPanStep;
    if (options.bDuel)
        g_Duel.bOn = TRUE;
    if (options.bSeed)
        testhost::SetCalendarStart(options.nSeed);
    // Message boxes return at once on the test host; they are worth seeing all the same.
    testhost::SetMessageBoxHook([](const testhost::MessageBoxRecord& box) {
        std::fprintf(stderr, "message box [%s]: %s\n", box.caption.c_str(), box.text.c_str());
    });
    replay::SetWatchers(eventlog::Observe, eventlog::Observe);
    // In a replay both pointers are null and no key hook is installed, which leaves the keyboard
    // to the record.
    if (pPlayer || pPlayer2)
        sim::InstallKeyHook(pPlayer.get(), pPlayer2.get());
    eventlog::AttachTrace(options.bSteps);
    sim::WatchSteps();
    // The skew and the cuts must be hooked in after WatchSteps, which overwrites all of
    // g_StepWatch. Each saves the function it finds and puts its own in front. If WatchSteps ran
    // later, both would be lost without a sign.
    if (options.nSkewStep >= 0) {
        g_nSkewStep = options.nSkewStep;
        g_pfnStepEnd = g_StepWatch.pfnEnd;
        g_StepWatch.pfnEnd = SkewAfterStep;
    }
    if (!options.cuts.empty()) {
        g_Cuts = options.cuts;
        g_pfnCutStepBegin = g_StepWatch.pfnBegin;
        g_StepWatch.pfnBegin = CutAtStep;
    }
    sim::SetStepLimit(options.nMaxSteps);
    drawlist::SetDrawEveryFrame(options.bDrawEveryFrame);
    // Opened after the change of directory, which is why ParseOptions made the path absolute.
    if (!options.frameHashes.empty() && !sim::HashFrames(options.frameHashes, &error)) {
        std::fprintf(stderr, "corvale-sim: %s\n", error.c_str());
        return 2;
    }
    for (const auto& dump : options.dumps) {
        sim::DumpFrameAfter(dump.first, dump.second);
    }
    // The duel over the network is agreed before anything of the game, the record included.
    if (bNetwork)
        StartNetDuel(options);
    // The settings are read at this point, after --quick-camera and --duel have taken effect. A
    // setting changed further down would be missing from the replay file.
    if (!options.record.empty() && !replay::StartRecording(options.record, CORVALE_VERSION, ".",
                                                           CurrentGameSettings(), &error)) {
        std::fprintf(stderr, "corvale-sim: %s\n", error.c_str());
        return 2;
    }
    // The recorded settings are applied only once the file has been accepted, and either step may
    // fill in the error. A warning does not stop the run: it is printed and the playback goes on.
    if (!options.replay.empty()) {
        std::string warning;
        if (!replay::StartPlayback(options.replay, CORVALE_VERSION, ".", &error, &warning) ||
            !ApplyGameSettings(replay::PlaybackSettings(), &error)) {
            std::fprintf(stderr, "corvale-sim: %s\n", error.c_str());
            return 2;
        }
        if (!warning.empty())
            std::fprintf(stderr, "corvale-sim: %s\n", warning.c_str());
        replay::SetPlaybackEnd(OnPlaybackEnd);
    }

    // The whole game runs inside this call, from start-up to the closing of the window. An early
    // end of a network duel or of a replay does not come back here, because OnNetEnd and
    // OnPlaybackEnd leave the process themselves.
    const int nExitCode =
        WinMain(reinterpret_cast<HINSTANCE>(&g_Module), nullptr, nullptr, kShowDefault);

    if (replay::Playing()) {
        const std::string rest = replay::FinishPlayback();
        if (!rest.empty())
            std::fprintf(stderr, "corvale-sim: %s\n", rest.c_str());
    }
    if (bNetwork) {
        // Both games ended at the same moment: the rest of the stream goes, the other is told.
        const std::string result = eventlog::GameResult();
        // Only a duel with a winner was played to its end. After a quit or a timeout this is
        // false, and FinishDuel is told that this side stopped before the game was decided.
        const bool bGameOver = result == "player1" || result == "player2";
        std::string line;
        const int nEnding = net::FinishDuel(bGameOver, &line);
        if (!line.empty())
            std::fprintf(stderr, "corvale-sim: %s\n", line.c_str());
        SayLongestSilence();
        // The game's own failure counts before the network's: an exit code from WinMain other than
        // 0 is kept, and otherwise the ending of the duel decides.
        const int nStatus = nExitCode != 0 ? nExitCode : net::ExitStatus(nEnding);
        // The step limit is asked about first, since closing the window at the limit also ends the
        // link. After that the other side's leaving outranks what the event log made of the game.
        FinishRun(sim::StepLimitReached()    ? "timeout"
                  : nEnding == net::END_LEFT ? "left"
                                             : result.c_str(),
                  nStatus);
        return nStatus;
    }
    FinishRun(sim::StepLimitReached() ? "timeout" : eventlog::GameResult(), nExitCode);
    return nExitCode;
}
