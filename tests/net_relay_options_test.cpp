// The duel through a server as a person asks for it: --invite, --server and --join with a code
// on the command line and in the settings file (app/command_line.h), and telling a code from an
// address and reading a server's address (host/net/relay_transport.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "host/net/relay_transport.h"

namespace {

struct Read {
    bool bOk = false;
    CommandLine options;
    std::string error;
};

Read ReadWith(const std::string& settings, std::vector<std::string> args) {
    const std::string path =
        testing::TempDir() + "/relay_options_" + std::to_string(getpid()) + ".conf";
    std::ofstream(path) << settings;
    args.insert(args.begin(), "corvale");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Read read;
    CommandLine fromFile;
    FILE* pWarn = std::fopen("/dev/null", "w");
    read.bOk = ReadOptions(static_cast<int>(args.size()), argv.data(), path, pWarn, &read.options,
                           &fromFile, &read.error);
    std::fclose(pWarn);
    std::remove(path.c_str());
    return read;
}

TEST(RelayOptionsTest, AnInviteOrACodeTakesItsServerFromTheCommandLineOrTheFile) {
    struct Case {
        const char* what;
        std::string settings;
        std::vector<std::string> args;
        bool bOk;
        std::string server;  // or the start of the error
    };
    const std::vector<Case> cases = {
        {"invite, server given",
         "",
         {"--duel", "--invite", "--server", "h.example:4000"},
         true,
         "h.example:4000"},
        {"invite, server from the file",
         "server = duels.example\n",
         {"--invite"},
         true,
         "duels.example"},
        {"the command line over the file",
         "server = a.example\n",
         {"--invite", "--server", "[::1]:5"},
         true,
         "[::1]:5"},
        {"a code, server from the file",
         "server = duels.example\n",
         {"--join", "7k3m-q9zx"},
         true,
         "duels.example"},
        {"invite without a server", "", {"--invite"}, false, "'--invite' needs a server"},
        {"a code without a server",
         "",
         {"--join", "7K3M-Q9ZX"},
         false,
         "an invite code needs a server"},
        {"an address needs none", "", {"--join", "192.168.1.20"}, true, ""},
        {"invite with host",
         "server = s\n",
         {"--invite", "--host"},
         false,
         "option '--invite' makes a room"},
        {"invite with join",
         "server = s\n",
         {"--invite", "--join", "7K3M-Q9ZX"},
         false,
         "option '--invite' makes a room"},
        {"invite with replay",
         "server = s\n",
         {"--invite", "--replay", "r"},
         false,
         "a replay is played alone"},
        {"a bad port", "", {"--server", "h:99999"}, false, "option '--server': '99999'"},
        {"no host", "", {"--server", ":80"}, false, "option '--server'"},
        // A line of the file that will not do is warned of and left out, as any other.
        {"a bad server in the file",
         "server = a b\n",
         {"--invite"},
         false,
         "'--invite' needs a server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = ReadWith(c.settings, c.args);
        ASSERT_EQ(read.bOk, c.bOk) << read.error;
        if (c.bOk) {
            EXPECT_EQ(read.options.sServer, c.server);
        } else {
            EXPECT_EQ(read.error.rfind(c.server, 0), 0u) << read.error;
        }
    }
    // Whom to play with is chosen for each game: --invite is no setting.
    EXPECT_FALSE(ReadWith("invite = yes\nserver = s\n", {}).options.bInvite);
}

TEST(RelayOptionsTest, ACodeIsToldFromAnAddressByItsForm) {
    struct Case {
        const char* text;
        bool bCode;
        const char* normal;
    };
    const Case cases[] = {
        {"7K3M-Q9ZX", true, "7K3M-Q9ZX"},
        {"7k3m-q9zx", true, "7K3M-Q9ZX"},
        // Look-alikes read as what they stand for.
        {"OIL0-abcd", true, "0110-ABCD"},
        // Without the dash it may be a machine's name; with a port or a dot it is an address.
        {"7K3MQ9ZX", false, ""},
        {"gamebox1", false, ""},
        {"home-box:28731", false, ""},
        {"192.168.1.20", false, ""},
        {"::1", false, ""},
        {"7K3M-Q9ZU", false, ""},  // U is no symbol of the code
        {"7K3M-Q9Z", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string normal;
        EXPECT_EQ(net::IsInviteCode(c.text, &normal), c.bCode);
        if (c.bCode) {
            EXPECT_EQ(normal, c.normal);
        }
    }
}

TEST(RelayOptionsTest, AServersAddressIsReadWithItsPortOrTheDefault) {
    struct Case {
        const char* text;
        bool bOk;
        const char* host;
        uint16_t nPort;
    };
    const Case cases[] = {
        {"duels.example", true, "duels.example", 28732},
        {"duels.example:443", true, "duels.example", 443},
        {"10.0.0.1:1", true, "10.0.0.1", 1},
        {"[2001:db8::5]:30000", true, "2001:db8::5", 30000},
        {"[::1]", true, "::1", 28732},
        {"2001:db8::5", true, "2001:db8::5", 28732},
        {"h:0", false, "", 0},
        {"h:65536", false, "", 0},
        {"h:", false, "", 0},
        {"h:8x", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
        {"ws://h/duel", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        uint16_t nPort = 0;
        std::string error;
        ASSERT_EQ(net::SplitServer(c.text, &host, &nPort, &error), c.bOk) << error;
        if (c.bOk) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(nPort, c.nPort);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
