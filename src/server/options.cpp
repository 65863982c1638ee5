/*
 * Turns argv into an Options record, or into a single line saying why it cannot. ParseOptions
 * starts from the defaults and lets getopt_long walk the arguments; option values go through one
 * of three small readers, which check syntax and range together, or are taken as text that must
 * not be empty. The first bad option ends the parse, so the caller may use the record only after
 * kRun. HelpText prints its limits from a default Limits, so a default changed there shows in the
 * help by itself.
 */
#include "server/options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace server {

namespace {

// The ids with a short form are the letters themselves, so -p and --port arrive at the same case
// below. The long-only ones start at 1000, above any character value, so that they cannot be
// mistaken for a letter.
enum OptionId {
    OPT_LISTEN = 'l',
    OPT_PORT = 'p',
    OPT_WEB = 'w',
    OPT_HELP = 'h',
    OPT_VERSION = 'V',
    OPT_MAX_CLIENTS = 1000,
    OPT_MAX_PER_ADDRESS,
    OPT_MAX_ROOMS_PER_ADDRESS,
    OPT_MAX_MESSAGE,
    OPT_MAX_RATE,
    OPT_MAX_BURST,
    OPT_MAX_QUEUE,
    OPT_HELLO_TIME,
    OPT_IDLE_TIME,
    OPT_CODE_LIFETIME,
    OPT_PROXY,
};

// getopt_long needs the all-null last row to know where the table ends. An option with a short
// form must also stand in the letter string given to getopt_long in ParseOptions.
const option kLongOptions[] = {
    {"listen", required_argument, nullptr, OPT_LISTEN},
    {"port", required_argument, nullptr, OPT_PORT},
    {"web", required_argument, nullptr, OPT_WEB},
    {"max-clients", required_argument, nullptr, OPT_MAX_CLIENTS},
    {"max-per-address", required_argument, nullptr, OPT_MAX_PER_ADDRESS},
    {"max-rooms-per-address", required_argument, nullptr, OPT_MAX_ROOMS_PER_ADDRESS},
    {"max-message", required_argument, nullptr, OPT_MAX_MESSAGE},
    {"max-rate", required_argument, nullptr, OPT_MAX_RATE},
    {"max-burst", required_argument, nullptr, OPT_MAX_BURST},
    {"max-queue", required_argument, nullptr, OPT_MAX_QUEUE},
    {"hello-time", required_argument, nullptr, OPT_HELLO_TIME},
    {"idle-time", required_argument, nullptr, OPT_IDLE_TIME},
    {"code-lifetime", required_argument, nullptr, OPT_CODE_LIFETIME},
    {"proxy", required_argument, nullptr, OPT_PROXY},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// Error lines name the long form whichever was typed: a bad -p is reported as --port. The test of
// o.name skips the table's closing row, whose name is null.
std::string NameOf(int c) {
    for (const option& o : kLongOptions)
        if (o.val == c && o.name)
            return o.name;
    return "?";
}

// A whole number from nLeast to nMost, nothing else in the text.
bool ReadCount(const char* text, long long nLeast, long long nMost, long long& n) {
    // An empty text has to be turned away here: strtoll would read it as 0 without setting an
    // error, and 0 is a valid port.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    n = std::strtoll(text, &end, 10);
    // The end pointer must have reached the terminator, so "80x" fails though 80 was read. N is
    // written even when the answer is false; callers must look at the result first.
    return errno == 0 && *end == '\0' && n >= nLeast && n <= nMost;
}

// A size in bytes, with an optional K or M (binary: 1024 and 1048576).
bool ReadBytes(const char* text, long long nLeast, long long nMost, size_t& out) {
    // For example "64K" becomes "64" with a scale of 1024, and gives 65536. A lone "K" leaves an
    // empty text, which ReadCount rejects.
    std::string s = text ? text : "";
    long long nScale = 1;
    if (!s.empty() && (s.back() == 'K' || s.back() == 'k')) {
        nScale = 1024;
        s.pop_back();
    } else if (!s.empty() && (s.back() == 'M' || s.back() == 'm')) {
        nScale = 1024 * 1024;
        s.pop_back();
    }
    long long n = 0;
    // The ceiling is divided by the scale before the number is read, so the product cannot
    // overflow: with a ceiling of 1 GiB, an M value may be at most 1024. The floor is checked on
    // the product, in bytes. OUT keeps its old value on failure.
    if (!ReadCount(s.c_str(), 0, nMost / nScale, n) || n * nScale < nLeast)
        return false;
    out = static_cast<size_t>(n * nScale);
    return true;
}

// Seconds, a fraction allowed (0.5), from a millisecond to a day.
bool ReadSeconds(const char* text, int64_t& nMs) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text, &end);
    // strtod also accepts words such as "inf" and "nan". A NaN would pass both range comparisons,
    // since each is false for it, so isfinite must be asked as well.
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0.001 || seconds > 86400)
        return false;
    // Rounded, not cut, because a decimal fraction may sit just below its true value as a double:
    // 0.5 gives 500 and the least value, 0.001, gives 1.
    nMs = static_cast<int64_t>(std::llround(seconds * 1000));
    return true;
}

}  // namespace

