// The command line, read with getopt_long from one table of options.
#include "app/command_line.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/settings_file.h"
#include "corvale_version.h"
#include "host/net/relay_transport.h"
#include "host/net/socket.h"

namespace {

// One table of options drives the getopt_long parse, the lines of the settings file and the option
// list of the help text. ReadOptions parses the command line twice: first into a scratch
// CommandLine, so that an error, --help or --version ends the work before the settings file is
// read, then over the file's values, so that the command line wins. A row's Apply checks its own
// value; rules between options are checked after the whole line is parsed. The parse runs on
// getopt's global state, so two parses must not overlap.
constexpr char kProgram[] = "corvale";
constexpr int kMaxVolume = 100;

// One option: how it is written, what --help says of it, and what it sets. szArgument is the
// value's name in --help, null for an option that takes no value. Apply gets the value (null
// for a flag); it returns false with one line in *pError when the value will not do. A flag
// also hears kFlagOff, from a settings line that turns it off.
struct OptionRow {
    // Written without dashes, since it is at once getopt's long name and the key of a settings
    // line.
    const char* szName;
    // '\0' when the option has no short letter; RowOf and the help text both test for it.
    char cShort;
    const char* szArgument;
    const char* szHelp;
    // A plain function pointer, so the lambdas in the table cannot capture: what they change goes
    // through pOptions. They write there only once the value is accepted.
    bool (*Apply)(CommandLine* pOptions, const char* szValue, std::string* pError);
};

// Its text is not compared anywhere: being non-null is what makes FlagOn answer false.
constexpr char kFlagOff[] = "no";

// A flag is on when given on the command line, and on or off as a settings line says.
bool FlagOn(const char* szValue) {
    // getopt_long leaves optarg null for an option without a value, which is the "on" case. Any
    // text at all reads as off, even "yes", so the words of a settings line must go through
    // ParseFlag first.
    return szValue == nullptr;
}

// A file named by an option; it must name something.
bool FileValue(const char* szOption, const char* szValue, std::string* pFile, std::string* pError) {
    // szValue is read without a null test, so a row that uses this must have an szArgument.
    // '--record=' is how an empty value gets here from the command line.
    if (*szValue == '\0') {
        *pError = std::string("option '--") + szOption + "' needs a file, not an empty value";
        return false;
    }
    *pFile = szValue;
    return true;
}

// A row's position is its identity in the parse: getopt_long reports kLongBase plus the index. The
// help lists the rows in this order too. A new row also becomes a settings key unless IsSetting
// names it.
const OptionRow kOptions[] = {
    {"data", 'd', "DIR", "play with the game's files in DIR instead of finding them",
     [](CommandLine* pOptions, const char* szValue, std::string* pError) {
         if (*szValue == '\0') {
             *pError = "option '--data' needs a folder, not an empty value";
             return false;
         }
         // Whether the folder exists is not tested here; ApplySetting does that for a line of the
         // settings file.
         pOptions->sDataDir = szValue;
         return true;
     }},
    {"quick-camera", '\0', nullptr, "let the camera pan 16 times as fast between turns",
     [](CommandLine* pOptions, const char* szValue, std::string*) {
         pOptions->bQuickCamera = FlagOn(szValue);
         return true;
     }},
    {"no-logo", '\0', nullptr, "start without the logo intro",
     [](CommandLine* pOptions, const char* szValue, std::string*) {
         pOptions->bNoLogo = FlagOn(szValue);
         return true;
     }},
    {"duel", '\0', nullptr, "two people, one tank each: the keyboard passes round",
     [](CommandLine* pOptions, const char* szValue, std::string*) {
         pOptions->bDuel = FlagOn(szValue);
         return true;
     }},
    {"host", '\0', nullptr, "host a duel over the network: wait for the other to join",
     [](CommandLine* pOptions, const char* szValue, std::string*) {
         pOptions->bHost = FlagOn(szValue);
         return true;
     }},
    {"join", '\0', "ADDRESS", "join the duel at ADDRESS[:PORT], or by an invite code",
     [](CommandLine* pOptions, const char* szValue, std::string* pError) {
         if (*szValue == '\0') {
             *pError = "option '--join' needs the other machine's address or an invite code";
             return false;
         }
         pOptions->sJoin = szValue;
         return true;
     }},
    {"invite", '\0', nullptr, "host a duel through a server, by an invite code",
     [](CommandLine* pOptions, const char* szValue, std::string*) {
         pOptions->bInvite = FlagOn(szValue);
         return true;
     }},
    {"server", '\0', "HOST", "the server of an invite, HOST[:PORT] (port 28732)",
     [](CommandLine* pOptions, const char* szValue, std::string* pError) {
         // The two parts serve as a check and are then dropped: sServer keeps the text as it was
         // given.
         std::string host;
         uint16_t nPort = 0;
         if (!net::SplitServer(szValue, &host, &nPort, pError)) {
             *pError = "option '--server': " + *pError;
             return false;
         }
         pOptions->sServer = szValue;
         return true;
     }},
    {"record", '\0', "FILE", "record the game into FILE, a replay to keep or share",
     [](CommandLine* pOptions, const char* szValue, std::string* pError) {
         return FileValue("record", szValue, &pOptions->sRecordFile, pError);
     }},
    {"replay", '\0', "FILE", "show the game recorded in FILE (Escape stops it)",
     [](CommandLine* pOptions, const char* szValue, std::string* pError) {
         return FileValue("replay", szValue, &pOptions->sReplayFile, pError);
     }},
    {"trace", '\0', "FILE", "write the game's events to FILE, one JSON object a line",
     [](CommandLine* pOptions, const char* szValue, std::string* pError) {
         return FileValue("trace", szValue, &pOptions->sTraceFile, pError);
     }},
    {"fullscreen", '\0', nullptr, "play on the whole screen (the default)",
     [](CommandLine* pOptions, const char* szValue, std::string*) {
         // 'fullscreen' and 'window' write the same field with opposite sense, so the later of the
         // two wins, and 'fullscreen = no' means the same as 'window = yes'.
         pOptions->nFullScreen = FlagOn(szValue) ? 1 : 0;
         return true;
     }},
    {"window", '\0', nullptr, "play in a window, as large as fits in whole steps",
     [](CommandLine* pOptions, const char* szValue, std::string*) {
         pOptions->nFullScreen = FlagOn(szValue) ? 0 : 1;
         return true;
     }},
    {"volume", '\0', "N", "sound at N percent, 0 to 100 (default 100)",
     [](CommandLine* pOptions, const char* szValue, std::string* pError) {
         // Digits only: no sign, no fraction, no unit; at most three of them.
         const size_t nDigits = std::strspn(szValue, "0123456789");
         // "100" gives 100 and "007" gives 7. "50%" has two digits but no end after them, "1000"
         // has four and "" has none, so all three give -1. The limit of three digits also keeps
         // atoi within range.
         const int nValue =
             nDigits > 0 && nDigits <= 3 && szValue[nDigits] == '\0' ? std::atoi(szValue) : -1;
         if (nValue < 0 || nValue > kMaxVolume) {
             *pError = std::string("option '--volume' needs a whole number from 0 to 100, not '") +
                       szValue + "'";
             return false;
         }
         pOptions->nVolume = nValue;
         return true;
     }},
    {"mute", '\0', nullptr, "play without sound (the sounds keep their timing)",
     [](CommandLine* pOptions, const char* szValue, std::string*) {
         pOptions->bMute = FlagOn(szValue);
         return true;
     }},
    {"scale", '\0', "HOW", "smooth, or integer: whole steps only, with a border",
     [](CommandLine* pOptions, const char* szValue, std::string* pError) {
         const std::string value = szValue;
         // An exact match in lower case; -1 marks a word that is neither.
         const int nScale = value == "smooth" ? 0 : value == "integer" ? 1 : -1;
         if (nScale < 0) {
             *pError = "option '--scale' needs smooth or integer, not '" + value + "'";
             return false;
         }
         pOptions->nScale = nScale;
         return true;
     }},
    {"help", 'h', nullptr, "show this help and exit",
     [](CommandLine* pOptions, const char*, std::string*) {
         // The parse goes on after this, so a mistake later on the line is reported instead of the
         // help.
         pOptions->bHelp = true;
         return true;
     }},
    {"version", 'V', nullptr, "show the version and exit",
     [](CommandLine* pOptions, const char*, std::string*) {
         pOptions->bVersion = true;
         return true;
     }},
};
constexpr int kOptionCount = static_cast<int>(sizeof(kOptions) / sizeof(kOptions[0]));

// getopt_long reports a long option by this value plus its row; short letters stay below it.
constexpr int kLongBase = 256;

// Turns what getopt_long returned, or left in optopt, back into a row: 256 is the first row by its
// long name, and 'd' finds the same row by its letter. Null when nothing matches.
const OptionRow* RowOf(int nValue) {
    if (nValue >= kLongBase && nValue < kLongBase + kOptionCount)
        return &kOptions[nValue - kLongBase];
    // The '\0' test keeps a value of 0, which getopt leaves for an unknown long option, from
    // matching the rows that have no letter.
    for (const OptionRow& row : kOptions)
        if (row.cShort != '\0' && row.cShort == nValue)
            return &row;
    return nullptr;
}

std::string Spelling(const OptionRow& row) {
    return std::string("--") + row.szName;
}

// Options that do something once rather than choose how the game plays.
bool IsSetting(const OptionRow& row) {
    // Whom to play with over the network is chosen for each game, not kept.
    for (const char* szName : {"help", "version", "host", "join", "invite"}) {
        // The names must be spelled as in kOptions: a row renamed there but not here would become
        // a setting.
        if (std::strcmp(row.szName, szName) == 0)
            return false;
    }
    return true;
}

// The words a settings line may use for a flag.
bool ParseFlag(const std::string& value, bool* pbOn) {
    // The words are compared exactly, so "Yes" is refused. *pbOn is left alone when the answer is
    // false.
    for (const char* szOn : {"yes", "true", "on", "1"}) {
        if (value == szOn) {
            *pbOn = true;
            return true;
        }
    }
    for (const char* szOff : {"no", "false", "off", "0"}) {
        if (value == szOff) {
            *pbOn = false;
            return true;
        }
    }
    return false;
}

// The settings file as --help names it: the path in full, or the rule when there is no home.
std::string SettingsPathForHelp() {
    const std::string path = SettingsFilePath();
    return path.empty() ? std::string("$XDG_CONFIG_HOME/corvale/") + kSettingsFileName : path;
}

}  // namespace

