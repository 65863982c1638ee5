// corvale-server: pairs two players of Corvale by an invite code and passes their duel's
// messages between them, over one TCP port that speaks HTTP and WebSocket.
#include <cstdio>
#include <string>

#include "corvale_version.h"
#include "server/event_loop.h"
#include "server/options.h"

int main(int argc, char** argv) {
    server::Options options;
    std::string error;
    switch (server::ParseOptions(argc, argv, options, error)) {
        case server::OptionsResult::kHelp:
            std::fputs(server::HelpText().c_str(), stdout);
            return 0;
        case server::OptionsResult::kVersion:
            std::puts("corvale-server " CORVALE_VERSION);
            return 0;
        case server::OptionsResult::kBad:
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        case server::OptionsResult::kRun:
            break;
    }
    const int rc = server::RunServer(options, error);
    if (rc != 0)
        std::fprintf(stderr, "corvale-server: %s\n", error.c_str());
    return rc;
}