std::string HelpText() {
    // Sizes are shown in whole KiB and times in whole seconds, both by integer division: 65536
    // prints as 64K and 600000 ms as 600. The default port is plain text further down and has to
    // be kept equal to the one in Options by hand.
    const Limits d;
    auto kib = [](size_t n) { return std::to_string(n / 1024) + "K"; };
    return "usage: corvale-server [OPTION]...\n"
           "Pairs two players of Corvale by an invite code and relays their duel over WebSocket;\n"
           "serves the game's page too when given its folder.\n"
           "\n"
           "  -l, --listen ADDRESS   listen on this address only (default: every address,\n"
           "                         IPv6 and IPv4)\n"
           "  -p, --port N           the TCP port (default 28732; 0: one the system picks)\n"
           "  -w, --web DIR          serve the files of DIR (the page's folder)\n"
           "      --proxy ADDRESS    a reverse proxy there (nginx for https): its clients\n"
           "                         count by the address it gives in X-Real-IP\n"
           "      --max-clients N    connections open at once, in all (default " +
           std::to_string(d.nMaxClients) +
           ")\n"
           "      --max-per-address N  connections from one address (default " +
           std::to_string(d.nMaxConnectionsPerAddress) +
           ")\n"
           "      --max-rooms-per-address N  rooms from one address (default " +
           std::to_string(d.nMaxRoomsPerAddress) +
           ")\n"
           "      --max-message BYTES  one message (default " +
           kib(d.nMaxMessageBytes) +
           ")\n"
           "      --max-rate BYTES   bytes a second one client may send (default " +
           kib(d.nBytesPerSecond) +
           ")\n"
           "      --max-burst BYTES  bytes one client may send at once above that (default " +
           kib(d.nBurstBytes) +
           ")\n"
           "      --max-queue BYTES  bytes waiting for one client before it is dropped\n"
           "                         as too slow (default " +
           kib(d.nMaxQueueBytes) +
           ")\n"
           "      --hello-time SECONDS  to say which room, from the connection (default " +
           std::to_string(d.nHelloMs / 1000) +
           ")\n"
           "      --idle-time SECONDS   with nothing heard from a client (default " +
           std::to_string(d.nIdleMs / 1000) +
           ")\n"
           "      --code-lifetime SECONDS  a code nobody joined is forgotten (default " +
           std::to_string(d.nCodeLifetimeMs / 1000) +
           ")\n"
           "  -h, --help             this text\n"
           "  -V, --version          the version\n"
           "\n"
           "BYTES may end in K or M. Its log goes to stderr; SIGTERM or SIGINT ends it.\n";
}