// Sets what the command line names and leaves the other fields of *pOptions as they were, which
// lets ReadOptions lay it over the file's choices. On false *pError holds the reason, and
// *pOptions may already hold the options read before the mistake.
bool ParseCommandLine(int argc, char* argv[], CommandLine* pOptions, std::string* pError) {
    // ':' first: a missing value comes back as ':' rather than '?', and nothing is printed.
    std::string shortOptions = ":";
    std::vector<option> longOptions;
    for (int i = 0; i < kOptionCount; ++i) {
        const OptionRow& row = kOptions[i];
        // With the third member null, getopt_long returns the fourth: 256 for --data, 257 for
        // --quick-camera. The names are not copied, but they live as long as the table.
        longOptions.push_back({row.szName,
                               row.szArgument != nullptr ? required_argument : no_argument, nullptr,
                               kLongBase + i});
        if (row.cShort != '\0') {
            // A colon after a letter says that it takes a value; with the present table the string
            // becomes ":d:hV".
            shortOptions += row.cShort;
            if (row.szArgument != nullptr)
                shortOptions += ':';
        }
    }
    // getopt_long finds the end of the array by this row of zeros.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt keeps its place in globals: start afresh, and print nothing of its own.
    optind = 0;
    opterr = 0;
    for (;;) {
        // getopt_long also accepts an unambiguous beginning of a long name, so '--vol 50' sets the
        // volume. A new row with a similar name can make such a short form ambiguous.
        const int nValue =
            getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        if (nValue == -1)
            break;
        if (nValue == ':') {
            // optopt holds the letter after '-d' and 256 after '--data', and both lead to the same
            // row. szArgument is not null here, since ':' comes back for options that need a
            // value.
            const OptionRow* pRow = RowOf(optopt);
            *pError = pRow != nullptr ? "option '" + Spelling(*pRow) + "' needs a value (" +
                                            pRow->szArgument + ")"
                                      : std::string("an option needs a value");
            return false;
        }
        if (nValue == '?') {
            // Three cases share '?'. '--mute=1' leaves the row's long value in optopt; an unknown
            // '-x' leaves the letter; an unknown long option leaves 0, and its text is then the
            // word getopt has just passed, argv[optind - 1].
            const OptionRow* pRow = RowOf(optopt);
            if (pRow != nullptr && optopt >= kLongBase)
                *pError = "option '" + Spelling(*pRow) + "' takes no value";
            else if (optopt != 0)
                *pError = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
            else
                *pError = std::string("unknown option '") + argv[optind - 1] + "'";
            *pError += " (see '" + std::string(kProgram) + " --help')";
            return false;
        }
        const OptionRow* pRow = RowOf(nValue);
        if (pRow == nullptr) {
            *pError = "unknown option";
            return false;
        }
        // optarg is null for a flag, which FlagOn takes as on. Apply has already written *pError
        // when it fails.
        if (!pRow->Apply(pOptions, optarg, pError))
            return false;
    }
    // Tested after the loop because the two options may come in either order.
    if (!pOptions->sRecordFile.empty() && !pOptions->sReplayFile.empty()) {
        *pError = "options '--record' and '--replay' do not go together (see '" +
                  std::string(kProgram) + " --help')";
        return false;
    }
    // --host may be followed by its port.
    if (pOptions->bHost && optind < argc && argv[optind][0] >= '0' && argv[optind][0] <= '9') {
        // The table gives --host no value, so getopt leaves the port among the plain arguments. A
        // word that does not start with a digit is left for the check for unexpected arguments
        // below.
        char* pEnd = nullptr;
        const long nPort = std::strtol(argv[optind], &pEnd, 10);
        // "4000x" stops strtol at the 'x' and is refused. A number too large for a long comes back
        // as the largest long, so the range test catches it too.
        if (*pEnd != '\0' || nPort < 1 || nPort > 65535) {
            *pError = std::string("'") + argv[optind] + "' is not a port for '--host' (1 to 65535)";
            return false;
        }
        pOptions->nHostPort = static_cast<int>(nPort);
        // Steps past the port, or the check for leftover arguments would refuse it. In '--host
        // 4000 5000' the second number is still unexpected.
        ++optind;
    }
    if (pOptions->bHost && !pOptions->sJoin.empty()) {
        *pError =
            "options '--host' and '--join' do not go together: one side hosts, the other "
            "joins";
        return false;
    }
    if (pOptions->bInvite && (pOptions->bHost || !pOptions->sJoin.empty())) {
        *pError =
            "option '--invite' makes a room for the other to join: no '--host' or '--join' "
            "with it";
        return false;
    }
    if ((pOptions->bHost || pOptions->bInvite || !pOptions->sJoin.empty()) &&
        !pOptions->sReplayFile.empty()) {
        *pError = "a replay is played alone: no '--host', '--invite' or '--join' with '--replay'";
        return false;
    }
    if (optind < argc) {
        *pError = std::string("unexpected argument '") + argv[optind] + "' (see '" + kProgram +
                  " --help')";
        return false;
    }
    return true;
}

