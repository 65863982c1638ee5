// corvale-server's command line: where it listens, what it serves, and its limits, each with a
// default for a small public server and a getopt_long option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace server {

struct Limits {
    // Connections open at once, in all and from one address (an IPv6 address counts by its
    // /64, which one household holds whole).
    int nMaxClients = 2000;
    int nMaxConnectionsPerAddress = 16;
    // Rooms made from one address that are waiting or playing.
    int nMaxRoomsPerAddress = 8;
    // One WebSocket message, reassembled: a duel's largest is about 32 KiB.
    size_t nMaxMessageBytes = 64 * 1024;
    // What a client may send: this many bytes a second on average, in bursts of at most
    // nBurstBytes (at least two messages of the largest size).
    size_t nBytesPerSecond = 256 * 1024;
    size_t nBurstBytes = 1024 * 1024;
    // What waits to be sent to one client: a reader slower than its side's writer is dropped
    // here, never buffered without bound.
    size_t nMaxQueueBytes = 256 * 1024;
    // From the connection to the room said (make or join), and with nothing heard from a client
    // (a ping goes out after a third of it; a live client's pong answers it).
    int64_t nHelloMs = 10 * 1000;
    int64_t nIdleMs = 60 * 1000;
    // A code nobody joined is forgotten this long after it was made.
    int64_t nCodeLifetimeMs = 10 * 60 * 1000;
};

struct Options {
    std::string listen;  // empty: every address, IPv6 and IPv4
    uint16_t nPort = 28732;
    std::string webDir;  // empty: no files served
    // A reverse proxy on this address (nginx in front, for https): its connections count by
    // the client's address it gives in X-Real-IP, not by its own.
    std::string proxy;
    Limits limits;
};

enum class OptionsResult { kRun, kHelp, kVersion, kBad };

// Reads the command line. kBad leaves the one line to print in ERROR.
OptionsResult ParseOptions(int argc, char** argv, Options& out, std::string& error);

// The text of --help.
std::string HelpText();

}  // namespace server
