// The command line: every option in its spellings, and each fault as one line.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "corvale_version.h"

namespace {

// The outcome of one ParseCommandLine call, returned by value so that a check fits in one
// expression, such as Parse({"--volume"}).error. After a failed parse the tests look only at bOk
// and error, not at the options.
struct Parsed {
    bool bOk;
    CommandLine options;
    std::string error;
};

// Builds an argument vector like the one main receives. The arguments are taken by value because
// the program name is put in front and the parser gets writable pointers into the strings.
Parsed Parse(std::vector<std::string> args) {
    // Inserted before any pointer is taken, since the insertion can move the strings and leave
    // earlier pointers dangling.
    args.insert(args.begin(), "corvale");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // argv ends with a null pointer by convention. It is not counted: argc is args.size(), which
    // includes the program name only.
    argv.push_back(nullptr);
    Parsed parsed;
    parsed.bOk = ParseCommandLine(static_cast<int>(args.size()), argv.data(), &parsed.options,
                                  &parsed.error);
    return parsed;
}

// An empty dataDir stands for a command line that did not name a folder.
struct GoodCase {
    std::vector<std::string> args;
    bool bHelp;
    bool bVersion;
    std::string dataDir;
};

// The last row shows that parsing goes on after --version and --help: both flags are set and the
// folder behind them is still read. None of the folders is created here, so the parser has to
// accept a name without looking for it.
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
        // A failed parse ends the test here, as its options would say nothing about the spelling.
        ASSERT_TRUE(p.bOk) << joined << ": " << p.error;
        EXPECT_EQ(p.options.bHelp, c.bHelp) << joined;
        EXPECT_EQ(p.options.bVersion, c.bVersion) << joined;
        EXPECT_EQ(p.options.sDataDir, c.dataDir) << joined;
    }
}

// szError is the whole message, compared exactly. The checks print args[0], so a row needs at
// least one argument.
struct BadCase {
    std::vector<std::string> args;
    const char* szError;
};

// A bad letter in a cluster is named alone: -hx accepts h and complains about -x. A missing value
// is reported under the long name even for -d, and is a different fault from the empty value in
// --data=. After a bare -- everything is an operand, so --data is then unexpected instead of an
// option.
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
// The display and the sound: the last of --window and --fullscreen counts, --mute stands
// beside any volume.
TEST(CommandLine, DisplayModeVolumeAndMute) {
    // In nFullScreen and nVolume, -1 means that the command line did not say, which keeps "not
    // given" apart from window mode (0) and from silence (volume 0).
    struct Case {
        std::vector<std::string> args;
        int nFullScreen;
        int nVolume;
        bool bMute;
    };
    // 007 has to come out as 7, read as decimal with its leading zeros. --win is accepted as a
    // prefix of --window and, coming last, beats --fullscreen.
    const Case cases[] = {
        {{}, -1, -1, false},
        {{"--window"}, 0, -1, false},
        {{"--fullscreen"}, 1, -1, false},
        {{"--window", "--fullscreen"}, 1, -1, false},
        {{"--fullscreen", "--win"}, 0, -1, false},
        {{"--volume", "0"}, -1, 0, false},
        {{"--volume=100"}, -1, 100, false},
        {{"--volume", "007"}, -1, 7, false},
        {{"--volume", "40", "--volume", "60"}, -1, 60, false},
        {{"--mute"}, -1, -1, true},
        {{"--volume", "30", "--mute", "--window"}, 0, 30, true},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.bOk) << p.error;
        EXPECT_EQ(p.options.nFullScreen, c.nFullScreen) << c.args.size();
        EXPECT_EQ(p.options.nVolume, c.nVolume) << c.args.size();
        EXPECT_EQ(p.options.bMute, c.bMute) << c.args.size();
    }
    // Several of these would get through a plain strtol call, which skips leading blanks, takes a
    // sign and stops quietly at the first odd character. The value -1 also shows that the word
    // after --volume is taken as its value even when it begins with a dash.
    for (const char* szBad : {"101", "-1", "", "50%", "5.5", "abc", "1000", " 5", "+5", "0x10"}) {
        const Parsed p = Parse({"--volume", szBad});
        EXPECT_FALSE(p.bOk) << szBad;
        EXPECT_EQ(p.error, std::string("option '--volume' needs a whole number from 0 to 100, "
                                       "not '") +
                               szBad + "'");
    }
    EXPECT_EQ(Parse({"--volume"}).error, "option '--volume' needs a value (N)");
    EXPECT_EQ(Parse({"--mute=1"}).error, "option '--mute' takes no value (see 'corvale --help')");
    EXPECT_EQ(Parse({"--window=2"}).error,
              "option '--window' takes no value (see 'corvale --help')");
}