OptionsResult ParseOptions(int argc, char** argv, Options& out, std::string& error) {
    // OUT is reset first, so nothing from an earlier parse stays. getopt_long keeps its position
    // in globals: optind goes back to 1 to start at the first argument, and opterr at 0 stops it
    // from printing messages of its own.
    out = Options();
    opterr = 0;
    optind = 1;
    // This ceiling lets a checked count fit an int, so the casts below lose nothing.
    constexpr long long kMaxCount = 1000000;
    constexpr long long kMaxBytes = 1LL << 30;
    int c;
    // The leading colon in the letter string makes a missing value come back as ':' and not '?',
    // which lets the two mistakes have different messages.
    while ((c = getopt_long(argc, argv, ":l:p:w:hV", kLongOptions, nullptr)) != -1) {
        long long n = 0;
        bool bGood = true;
        switch (c) {
            case OPT_LISTEN:
                out.listen = optarg;
                bGood = !out.listen.empty();
                break;
            case OPT_PORT:
                bGood = ReadCount(optarg, 0, 65535, n);
                // Stored before bGood is looked at; a number out of range is cut to 16 bits here,
                // but the check after the switch then returns kBad.
                out.nPort = static_cast<uint16_t>(n);
                break;
            case OPT_WEB:
                out.webDir = optarg;
                bGood = !out.webDir.empty();
                break;
            case OPT_MAX_CLIENTS:
                bGood = ReadCount(optarg, 1, kMaxCount, n);
                out.limits.nMaxClients = static_cast<int>(n);
                break;
            case OPT_MAX_PER_ADDRESS:
                bGood = ReadCount(optarg, 1, kMaxCount, n);
                out.limits.nMaxConnectionsPerAddress = static_cast<int>(n);
                break;
            case OPT_MAX_ROOMS_PER_ADDRESS:
                bGood = ReadCount(optarg, 1, kMaxCount, n);
                out.limits.nMaxRoomsPerAddress = static_cast<int>(n);
                break;
            case OPT_MAX_MESSAGE:
                // The relay's own words must fit.
                bGood = ReadBytes(optarg, 256, kMaxBytes, out.limits.nMaxMessageBytes);
                break;
            case OPT_MAX_RATE:
                bGood = ReadBytes(optarg, 1, kMaxBytes, out.limits.nBytesPerSecond);
                break;
            case OPT_MAX_BURST:
                bGood = ReadBytes(optarg, 1, kMaxBytes, out.limits.nBurstBytes);
                break;
            case OPT_MAX_QUEUE:
                bGood = ReadBytes(optarg, 256, kMaxBytes, out.limits.nMaxQueueBytes);
                break;
            case OPT_HELLO_TIME:
                bGood = ReadSeconds(optarg, out.limits.nHelloMs);
                break;
            case OPT_IDLE_TIME:
                bGood = ReadSeconds(optarg, out.limits.nIdleMs);
                break;
            case OPT_CODE_LIFETIME:
                bGood = ReadSeconds(optarg, out.limits.nCodeLifetimeMs);
                break;
            case OPT_PROXY:
                out.proxy = optarg;
                bGood = !out.proxy.empty();
                break;
            case OPT_HELP:
                // Help and version end the parse at once: what follows them is not checked, while
                // a mistake before them is reported first.
                return OptionsResult::kHelp;
            case OPT_VERSION:
                return OptionsResult::kVersion;
            case ':':
                error = "corvale-server: " + std::string(argv[optind - 1]) + " needs a value";
                return OptionsResult::kBad;
            default:
                error = "corvale-server: unknown option " + std::string(argv[optind - 1]) +
                        " (corvale-server --help lists them)";
                return OptionsResult::kBad;
        }
        // The shared check for the cases that take a value, so optarg is set whenever it is
        // reached.
        if (!bGood) {
            error = "corvale-server: bad value '" + std::string(optarg) + "' for --" + NameOf(c);
            return OptionsResult::kBad;
        }
    }
    // An argument that belongs to no option is an error and is not ignored, so a forgotten dash
    // cannot start a server with settings nobody meant.
    if (optind < argc) {
        error = "corvale-server: stray argument '" + std::string(argv[optind]) + "'";
        return OptionsResult::kBad;
    }
    return OptionsResult::kRun;
}

}  // namespace server