// Applies one line of the settings file. A refused line leaves *pOptions unchanged and its reason
// in *pWhy.
bool ApplySetting(CommandLine* pOptions, const std::string& key, const std::string& value,
                  std::string* pWhy) {
    const OptionRow* pRow = nullptr;
    // Keys are the full long names; letters and shortened names do not count. A name that
    // IsSetting excludes gets the same answer as an unknown one.
    for (const OptionRow& row : kOptions) {
        if (key == row.szName && IsSetting(row))
            pRow = &row;
    }
    if (pRow == nullptr) {
        *pWhy = "no setting '" + key + "'";
        return false;
    }
    if (pRow->szArgument != nullptr) {
        // A folder named on the command line must be there; one left in the file from an
        // earlier install is only a warning, and the game finds its files as usual.
        struct stat st;
        // st is filled only when stat succeeds, so that test must come first. An empty value fails
        // stat and is refused here as well.
        if (key == "data" && (stat(value.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
            *pWhy = "no folder " + value;
            return false;
        }
        return pRow->Apply(pOptions, value.c_str(), pWhy);
    }
    bool bOn = false;
    if (!ParseFlag(value, &bOn)) {
        *pWhy = "'" + key + "' is yes or no, not '" + value + "'";
        return false;
    }
    // Null makes the flag look as if given on the command line. 'window = no' passes kFlagOff
    // instead and so sets nFullScreen to 1.
    return pRow->Apply(pOptions, bOn ? nullptr : kFlagOff, pWhy);
}

// *pOptions is written only on success. *pFromFile receives the file's choices before the command
// line is laid over them, and is left untouched when the run ends early for help or version.
bool ReadOptions(int argc, char* argv[], const std::string& settingsPath, FILE* pWarn,
                 CommandLine* pOptions, CommandLine* pFromFile, std::string* pError) {
    // Apart from help and version, this first result is thrown away.
    CommandLine given;
    if (!ParseCommandLine(argc, argv, &given, pError))
        return false;
    if (given.bHelp || given.bVersion) {
        *pOptions = given;
        return true;
    }
    CommandLine options;
    if (!settingsPath.empty()) {
        // The lambda captures nothing; the CommandLine to fill travels through pUser.
        const SettingHandler pfnApply = [](void* pUser, const std::string& key,
                                           const std::string& value, std::string* pWhy) {
            return ApplySetting(static_cast<CommandLine*>(pUser), key, value, pWhy);
        };
        ReadSettingsFile(settingsPath, pfnApply, &options, pWarn);
    }
    *pFromFile = options;
    // The same command line again, now over the file's choices: it cannot fail a second time.
    if (!ParseCommandLine(argc, argv, &options, pError))
        return false;
    // Checked on the merged options, since the server may come from the file while --invite or the
    // code comes from the command line.
    if ((options.bInvite || JoinsByCode(options)) && options.sServer.empty()) {
        *pError = std::string(options.bInvite ? "'--invite'" : "an invite code") +
                  " needs a server: give '--server HOST[:PORT]', or put 'server = HOST[:PORT]' "
                  "in " +
                  SettingsPathForHelp();
        return false;
    }
    *pOptions = options;
    return true;
}

bool JoinsByCode(const CommandLine& options) {
    // IsInviteCode wants somewhere to put the code, but only its answer is used here.
    std::string code;
    return net::IsInviteCode(options.sJoin, &code);
}

// Writes nothing and returns true when there is no settings path or the mode is the one the file
// gave. Any nonzero nFileFullScreen counts as full screen: 1 with true writes nothing, 0 with true
// writes 'fullscreen'.
bool SaveDisplayMode(const std::string& settingsPath, int nFileFullScreen, bool bFullScreen,
                     FILE* pWarn) {
    if (settingsPath.empty() || bFullScreen == (nFileFullScreen != 0))
        return true;
    // Either key decides nFullScreen when the file is read, so the opposite key is handed over
    // along with the one written.
    if (bFullScreen)
        return WriteSetting(settingsPath, "fullscreen", "yes", {"window"}, pWarn);
    return WriteSetting(settingsPath, "window", "yes", {"fullscreen"}, pWarn);
}

std::string CommandLineHelp() {
    std::string text = std::string("Usage: ") + kProgram +
                       " [OPTION]...\n"
                       "Corvale, a turn-based artillery game: your tank against the computer's\n"
                       "on five stages.\n\n";
    std::vector<std::string> heads;
    size_t nWidest = 0;
    // The first pass builds the left column and finds its widest entry; the descriptions can be
    // lined up only once that is known.
    for (const OptionRow& row : kOptions) {
        // Six spaces take the place of "  -d, ", so the long names start in the same column with
        // or without a letter.
        std::string head = row.cShort != '\0' ? std::string("  -") + row.cShort + ", " : "      ";
        head += Spelling(row);
        // The port of --host is read outside getopt, so its row has no szArgument and the help
        // adds it by name.
        if (row.szArgument != nullptr)
            head += std::string(" ") + row.szArgument;
        else if (std::strcmp(row.szName, "host") == 0)
            head += " [PORT]";
        nWidest = head.size() > nWidest ? head.size() : nWidest;
        heads.push_back(head);
    }
    // nWidest is the largest size, so the count of spaces cannot go below two. At present it is
    // 20, from '--quick-camera' and '--join ADDRESS'; '  -d, --data DIR' is 16 long and gets six
    // spaces.
    for (int i = 0; i < kOptionCount; ++i)
        text +=
            heads[i] + std::string(nWidest + 2 - heads[i].size(), ' ') + kOptions[i].szHelp + "\n";
    // The ports in this text come from the constants in net, but the --server row spells its
    // number out, so a new default must be carried into that string as well.
    text +=
        "\nWithout --data the game plays in the folder it is started in when the game's\n"
        "files are there; else in the installed folder, ../share/games/corvale from the\n"
        "program's own folder; else in data/ beside the program.\n\n"
        "Settings are read first from\n  " +
        SettingsPathForHelp() +
        "\n"
        "as 'key = value' lines whose keys are the long options' names (no-logo = yes,\n"
        "data = DIR); the command line overrides them. At exit the game writes the\n"
        "display mode back there.\n\n"
        "Keys: arrows drive and aim, Space charges and fires, Escape quits. In a duel\n"
        "they drive the tank whose turn it is; with two gamepads each drives its own.\n"
        "Alt+Enter switches between full screen and a window; F12 saves a screenshot in\n"
        "your pictures folder. A gamepad plays too: D-pad or left stick, A, Start, Back.\n\n"
        "Over the network one person starts 'corvale --duel --host' and the other\n"
        "'corvale --duel --join ADDRESS'; the port is " +
        std::to_string(net::kDefaultPort) +
        " (UDP) unless given. The\n"
        "host's tank is the first; whoever acts leads and the other machine follows.\n"
        "Through a server instead (no port to open): one person starts\n"
        "'corvale --duel --invite', which prints an invite code and shows it, and the\n"
        "other 'corvale --duel --join XXXX-XXXX'; both name the server with\n"
        "--server HOST[:PORT] (port " +
        std::to_string(net::kDefaultServerPort) +
        ", TCP) or a 'server =' line in the settings.\n"
        "Exit status: 0 the duel ended or you left it, 3 the other person left or was\n"
        "lost, 4 the two games went out of step, 5 the two sides differ (version, data\n"
        "or settings), 6 no connection, 7 the other side sent what cannot be used,\n"
        "8 the server cannot be reached, 9 the server refuses (no room has that code,\n"
        "the room is full, a limit), 10 the server went away during the duel.\n";
    return text;
}

std::string CommandLineVersion() {
    return std::string(kProgram) + " " + CORVALE_VERSION + "\n";
}