// The two faults stop the scan at different places: the first at the end of the arguments, the
// second at -x with -y still unread. The third parse must nevertheless start from its own first
// argument.
TEST(CommandLine, ParsesAgainAfterAFault) {
    EXPECT_FALSE(Parse({"--data"}).bOk);
    EXPECT_FALSE(Parse({"-x", "-y"}).bOk);
    const Parsed p = Parse({"-d", "again"});
    ASSERT_TRUE(p.bOk) << p.error;
    EXPECT_EQ(p.options.sDataDir, "again");
}

// Settings lines set what the options set; flags also take no, which undoes them.
TEST(CommandLineSettings, EachSettingSetsWhatItsOptionSets) {
    // The data setting is accepted only for a folder that exists, so the test needs a real one;
    // the refused row adds a name that is not there.
    const std::string folder = testing::TempDir();
    // value, dataDir and why are strings, not literals, because some rows are put together from
    // the temporary folder at run time.
    struct Case {
        const char* szKey;
        std::string value;
        bool bOk;
        bool bQuickCamera;
        bool bNoLogo;
        std::string dataDir;
        std::string why;
    } const cases[] = {
        {"quick-camera", "yes", true, true, false, "", ""},
        {"quick-camera", "true", true, true, false, "", ""},
        {"quick-camera", "on", true, true, false, "", ""},
        {"quick-camera", "1", true, true, false, "", ""},
        {"no-logo", "yes", true, false, true, "", ""},
        {"no-logo", "no", true, false, false, "", ""},
        {"no-logo", "off", true, false, false, "", ""},
        {"no-logo", "maybe", false, false, false, "", "'no-logo' is yes or no, not 'maybe'"},
        {"no-logo", "YES", false, false, false, "", "'no-logo' is yes or no, not 'YES'"},
        {"data", folder, true, false, false, folder, ""},
        {"data", folder + "/no-such-folder", false, false, false, "",
         "no folder " + folder + "/no-such-folder"},
        {"help", "yes", false, false, false, "", "no setting 'help'"},
        {"version", "yes", false, false, false, "", "no setting 'version'"},
        {"quick", "yes", false, false, false, "", "no setting 'quick'"},  // no abbreviations
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.szKey) + " = " + c.value);
        // Fresh for each row, so a refused setting must show the defaults, and a field set by one
        // row cannot hide a miss in the next.
        CommandLine options;
        std::string why;
        EXPECT_EQ(ApplySetting(&options, c.szKey, c.value, &why), c.bOk);
        // On success the expected text is empty, so this also checks that an accepted setting
        // leaves no complaint behind.
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(options.bQuickCamera, c.bQuickCamera);
        EXPECT_EQ(options.bNoLogo, c.bNoLogo);
        EXPECT_EQ(options.sDataDir, c.dataDir);
        // Matters for the help row: the key is an option of the command line but not a setting,
        // and must not switch anything on.
        EXPECT_FALSE(options.bHelp);
    }
    // "no" undoes an earlier "yes".
    CommandLine options;
    std::string why;
    ASSERT_TRUE(ApplySetting(&options, "quick-camera", "yes", &why));
    ASSERT_TRUE(ApplySetting(&options, "quick-camera", "no", &why));
    EXPECT_FALSE(options.bQuickCamera);
}

