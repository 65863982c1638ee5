// The search for the game's folder, over scratch trees laid out like a start folder, an
// installed prefix and a build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/sdl/data.h"

namespace fs = std::filesystem;

namespace {

class DataDirTest : public testing::Test {
protected:
    void SetUp() override {
        char szDir[] = "/tmp/corvale-datadir-XXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        m_root = szDir;
        m_startDir = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(m_startDir);
        fs::remove_all(m_root);
    }
    std::string Dir(const std::string& rel) {
        fs::create_directories(m_root / rel);
        return (m_root / rel).string();
    }
    // A folder with one of the game's files in it.
    std::string DataDir(const std::string& rel, const char* szFile = "Back.bmp") {
        const std::string dir = Dir(rel);
        std::ofstream(fs::path(dir) / szFile) << "x";
        return dir;
    }
    std::string Path(const std::string& rel) { return (m_root / rel).string(); }

    fs::path m_root;
    fs::path m_startDir;
};

TEST_F(DataDirTest, AnyOneOfTheGameFilesMakesAFolderTheGames) {
    EXPECT_FALSE(HoldsGameData(Dir("empty")));
    EXPECT_FALSE(HoldsGameData(Path("not-there")));
    for (const char* szFile : {"logo.bmp", "Stage05.bmp", "ETC.Spr", "7.wav", "corvale-icon.bmp"})
        EXPECT_TRUE(HoldsGameData(DataDir(std::string("one-") + szFile, szFile))) << szFile;
    // Names the game does not read, or a folder under a data file's name, do not count.
    std::ofstream(fs::path(Dir("others")) / "back.bmp") << "x";
    std::ofstream(fs::path(Dir("others")) / "8.wav") << "x";
    fs::create_directories(m_root / "others" / "Player.Spr");
    EXPECT_FALSE(HoldsGameData(Path("others")));
}

struct SearchCase {
    const char* szName;
    std::vector<const char*> dataDirs;  // folders (under the scratch root) given a data file
    const char* szExe;                  // the program's path under the root; null: unknown
    const char* szChosen;               // under the root; null: none holds the data
    std::vector<const char*> tried;
};

const SearchCase kSearches[] = {
    {"the start folder comes first",
     {"start", "usr/share/games/corvale", "usr/games/data"},
     "usr/games/corvale",
     "start",
     {"start", "usr/share/games/corvale", "usr/games/data"}},
    {"then the installed folder beside the program's games folder",
     {"opt/corvale/share/games/corvale", "opt/corvale/games/data"},
     "opt/corvale/games/corvale",
     "opt/corvale/share/games/corvale",
     {"start", "opt/corvale/share/games/corvale", "opt/corvale/games/data"}},
    {"a bin folder works as well as games",
     {"usr/local/share/games/corvale"},
     "usr/local/bin/corvale",
     "usr/local/share/games/corvale",
     {"start", "usr/local/share/games/corvale", "usr/local/bin/data"}},
    {"then data beside the program (the build tree)",
     {"src/build/data"},
     "src/build/corvale",
     "src/build/data",
     {"start", "src/share/games/corvale", "src/build/data"}},
    {"none holds the data",
     {"elsewhere"},
     "usr/games/corvale",
     nullptr,
     {"start", "usr/share/games/corvale", "usr/games/data"}},
    {"the program's path unknown: only the start folder",
     {"usr/games/data"},
     nullptr,
     nullptr,
     {"start"}},
};

TEST_F(DataDirTest, LooksInTheStartFolderThenTheInstalledOneThenTheBuildTree) {
    for (const SearchCase& c : kSearches) {
        fs::remove_all(m_root);
        const std::string start = Dir("start");
        for (const char* szDir : c.dataDirs)
            DataDir(szDir);
        const DataDirSearch search =
            FindDataDir(start, c.szExe != nullptr ? Path(c.szExe) : std::string());
        EXPECT_EQ(search.sChosen, c.szChosen != nullptr ? Path(c.szChosen) : "") << c.szName;
        std::vector<std::string> tried;
        for (const char* szDir : c.tried)
            tried.push_back(Path(szDir));
        EXPECT_EQ(search.tried, tried) << c.szName;
    }
}

TEST_F(DataDirTest, DataOptionEntersTheFolderOrFails) {
    const std::string dir = Dir("chosen");
    ASSERT_TRUE(HostEnterDataDir(dir));
    EXPECT_EQ(fs::current_path(), fs::canonical(dir));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(HostEnterDataDir(Path("missing")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "corvale: --data " + Path("missing") + ": No such file or directory\n");
    EXPECT_EQ(fs::current_path(), fs::canonical(dir));  // it stays where it was
}

// This test program is not beside any game data: started in an empty folder it stays there,
// after one line naming the three folders it looked at.
TEST_F(DataDirTest, WithoutDataItStaysInTheStartFolderAfterOneLine) {
    const std::string start = Dir("nothing-here");
    fs::current_path(start);
    const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
    ASSERT_FALSE(HoldsGameData((exeDir / "data").string()));
    ASSERT_FALSE(HoldsGameData((exeDir.parent_path() / "share/games/corvale").string()));

    testing::internal::CaptureStderr();
    EXPECT_TRUE(HostEnterDataDir(""));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string expected = "corvale: the game's files are in none of " + start + ", " +
                                 (exeDir.parent_path() / "share/games/corvale").string() + ", " +
                                 (exeDir / "data").string() + "; playing in " + start + "\n";
    EXPECT_EQ(err, expected);
    EXPECT_EQ(fs::current_path(), fs::path(start));
}

TEST_F(DataDirTest, WithoutTheOptionItEntersTheFolderFound) {
    // The start folder holds the data: the game plays there.
    const std::string start = DataDir("start", "Player.Spr");
    fs::current_path(start);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(HostEnterDataDir(""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fs::current_path(), fs::path(start));
}

}  // namespace
