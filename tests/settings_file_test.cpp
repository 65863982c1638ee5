// The settings file: where it lives, reading it line by line with a warning for each line that
// cannot be understood, and writing one setting back with every other line kept.
#include "app/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch folder of this test alone, gone afterwards.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "/settings_XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What the reader handed over, and what it warned, one line each.
struct Reading {
    bool bOk = false;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> warnings;
};

// Takes every key except "unknown", which it refuses as the game refuses a key it does not know.
bool Collect(void* pUser, const std::string& key, const std::string& value, std::string* pWhy) {
    if (key == "unknown") {
        *pWhy = "no setting 'unknown'";
        return false;
    }
    static_cast<Reading*>(pUser)->settings.emplace_back(key, value);
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

Reading Read(const std::string& path) {
    Reading reading;
    char* pBuffer = nullptr;
    size_t nSize = 0;
    FILE* pWarn = open_memstream(&pBuffer, &nSize);
    reading.bOk = ReadSettingsFile(path, Collect, &reading, pWarn);
    std::fclose(pWarn);
    reading.warnings = Lines(std::string(pBuffer, nSize));
    std::free(pBuffer);
    return reading;
}

// Writes one setting; *pWarnings gets what was said on the warning stream.
bool Write(const std::string& path, const std::string& key, const std::string& value,
           const std::vector<std::string>& sameSetting, std::vector<std::string>* pWarnings) {
    char* pBuffer = nullptr;
    size_t nSize = 0;
    FILE* pWarn = open_memstream(&pBuffer, &nSize);
    const bool bOk = WriteSetting(path, key, value, sameSetting, pWarn);
    std::fclose(pWarn);
    *pWarnings = Lines(std::string(pBuffer, nSize));
    std::free(pBuffer);
    return bOk;
}

// Sets or clears an environment variable for one test, and puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* szName, const char* szValue) : m_name(szName) {
        const char* szOld = std::getenv(szName);
        m_bHad = szOld != nullptr;
        if (m_bHad)
            m_old = szOld;
        if (szValue != nullptr)
            setenv(szName, szValue, 1);
        else
            unsetenv(szName);
    }
    ~ScopedEnv() {
        if (m_bHad)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_bHad = false;
};

TEST(SettingsFilePath, XdgConfigHomeThenHomeDotConfig) {
    struct Case {
        const char* szXdg;
        const char* szHome;
        const char* szPath;
    } const cases[] = {
        {"/x/config", "/home/p", "/x/config/corvale/corvale.conf"},
        {nullptr, "/home/p", "/home/p/.config/corvale/corvale.conf"},
        {"", "/home/p", "/home/p/.config/corvale/corvale.conf"},
        {"relative/config", "/home/p", "/home/p/.config/corvale/corvale.conf"},
        {nullptr, nullptr, ""},
        {nullptr, "not/absolute", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.szXdg ? c.szXdg : "(unset)") + " " +
                     (c.szHome ? c.szHome : "(unset)"));
        ScopedEnv xdg("XDG_CONFIG_HOME", c.szXdg);
        ScopedEnv home("HOME", c.szHome);
        EXPECT_EQ(SettingsFilePath(), c.szPath);
    }
}

TEST_F(SettingsFileTest, ReadsKeyValueLinesInOrderAroundCommentsAndBlankLines) {
    const std::string file = Path("corvale.conf");
    WriteText(file,
              "# Corvale's settings\n"
              "; another kind of comment\n"
              "\n"
              "window = yes\n"
              "volume=40\n"
              "   mute   =   no   \n"
              "volume = 80 ; louder after all\n"
              "data = /usr/share/games/corvale\r\n"
              "quick-camera = yes");  // the last line without its newline
    const Reading reading = Read(file);
    EXPECT_TRUE(reading.bOk);
    EXPECT_TRUE(reading.warnings.empty()) << reading.warnings.front();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"window", "yes"},
        {"volume", "40"},
        {"mute", "no"},
        {"volume", "80"},
        {"data", "/usr/share/games/corvale"},
        {"quick-camera", "yes"},
    };
    EXPECT_EQ(reading.settings, expected);
}