// How the picture is scaled: on the command line, the last one counting, and as a setting.
TEST(CommandLine, ScaleSmoothOrInteger) {
    // -1 is "not chosen", 0 is smooth and 1 is integer.
    EXPECT_EQ(Parse({}).options.nScale, -1);
    EXPECT_EQ(Parse({"--scale", "smooth"}).options.nScale, 0);
    EXPECT_EQ(Parse({"--scale=integer"}).options.nScale, 1);
    EXPECT_EQ(Parse({"--scale", "integer", "--scale", "smooth"}).options.nScale, 0);
    // The words are matched exactly, so a capital letter is refused, and so is the number 2.
    for (const char* szBad : {"", "Integer", "nearest", "2"}) {
        const Parsed p = Parse({"--scale", szBad});
        EXPECT_FALSE(p.bOk) << szBad;
        EXPECT_EQ(p.error,
                  std::string("option '--scale' needs smooth or integer, not '") + szBad + "'");
    }
    CommandLine options;
    std::string why;
    EXPECT_TRUE(ApplySetting(&options, "scale", "integer", &why)) << why;
    EXPECT_EQ(options.nScale, 1);
    // A refused word leaves the earlier choice standing: nScale is still the 1 set just above.
    EXPECT_FALSE(ApplySetting(&options, "scale", "sharp", &why));
    EXPECT_EQ(options.nScale, 1);
}

// The display and the sound as settings: "window = no" is full screen, and the other way.
TEST(CommandLineSettings, DisplayModeVolumeAndMute) {
    // window and fullscreen write the same field with opposite meaning, so "window = no" and
    // "fullscreen = on" both give 1. A refused volume leaves nVolume at -1.
    struct Case {
        const char* szKey;
        const char* szValue;
        bool bOk;
        int nFullScreen;
        int nVolume;
        bool bMute;
    } const cases[] = {
        {"window", "yes", true, 0, -1, false},    {"window", "no", true, 1, -1, false},
        {"fullscreen", "on", true, 1, -1, false}, {"fullscreen", "0", true, 0, -1, false},
        {"volume", "40", true, -1, 40, false},    {"volume", "100", true, -1, 100, false},
        {"volume", "loud", false, -1, -1, false}, {"volume", "101", false, -1, -1, false},
        {"mute", "true", true, -1, -1, true},     {"mute", "off", true, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.szKey) + " = " + c.szValue);
        CommandLine options;
        std::string why;
        EXPECT_EQ(ApplySetting(&options, c.szKey, c.szValue, &why), c.bOk) << why;
        EXPECT_EQ(options.nFullScreen, c.nFullScreen);
        EXPECT_EQ(options.nVolume, c.nVolume);
        EXPECT_EQ(options.bMute, c.bMute);
    }
}

// What one ReadOptions call gave. options is the file with the command line laid over it, fromFile
// is what the file alone said, and warnings is the text written about lines that were ignored.
struct Options {
    bool bOk;
    CommandLine options;
    CommandLine fromFile;
    std::string error;
    std::string warnings;
};

// Works like Parse, but goes through ReadOptions with a settings file and catches the warnings in
// memory instead of letting them reach the terminal.
Options ReadWith(const std::string& settingsPath, std::vector<std::string> args) {
    args.insert(args.begin(), "corvale");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Options read;
    char* pBuffer = nullptr;
    size_t nSize = 0;
    // The stream grows its own buffer. pBuffer and nSize are valid only after a flush or close, so
    // the stream is closed before they are read, and the buffer then has to be freed here.
    FILE* pWarn = open_memstream(&pBuffer, &nSize);
    read.bOk = ReadOptions(static_cast<int>(args.size()), argv.data(), settingsPath, pWarn,
                           &read.options, &read.fromFile, &read.error);
    std::fclose(pWarn);
    read.warnings.assign(pBuffer, nSize);
    std::free(pBuffer);
    return read;
}

