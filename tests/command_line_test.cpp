// The command line: every option in its spellings, and each fault as one line.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "corvale_version.h"

namespace {

struct Parsed {
    bool bOk;
    CommandLine options;
    std::string error;
};

Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "corvale");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed parsed;
    parsed.bOk = ParseCommandLine(static_cast<int>(args.size()), argv.data(), &parsed.options,
                                  &parsed.error);
    return parsed;
}

struct GoodCase {
    std::vector<std::string> args;
    bool bHelp;
    bool bVersion;
    std::string dataDir;
};

const GoodCase kGood[] = {
    {{}, false, false, ""},
    {{"--data", "/some/where"}, false, false, "/some/where"},
    {{"--data=rel/dir"}, false, false, "rel/dir"},
    {{"-d", "x"}, false, false, "x"},
    {{"-dx"}, false, false, "x"},
    {{"--da", "short"}, false, false, "short"},           // getopt_long takes an unambiguous prefix
    {{"--data", "a", "--data", "b"}, false, false, "b"},  // the last one counts
    {{"--help"}, true, false, ""},
    {{"-h"}, true, false, ""},
    {{"--version"}, false, true, ""},
    {{"-V"}, false, true, ""},
    {{"--version", "--help", "--data", "d"}, true, true, "d"},
};

TEST(CommandLine, ReadsEveryOptionInEachSpelling) {
    for (const GoodCase& c : kGood) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.bOk) << joined << ": " << p.error;
        EXPECT_EQ(p.options.bHelp, c.bHelp) << joined;
        EXPECT_EQ(p.options.bVersion, c.bVersion) << joined;
        EXPECT_EQ(p.options.sDataDir, c.dataDir) << joined;
    }
}

struct BadCase {
    std::vector<std::string> args;
    const char* szError;
};

const BadCase kBad[] = {
    {{"--fullscreenish"}, "unknown option '--fullscreenish' (see 'corvale --help')"},
    {{"--bogus=3"}, "unknown option '--bogus=3' (see 'corvale --help')"},
    {{"-x"}, "unknown option '-x' (see 'corvale --help')"},
    {{"-hx"}, "unknown option '-x' (see 'corvale --help')"},
    {{"--data"}, "option '--data' needs a value (DIR)"},
    {{"-d"}, "option '--data' needs a value (DIR)"},
    {{"--data="}, "option '--data' needs a folder, not an empty value"},
    {{"--help=yes"}, "option '--help' takes no value (see 'corvale --help')"},
    {{"--version=2"}, "option '--version' takes no value (see 'corvale --help')"},
    {{"stage3"}, "unexpected argument 'stage3' (see 'corvale --help')"},
    {{"--help", "extra"}, "unexpected argument 'extra' (see 'corvale --help')"},
    {{"--", "--data", "d"}, "unexpected argument '--data' (see 'corvale --help')"},
};

TEST(CommandLine, EachFaultIsOneLine) {
    for (const BadCase& c : kBad) {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.bOk) << c.args[0];
        EXPECT_EQ(p.error, c.szError) << c.args[0];
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << c.args[0];
    }
}

// getopt keeps its place between calls; a parse after a failed one starts afresh.
TEST(CommandLine, ParsesAgainAfterAFault) {
    EXPECT_FALSE(Parse({"--data"}).bOk);
    EXPECT_FALSE(Parse({"-x", "-y"}).bOk);
    const Parsed p = Parse({"-d", "again"});
    ASSERT_TRUE(p.bOk) << p.error;
    EXPECT_EQ(p.options.sDataDir, "again");
}

TEST(CommandLine, HelpNamesEveryOption) {
    const std::string help = CommandLineHelp();
    EXPECT_EQ(help.rfind("Usage: corvale [OPTION]...\n", 0), 0u) << help;
    for (const char* line : {"  -d, --data DIR  ", "  -h, --help  ", "  -V, --version  "})
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    size_t nStart = 0;
    while (nStart < help.size()) {
        const size_t nEnd = help.find('\n', nStart);
        ASSERT_NE(nEnd, std::string::npos) << "help does not end with a newline";
        EXPECT_LE(nEnd - nStart, 80u) << help.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
    }
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    EXPECT_TRUE(std::regex_match(CORVALE_VERSION, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")))
        << CORVALE_VERSION;
    EXPECT_EQ(CommandLineVersion(), std::string("corvale ") + CORVALE_VERSION + "\n");
}

}  // namespace
