// The command line, read with getopt_long from one table of options.
#include "app/command_line.h"

#include <getopt.h>

#include <cstddef>
#include <vector>

#include "corvale_version.h"

namespace {

constexpr char kProgram[] = "corvale";

// One option: how it is written, what --help says of it, and what it sets. szArgument is the
// value's name in --help, null for an option that takes no value. Apply gets the value (null
// for a flag); it returns false with one line in *pError when the value will not do.
struct OptionRow {
    const char* szName;
    char cShort;
    const char* szArgument;
    const char* szHelp;
    bool (*Apply)(CommandLine* pOptions, const char* szValue, std::string* pError);
};

const OptionRow kOptions[] = {
    {"data", 'd', "DIR", "play with the game's files in DIR instead of finding them",
     [](CommandLine* pOptions, const char* szValue, std::string* pError) {
         if (*szValue == '\0') {
             *pError = "option '--data' needs a folder, not an empty value";
             return false;
         }
         pOptions->sDataDir = szValue;
         return true;
     }},
    {"help", 'h', nullptr, "show this help and exit",
     [](CommandLine* pOptions, const char*, std::string*) {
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

const OptionRow* RowOf(int nValue) {
    if (nValue >= kLongBase && nValue < kLongBase + kOptionCount)
        return &kOptions[nValue - kLongBase];
    for (const OptionRow& row : kOptions)
        if (row.cShort != '\0' && row.cShort == nValue)
            return &row;
    return nullptr;
}

std::string Spelling(const OptionRow& row) {
    return std::string("--") + row.szName;
}

}  // namespace

bool ParseCommandLine(int argc, char* argv[], CommandLine* pOptions, std::string* pError) {
    // ':' first: a missing value comes back as ':' rather than '?', and nothing is printed.
    std::string shortOptions = ":";
    std::vector<option> longOptions;
    for (int i = 0; i < kOptionCount; ++i) {
        const OptionRow& row = kOptions[i];
        longOptions.push_back({row.szName,
                               row.szArgument != nullptr ? required_argument : no_argument, nullptr,
                               kLongBase + i});
        if (row.cShort != '\0') {
            shortOptions += row.cShort;
            if (row.szArgument != nullptr)
                shortOptions += ':';
        }
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt keeps its place in globals: start afresh, and print nothing of its own.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int nValue =
            getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        if (nValue == -1)
            break;
        if (nValue == ':') {
            const OptionRow* pRow = RowOf(optopt);
            *pError = pRow != nullptr ? "option '" + Spelling(*pRow) + "' needs a value (" +
                                            pRow->szArgument + ")"
                                      : std::string("an option needs a value");
            return false;
        }
        if (nValue == '?') {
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
        if (!pRow->Apply(pOptions, optarg, pError))
            return false;
    }
    if (optind < argc) {
        *pError = std::string("unexpected argument '") + argv[optind] + "' (see '" + kProgram +
                  " --help')";
        return false;
    }
    return true;
}

std::string CommandLineHelp() {
    std::string text = std::string("Usage: ") + kProgram +
                       " [OPTION]...\n"
                       "Corvale, a turn-based artillery game: your tank against the computer's\n"
                       "on five stages.\n\n";
    std::vector<std::string> heads;
    size_t nWidest = 0;
    for (const OptionRow& row : kOptions) {
        std::string head = row.cShort != '\0' ? std::string("  -") + row.cShort + ", " : "      ";
        head += Spelling(row);
        if (row.szArgument != nullptr)
            head += std::string(" ") + row.szArgument;
        nWidest = head.size() > nWidest ? head.size() : nWidest;
        heads.push_back(head);
    }
    for (int i = 0; i < kOptionCount; ++i)
        text +=
            heads[i] + std::string(nWidest + 2 - heads[i].size(), ' ') + kOptions[i].szHelp + "\n";
    text +=
        "\nWithout --data the game plays in the folder it is started in when the game's\n"
        "files are there; else in the installed folder, ../share/games/corvale from the\n"
        "program's own folder; else in data/ beside the program.\n\n"
        "Keys: arrows drive and aim, Space charges and fires, Escape quits.\n";
    return text;
}

std::string CommandLineVersion() {
    return std::string(kProgram) + " " + CORVALE_VERSION + "\n";
}