// The file first, the command line over it; a faulty command line or --help reads no file.
TEST(CommandLineSettings, TheCommandLineOverridesTheSettingsFile) {
    // The process id keeps test programs running at the same time out of each other's files.
    const std::string dataA = testing::TempDir() + "/cl_data_a" + "_" + std::to_string(getpid());
    const std::string dataB = testing::TempDir() + "/cl_data_b" + "_" + std::to_string(getpid());
    // Both folders have to exist, because the data setting refuses one that does not.
    mkdir(dataA.c_str(), 0700);
    mkdir(dataB.c_str(), 0700);
    const std::string file =
        testing::TempDir() + "/cl_settings_" + std::to_string(getpid()) + ".conf";
    std::ofstream(file) << "# mine\n"
                        << "quick-camera = yes\n"
                        << "data = " << dataA << "\n"
                        << "no-logo = sometimes\n";

    const Options fileOnly = ReadWith(file, {});
    ASSERT_TRUE(fileOnly.bOk) << fileOnly.error;
    EXPECT_TRUE(fileOnly.options.bQuickCamera);
    EXPECT_FALSE(fileOnly.options.bNoLogo);
    EXPECT_EQ(fileOnly.options.sDataDir, dataA);
    // A bad line costs only itself: the call succeeds, the two good settings hold, and the fault
    // shows up as one warning.
    EXPECT_EQ(fileOnly.warnings,
              "corvale: " + file + ":4: 'no-logo' is yes or no, not 'sometimes'; line ignored\n");

    // --data replaces the folder from the file, --no-logo adds to it, and quick-camera, which the
    // command line leaves out, keeps the yes from the file.
    const Options both = ReadWith(file, {"--data", dataB, "--no-logo"});
    ASSERT_TRUE(both.bOk) << both.error;
    EXPECT_TRUE(both.options.bQuickCamera);
    EXPECT_TRUE(both.options.bNoLogo);
    EXPECT_EQ(both.options.sDataDir, dataB);
    // What the file alone says is kept apart, for writing back.
    EXPECT_TRUE(both.fromFile.bQuickCamera);
    EXPECT_FALSE(both.fromFile.bNoLogo);
    EXPECT_EQ(both.fromFile.sDataDir, dataA);

    // An empty path stands for no settings file; the command line then works alone and the call
    // still succeeds.
    const Options noFile = ReadWith("", {"--quick-camera"});
    ASSERT_TRUE(noFile.bOk);
    EXPECT_TRUE(noFile.options.bQuickCamera);
    EXPECT_EQ(noFile.options.sDataDir, "");

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"--bogus"}}) {
        SCOPED_TRACE(args[0]);
        const Options read = ReadWith(file, args);
        EXPECT_EQ(read.bOk, args[0] != "--bogus");
        // The file holds a line that brings a warning whenever it is read, so an empty text shows
        // that it was left alone. The quick-camera check below shows the same from the other side.
        EXPECT_EQ(read.warnings, "") << "the file was not read";
        EXPECT_FALSE(read.options.bQuickCamera);
    }
    std::remove(file.c_str());
    rmdir(dataA.c_str());
    rmdir(dataB.c_str());
}

