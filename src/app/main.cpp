// The program's entry: the command line, the game's folder, a record, replay or trace when
// asked for, then the game.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/command_line.h"
#include "app/event_log.h"
#include "app/game.h"
#include "app/net_duel.h"
#include "app/recorded_settings.h"
#include "app/settings_file.h"
#include "app/step_watch.h"
#include "battle/battle_state.h"
#include "corvale_version.h"
#include "host/host.h"
#include "host/net/duel.h"
#include "host/net/relay_transport.h"
#include "host/net/socket.h"
#include "host/replay/host_replay.h"
#include "host/sdl/audio.h"
#include "host/sdl/data.h"
#include "host/sdl/invite_band.h"
#include "host/sdl/lifecycle.h"
#include "host/sdl/notice.h"
#include "host/sdl/pace.h"
#include "host/sdl/picture_scale.h"
#include "host/sdl/window.h"
#include "platform/texts.h"

namespace {

// Stands for the program's module: the game only passes it along.
char g_Module;
constexpr int kShowDefault = 10;

FILE* g_pTrace = nullptr;

// Where the settings are kept, and the display mode they gave at start (-1: none given).
std::string g_settingsPath;
int g_nFileFullScreen = -1;

// On every ending (a normal exit, a signal, a lost display): the display mode the player chose
// last, Alt+Enter included, goes back into the settings. The host answers from what it knows of
// its window without calling the display; only the file is written, through a temporary.
void SaveSettingsAtEnding() {
    SaveDisplayMode(g_settingsPath, g_nFileFullScreen, HostSdlIsFullScreen(), stderr);
}

// A file named on the command line, as seen from where the program was started: the game then
// moves into its own folder.
std::string FromStartDir(const std::string& file) {
    if (file.empty() || file[0] == '/')
        return file;
    char szDir[4096];
    if (getcwd(szDir, sizeof szDir) == nullptr)
        return file;
    return std::string(szDir) + "/" + file;
}

void FinishTrace(const char* szResult, int nExitCode) {
    if (g_pTrace == nullptr)
        return;
    eventlog::PrintEnd(szResult, nExitCode);
    std::fclose(g_pTrace);
    g_pTrace = nullptr;
    eventlog::SetOutput(nullptr);
}

// Every other way out (a signal, a lost display, a replay that stops): the record gets its end,
// the trace its last line. Only files are touched, as an ending may run this from anywhere.
void FlushAtEnding() {
    replay::FinishRecording();
    FinishTrace("stopped", 0);
}

// A replay that cannot go on ends the program, as quitting does.
void OnPlaybackEnd(const char* szWhy) {
    std::fprintf(stderr, "corvale: %s\n", szWhy);
    HostCloseAudio();
    std::exit(0);
}

bool StartTrace(const std::string& file) {
    g_pTrace = std::fopen(file.c_str(), "w");
    if (g_pTrace == nullptr) {
        std::fprintf(stderr, "corvale: cannot write %s: %s\n", file.c_str(), std::strerror(errno));
        return false;
    }
    // A line at a time, so a game's trace can be watched as it is played.
    std::setvbuf(g_pTrace, nullptr, _IOLBF, 0);
    eventlog::SetOutput(g_pTrace);
    eventlog::AttachTrace(false);
    replay::SetWatchers(eventlog::Observe, eventlog::Observe);
    g_StepWatch = StepWatch{eventlog::BeginStep, eventlog::StageSetUp, eventlog::EndStep};
    return true;
}

// Opens what the command line asks for around the game; false after one line on stderr.
bool StartRecordReplayTrace(const CommandLine& options) {
    const std::string record = FromStartDir(options.sRecordFile);
    const std::string replayFile = FromStartDir(options.sReplayFile);
    const std::string trace = FromStartDir(options.sTraceFile);
    if (!HostEnterDataDir(options.sDataDir))
        return false;
    std::string error;
    if (!record.empty() &&
        !replay::StartRecording(record, CORVALE_VERSION, ".", CurrentGameSettings(), &error)) {
        std::fprintf(stderr, "corvale: %s\n", error.c_str());
        return false;
    }
    if (!replayFile.empty()) {
        std::string warning;
        if (!replay::StartPlayback(replayFile, CORVALE_VERSION, ".", &error, &warning) ||
            !ApplyGameSettings(replay::PlaybackSettings(), &error)) {
            std::fprintf(stderr, "corvale: %s\n", error.c_str());
            return false;
        }
        if (!warning.empty())
            std::fprintf(stderr, "corvale: %s\n", warning.c_str());
        replay::SetPlaybackEnd(OnPlaybackEnd);
    }
    if (!trace.empty() && !StartTrace(trace))
        return false;
    if (!record.empty() || !trace.empty())
        HostSdlAtShutdown(FlushAtEnding);
    return true;
}

// ---- The duel over the network ----------------------------------------------------------------

// How long the line saying why a duel ended stays over the game before the window closes.
constexpr int kEndNoticeMs = 2500;

// The duel ended before the game did: the line, over the game and on stderr, then the record
// and the trace complete, and the exit status that says why.
void OnNetEnd(int nEnding, const char* szLine) {
    std::fprintf(stderr, "corvale: %s\n", szLine);
    const int nStatus = net::ExitStatus(nEnding);
    replay::FinishRecording();
    FinishTrace(net::EndingResult(nEnding), nStatus);
    if (nEnding != net::END_STOPPED_HERE)
        HostSdlHoldNotice(szLine, kEndNoticeMs);
    HostCloseAudio();
    std::exit(nStatus);
}

void OnNetWait(int nSilentMs, bool bNotice) {
    if (nSilentMs == 0 && !bNotice) {
        HostSdlClearNotice();
        return;
    }
    // While the other person acts this window only watches: its events are its own.
    if (!HostSdlWaitOnOther(bNotice, net::ActingSide() != net::LocalSide()))
        net::LeaveDuel();
}

// A window that follows the other machine is paced by that machine's clock.
void OnNetLead(bool bLeading) {
    HostSdlSetPacing(bLeading);
}

// Connects and agrees with the other side; false after one line, with the ending.
bool StartNetDuel(const CommandLine& options, int* pnEnding) {
    net::DuelSetup setup;
    setup.bHost = options.bHost;
    setup.nPort = static_cast<uint16_t>(options.bHost && options.nHostPort != 0
                                            ? options.nHostPort
                                            : (options.bHost ? net::kDefaultPort : 0));
    setup.address = options.sJoin;
    // Through the server: a room of this side's own, or the other's by its code.
    if (options.bInvite || JoinsByCode(options)) {
        setup.bHost = options.bInvite;
        setup.relay.server = options.sServer;
        net::IsInviteCode(options.sJoin, &setup.relay.code);
        setup.relay.wait = [](const std::string& code) { return HostSdlShowInvite(code); };
    }
    setup.hello = NetHello(".", static_cast<int64_t>(std::time(nullptr)));
    setup.say = [](const std::string& line) {
        std::fprintf(stderr, "corvale: %s\n", line.c_str());
    };
    net::SetEndHook(OnNetEnd);
    net::SetWaitHook(OnNetWait);
    net::SetLeadHook(OnNetLead);
    std::string line;
    const bool bStarted = net::StartDuel(setup, &line, pnEnding);
    HostSdlCloseInvite();
    if (!bStarted) {
        std::fprintf(stderr, "corvale: %s\n", line.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Every message in the player's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), from the
    // catalogues installed with the program, or the build's beside it; the page's lie in its
    // files.
#ifdef CORVALE_WEB_LOCALE_DIR
    const texts::LanguageInUse language = texts::UsePlayerLanguage({CORVALE_WEB_LOCALE_DIR});
#else
    const texts::LanguageInUse language =
        texts::UsePlayerLanguage(texts::CatalogueFoldersFor(texts::ProgramPath()));
#endif
    if (!language.sError.empty())
        std::fprintf(stderr, "corvale: %s: %s; messages in English\n", language.sPath.c_str(),
                     language.sError.c_str());
    // The settings file first, the command line over it.
    CommandLine options;
    CommandLine fromFile;
    std::string error;
    g_settingsPath = SettingsFilePath();
    if (!ReadOptions(argc, argv, g_settingsPath, stderr, &options, &fromFile, &error)) {
        std::fprintf(stderr, "corvale: %s\n", error.c_str());
        return kExitUsage;
    }
    if (options.bHelp) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.bVersion) {
        std::fputs(CommandLineVersion().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The settings a record keeps, and a replay puts back as they were.
    g_nPanStep = options.bQuickCamera ? kQuickPanStep : kPanStep;
    g_bNoLogo = options.bNoLogo ? TRUE : FALSE;
    const bool bNetwork = options.bHost || options.bInvite || !options.sJoin.empty();
    // Over the network the game is always the duel.
    g_Duel.bOn = options.bDuel || bNetwork ? TRUE : FALSE;
    g_nFileFullScreen = fromFile.nFullScreen;
    HostSdlAtShutdown(SaveSettingsAtEnding);
    // The host's own choices, made before the window opens.
    if (options.nFullScreen >= 0)
        HostSdlSetWindowMode(options.nFullScreen == 1);
    if (options.nVolume >= 0)
        HostSdlSetVolume(options.nVolume);
    if (options.bMute)
        HostSdlSetVolume(0);
    if (options.nScale >= 0)
        HostSdlSetScale(options.nScale == 1 ? SCALE_WHOLE_MULTIPLES : SCALE_SHARP_THEN_SMOOTH);
    // The game reads its files by name from the working directory: it is picked before
    // anything, once the files the command line names are known from where they were given.
    if (!StartRecordReplayTrace(options))
        return kExitUsage;
    int nNetEnding = 0;
    if (bNetwork && !StartNetDuel(options, &nNetEnding)) {
        replay::FinishRecording();
        FinishTrace(net::EndingResult(nNetEnding), net::ExitStatus(nNetEnding));
        return net::ExitStatus(nNetEnding);
    }
    int nExitCode = WinMain(reinterpret_cast<HINSTANCE>(&g_Module), nullptr, nullptr, kShowDefault);
    if (bNetwork) {
        // Both games ended at the same moment: the rest of the stream goes, the other is told.
        const std::string result = eventlog::GameResult();
        std::string line;
        const int nEnding = net::FinishDuel(result == "player1" || result == "player2", &line);
        if (!line.empty())
            std::fprintf(stderr, "corvale: %s\n", line.c_str());
        // The trace ends as the game did, the same on both machines; the exit status says how
        // the duel ended for this side.
        replay::FinishRecording();
        FinishTrace(result.c_str(), nExitCode);
        if (nEnding == net::END_LEFT)
            HostSdlHoldNotice(line.c_str(), kEndNoticeMs);
        return nExitCode != 0 ? nExitCode : net::ExitStatus(nEnding);
    }
    if (replay::Playing()) {
        const std::string rest = replay::FinishPlayback();
        if (!rest.empty())
            std::fprintf(stderr, "corvale: %s\n", rest.c_str());
    }
    replay::FinishRecording();
    FinishTrace(eventlog::GameResult(), nExitCode);
    return nExitCode;
}