TEST_F(SettingsFileTest, EachLineThatCannotBeUnderstoodGetsOneWarningAndIsIgnored) {
    const std::string file = Path("corvale.conf");
    WriteText(file,
              "volume = 30\n"  // 1
              "fullscreen\n"   // 2: no value at all
              "[corvale]\n"    // 3
              "mute =\n"       // 4
              "unknown = 7\n"  // 5: the handler refuses it
              "data = " +
                  std::string(300, 'x') +
                  "\n"                 // 6
                  "[broken\n"          // 7
                  "no-logo = yes\n");  // 8
    const Reading reading = Read(file);
    EXPECT_TRUE(reading.bOk);
    const std::vector<std::pair<std::string, std::string>> expected = {{"volume", "30"},
                                                                       {"no-logo", "yes"}};
    EXPECT_EQ(reading.settings, expected);

    struct Warning {
        int nLine;
        const char* szWhy;
    } const warnings[] = {
        {2, "not a 'key = value' line"},   {3, "the file has no sections"},
        {4, "'mute' has no value"},        {5, "no setting 'unknown'"},
        {6, "longer than 197 characters"}, {7, "not a 'key = value' line"},
    };
    ASSERT_EQ(reading.warnings.size(), std::size(warnings));
    for (size_t i = 0; i < std::size(warnings); ++i) {
        SCOPED_TRACE(reading.warnings[i]);
        const std::string head =
            "corvale: " + file + ":" + std::to_string(warnings[i].nLine) + ": ";
        EXPECT_EQ(reading.warnings[i].rfind(head, 0), 0u);
        EXPECT_NE(reading.warnings[i].find(warnings[i].szWhy), std::string::npos);
        EXPECT_NE(reading.warnings[i].find("ignored"), std::string::npos);
    }
}

TEST_F(SettingsFileTest, AMissingFileIsNoSettingsAndAFileThatCannotBeReadIsOneWarning) {
    // No file, and no folder for it where a plain file stands.
    WriteText(Path("plain-file"), "not a folder\n");
    for (const char* szName : {"corvale.conf", "plain-file/corvale/corvale.conf"}) {
        SCOPED_TRACE(szName);
        const Reading missing = Read(Path(szName));
        EXPECT_TRUE(missing.bOk);
        EXPECT_TRUE(missing.settings.empty());
        EXPECT_TRUE(missing.warnings.empty()) << missing.warnings.front();
    }

    // A folder, and a pipe nobody writes to (which must not hang the start), in its place.
    ASSERT_TRUE(fs::create_directory(Path("folder.conf")));
    ASSERT_EQ(mkfifo(Path("pipe.conf").c_str(), 0600), 0);
    for (const char* szName : {"folder.conf", "pipe.conf"}) {
        SCOPED_TRACE(szName);
        const Reading reading = Read(Path(szName));
        EXPECT_FALSE(reading.bOk);
        EXPECT_TRUE(reading.settings.empty());
        ASSERT_EQ(reading.warnings.size(), 1u);
        EXPECT_NE(reading.warnings[0].find(Path(szName)), std::string::npos);
        EXPECT_NE(reading.warnings[0].find("not a regular file"), std::string::npos);
    }
}