// The display mode goes back into the file only when it is not what the file said.
TEST(CommandLineSettings, TheDisplayModeIsWrittenBackWhenItChanged) {
    const std::string file =
        testing::TempDir() + "/cl_display_" + std::to_string(getpid()) + ".conf";
    // nFileFullScreen is what the file said, with -1 for nothing, and bFullScreen is the mode to
    // keep. When the mode changed, the new line takes the place of the old one and the other lines
    // stay. In the last row the file names the mode twice, full screen counting as the later line,
    // and a single "window = yes" remains.
    struct Case {
        const char* szBefore;  // null: no file
        int nFileFullScreen;
        bool bFullScreen;
        const char* szAfter;  // null: still no file
    } const cases[] = {
        {nullptr, -1, true, nullptr},  // full screen by default: nothing to keep
        {nullptr, -1, false, "window = yes\n"},
        {"# mine\nwindow = yes\nno-logo = yes\n", 0, true,
         "# mine\nfullscreen = yes\nno-logo = yes\n"},
        {"fullscreen = no\n", 0, false, "fullscreen = no\n"},  // the same mode, another spelling
        {"window = yes\nfullscreen = yes\n", 1, false, "window = yes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szBefore != nullptr ? c.szBefore : "(no file)");
        std::remove(file.c_str());
        if (c.szBefore != nullptr)
            std::ofstream(file) << c.szBefore;
        // Having nothing to write counts as success too, as in the first row, where no file may
        // appear.
        EXPECT_TRUE(SaveDisplayMode(file, c.nFileFullScreen, c.bFullScreen, stderr));
        std::ifstream after(file);
        // Opening a file that does not exist leaves the stream in a failed state, so good() tells
        // here whether there is a file at all.
        EXPECT_EQ(after.good(), c.szAfter != nullptr);
        if (c.szAfter != nullptr) {
            // The extra parentheses around the first iterator keep this from being read as the
            // declaration of a function.
            const std::string text((std::istreambuf_iterator<char>(after)),
                                   std::istreambuf_iterator<char>());
            EXPECT_EQ(text, c.szAfter);
        }
    }
    std::remove(file.c_str());
    // With no path there is nowhere to keep the mode, which is not an error, even for window mode,
    // where the table above expects a line.
    EXPECT_TRUE(SaveDisplayMode("", -1, false, stderr));
}

TEST(CommandLine, HelpNamesEveryOption) {
    const std::string help = CommandLineHelp();
    // rfind with position 0 can match only at the very start, so this asks whether the help begins
    // with the usage line.
    EXPECT_EQ(help.rfind("Usage: corvale [OPTION]...\n", 0), 0u) << help;
    // The blanks are part of the check. They pin the layout: options with a short letter are
    // indented by two, those without one by six so that the long names line up, and at least two
    // blanks part each from its description.
    for (const char* line :
         {"  -d, --data DIR  ", "  -h, --help  ", "  -V, --version  ", "      --quick-camera  ",
          "      --no-logo  ", "      --fullscreen  ", "      --window  ", "      --volume N  ",
          "      --mute  ", "      --scale HOW  "})
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    EXPECT_NE(help.find("\n  " + SettingsFilePath() + "\n"), std::string::npos)
        << "the settings file is named\n"
        << help;
    // Walks the text line by line; the limit of 80 leaves out the newline itself. The assertion
    // also guards the loop: npos + 1 wraps round to 0, so without it a missing last newline would
    // start the walk again from the top.
    size_t nStart = 0;
    while (nStart < help.size()) {
        const size_t nEnd = help.find('\n', nStart);
        ASSERT_NE(nEnd, std::string::npos) << "help does not end with a newline";
        EXPECT_LE(nEnd - nStart, 80u) << help.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
    }
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    // MAJOR.MINOR.PATCH and nothing else.
    unsigned nMajor = 0, nMinor = 0, nPatch = 0;
    // %n stores how many characters were read and does not count towards the 3 that sscanf
    // returns. If the pattern breaks off early, -1 stays and cannot equal a length.
    int nUsed = -1;
    const std::string version = CORVALE_VERSION;
    EXPECT_EQ(std::sscanf(version.c_str(), "%u.%u.%u%n", &nMajor, &nMinor, &nPatch, &nUsed), 3)
        << version;
    // Catches anything after the third number: for "1.2.3-x", 5 characters are read but the length
    // is 7.
    EXPECT_EQ(nUsed, static_cast<int>(version.size())) << version;
    // %u skips leading blanks and accepts a sign, so the first character has to be checked
    // separately.
    EXPECT_TRUE(!version.empty() && std::isdigit(static_cast<unsigned char>(version[0])))
        << version;
    EXPECT_EQ(CommandLineVersion(), std::string("corvale ") + CORVALE_VERSION + "\n");
}

}  // namespace

// --duel on the command line and duel in the settings file; "no" in the file is undone by the
// command line's --duel and the other way round.
TEST(CommandLineSettings, DuelIsAFlagInBothPlaces) {
    // On the command line duel is a bare flag, so even --duel=yes is refused; in the settings file
    // it needs a value like the other yes-or-no settings.
    Parsed p = Parse({"--duel"});
    ASSERT_TRUE(p.bOk) << p.error;
    EXPECT_TRUE(p.options.bDuel);
    EXPECT_FALSE(Parse({}).options.bDuel);
    EXPECT_FALSE(Parse({"--duel=yes"}).bOk);
    CommandLine options;
    std::string why;
    ASSERT_TRUE(ApplySetting(&options, "duel", "yes", &why)) << why;
    EXPECT_TRUE(options.bDuel);
    // Applied to the same options as the yes before it, so this shows off clearing a flag that is
    // set, not merely leaving the default.
    ASSERT_TRUE(ApplySetting(&options, "duel", "off", &why)) << why;
    EXPECT_FALSE(options.bDuel);
    EXPECT_FALSE(ApplySetting(&options, "duel", "two", &why));
    EXPECT_EQ(why, "'duel' is yes or no, not 'two'");
}