TEST_F(SettingsFileTest, WritingReplacesTheSettingAndKeepsEveryOtherLine) {
    const std::string file = Path("corvale.conf");
    const std::string before =
        "# my settings\n"
        "volume = 40   ; quiet at night\n"
        "\n"
        "fullscreen = yes\r\n"
        "not a setting line\n"
        "mute = no\n"
        "window = no\n"
        "[stray section]\n";
    WriteText(file, before);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    std::vector<std::string> warnings;
    ASSERT_TRUE(Write(file, "window", "yes", {"fullscreen"}, &warnings));
    EXPECT_TRUE(warnings.empty());
    // The first line of the pair takes the new value, the later one goes.
    EXPECT_EQ(ReadText(file),
              "# my settings\n"
              "volume = 40   ; quiet at night\n"
              "\n"
              "window = yes\n"
              "not a setting line\n"
              "mute = no\n"
              "[stray section]\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its permissions";

    // A key the file does not have yet goes at the end; a last line without its newline gets
    // one first.
    WriteText(file, "volume = 40");
    ASSERT_TRUE(Write(file, "fullscreen", "yes", {"window"}, &warnings));
    EXPECT_EQ(ReadText(file), "volume = 40\nfullscreen = yes\n");

    // Nothing else is left in the folder: the new file was renamed into place.
    int nEntries = 0;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        EXPECT_EQ(entry.path().filename(), "corvale.conf");
        ++nEntries;
    }
    EXPECT_EQ(nEntries, 1);
}

TEST_F(SettingsFileTest, WritingCreatesTheFolderAndTheFileAndReadsBackWhatItWrote) {
    const std::string file = Path("config/corvale/corvale.conf");
    std::vector<std::string> warnings;
    ASSERT_TRUE(Write(file, "window", "yes", {"fullscreen"}, &warnings));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(ReadText(file), "window = yes\n");
    const Reading reading = Read(file);
    const std::vector<std::pair<std::string, std::string>> expected = {{"window", "yes"}};
    EXPECT_EQ(reading.settings, expected);
    struct stat st;
    ASSERT_EQ(stat(Path("config/corvale").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "a new configuration folder is the user's alone";
}

// A file that already says the same is not written again (its inode stays the same).
TEST_F(SettingsFileTest, WritingWhatTheFileAlreadySaysLeavesItAlone) {
    const std::string file = Path("corvale.conf");
    WriteText(file, "# kept\nwindow = yes\n");
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::vector<std::string> warnings;
    ASSERT_TRUE(Write(file, "window", "yes", {"fullscreen"}, &warnings));
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(ReadText(file), "# kept\nwindow = yes\n");
}

// A settings file kept elsewhere and linked into place is written where it is kept.
TEST_F(SettingsFileTest, WritingThroughALinkKeepsTheLink) {
    ASSERT_TRUE(fs::create_directory(Path("dotfiles")));
    ASSERT_TRUE(fs::create_directory(Path("corvale")));
    WriteText(Path("dotfiles/corvale.conf"), "volume = 10\n");
    fs::create_symlink("../dotfiles/corvale.conf", Path("corvale/corvale.conf"));
    std::vector<std::string> warnings;
    ASSERT_TRUE(Write(Path("corvale/corvale.conf"), "window", "yes", {}, &warnings));
    EXPECT_TRUE(fs::is_symlink(Path("corvale/corvale.conf")));
    EXPECT_EQ(ReadText(Path("dotfiles/corvale.conf")), "volume = 10\nwindow = yes\n");
}

// A folder that cannot be made or written gives one warning naming it, and the old file (if
// any) stays as it was. Both cases fail for root too.
TEST_F(SettingsFileTest, AFolderThatCannotBeWrittenIsOneWarning) {
    WriteText(Path("plain-file"), "not a folder\n");
    const std::string cases[] = {
        Path("plain-file/corvale/corvale.conf"),     // a file where a folder should be
        "/proc/corvale-settings-test/corvale.conf",  // a folder the system will not make
    };
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        std::vector<std::string> warnings;
        EXPECT_FALSE(Write(file, "window", "yes", {"fullscreen"}, &warnings));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("corvale: cannot save the settings", 0), 0u);
    }
    EXPECT_EQ(ReadText(Path("plain-file")), "not a folder\n");

    // A file that cannot be read is not replaced by one without its lines.
    ASSERT_TRUE(fs::create_directory(Path("corvale.conf")));
    std::vector<std::string> warnings;
    EXPECT_FALSE(Write(Path("corvale.conf"), "window", "yes", {}, &warnings));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(fs::is_directory(Path("corvale.conf")));
}

}  // namespace
