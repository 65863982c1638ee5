// Screenshots (host/sdl/screenshot.cpp): where they go, what they are called, the file itself.
#include <gtest/gtest.h>

#include <fstream>

#include "host/sdl/screenshot.h"
#include "sdl_host_fixture.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(PicturesFolder, VariableThenUserDirsFileThenHomePictures) {
    ScratchFolder scratch;
    const std::string home = scratch / "home";
    const std::string config = scratch / "config";
    ASSERT_EQ(system(("mkdir -p '" + home + "/.config' '" + config + "'").c_str()), 0);

    // No variable, no file: ~/Pictures.
    EXPECT_EQ(HostSdlPicturesFolder(nullptr, nullptr, home.c_str()), home + "/Pictures");

    struct Case {
        const char* szLines;  // the user-dirs file in ~/.config
        std::string folder;
    };
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home + "/Bilder"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Images\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
         home + "/Images"},
        {"XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Shots\\\"\"\n", home + "/My \"Shots\""},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", home + "/"},  // disabled: the home folder itself
        {"  XDG_PICTURES_DIR = \"$HOME/Spaced\"\n", home + "/Spaced"},
        {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", home + "/b"},
        // Not understood: relative, another variable, a comment, no quotes. ~/Pictures.
        {"XDG_PICTURES_DIR=\"Pictures\"\n", home + "/Pictures"},
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", home + "/Pictures"},
        {"#XDG_PICTURES_DIR=\"$HOME/Old\"\n", home + "/Pictures"},
        {"XDG_PICTURES_DIR=$HOME/Bare\n", home + "/Pictures"},
        {"XDG_PICTURES_DIRS=\"$HOME/Other\"\n", home + "/Pictures"},
    };
    for (const Case& c : cases) {
        WriteFile(home + "/.config/user-dirs.dirs", c.szLines);
        EXPECT_EQ(HostSdlPicturesFolder(nullptr, nullptr, home.c_str()), c.folder) << c.szLines;
    }

    // $XDG_CONFIG_HOME is where the file is looked for, when it is absolute.
    WriteFile(config + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/FromConfigHome\"\n");
    EXPECT_EQ(HostSdlPicturesFolder(nullptr, config.c_str(), home.c_str()),
              home + "/FromConfigHome");
    EXPECT_EQ(HostSdlPicturesFolder(nullptr, "relative", home.c_str()), home + "/Pictures");

    // The variable comes first, when it is an absolute path.
    EXPECT_EQ(HostSdlPicturesFolder("/mnt/pics", config.c_str(), home.c_str()), "/mnt/pics");
    EXPECT_EQ(HostSdlPicturesFolder("pics", config.c_str(), home.c_str()),
              home + "/FromConfigHome");
    EXPECT_EQ(HostSdlPicturesFolder("", config.c_str(), home.c_str()), home + "/FromConfigHome");
}

TEST(ScreenshotName, DateAndTimeThenANumberForTheSameSecond) {
    std::tm when = {};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 4;
    when.tm_mday = 6;
    when.tm_hour = 9;
    when.tm_min = 3;
    when.tm_sec = 7;
    EXPECT_EQ(HostSdlScreenshotName(when, 1), "corvale-2024-05-06_09-03-07.png");
    EXPECT_EQ(HostSdlScreenshotName(when, 2), "corvale-2024-05-06_09-03-07-2.png");
    EXPECT_EQ(HostSdlScreenshotName(when, 12), "corvale-2024-05-06_09-03-07-12.png");
}

class SaveScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        when_.tm_year = 2030 - 1900;
        when_.tm_mon = 11;
        when_.tm_mday = 31;
        when_.tm_hour = 23;
        when_.tm_min = 59;
        when_.tm_sec = 58;
        pFrame_ = MakePattern(5);
    }
    void TearDown() override { SDL_FreeSurface(pFrame_); }

    ScratchFolder scratch_;
    std::tm when_ = {};
    SDL_Surface* pFrame_ = nullptr;
};

TEST_F(SaveScreenshot, WholeFileInAFolderMadeForIt) {
    const std::string folder = scratch_ / "a/b/Pictures";
    std::string path;
    std::string error;
    ASSERT_TRUE(HostSdlSaveScreenshotIn(pFrame_, folder, when_, &path, &error)) << error;
    EXPECT_EQ(path, folder + "/corvale-2030-12-31_23-59-58.png");
    EXPECT_TRUE(PngShows(path, pFrame_));
    // Nothing else is left behind: no temporary file.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"corvale-2030-12-31_23-59-58.png"});

    // A second shot in the same second gets the next number; the first stays as it was.
    SDL_Surface* pOther = MakePattern(6);
    std::string second;
    ASSERT_TRUE(HostSdlSaveScreenshotIn(pOther, folder, when_, &second, &error)) << error;
    EXPECT_EQ(second, folder + "/corvale-2030-12-31_23-59-58-2.png");
    EXPECT_TRUE(PngShows(second, pOther));
    EXPECT_TRUE(PngShows(path, pFrame_));
    EXPECT_EQ(FolderNames(folder).size(), 2u);
    SDL_FreeSurface(pOther);
}

TEST_F(SaveScreenshot, FailuresSayWhyAndLeaveNothing) {
    std::string path;
    std::string error;
    // A file where a folder should be (this holds even for root, unlike permissions).
    const std::string file = scratch_ / "taken";
    WriteFile(file, "not a folder");
    EXPECT_FALSE(HostSdlSaveScreenshotIn(pFrame_, file, when_, &path, &error));
    EXPECT_EQ(error, "Not a directory");
    EXPECT_FALSE(HostSdlSaveScreenshotIn(pFrame_, file + "/Pictures", when_, &path, &error));
    EXPECT_EQ(error, "Not a directory");
    EXPECT_EQ(FolderNames(scratch_.path()), std::vector<std::string>{"taken"});

    // Nothing shown yet, or no home to find the folder in.
    EXPECT_FALSE(HostSdlSaveScreenshotIn(nullptr, scratch_.path(), when_, &path, &error));
    EXPECT_EQ(error, "nothing has been shown yet");
    EXPECT_FALSE(HostSdlSaveScreenshotIn(pFrame_, "", when_, &path, &error));
    EXPECT_EQ(error, "no home folder to find the pictures folder in");
    EXPECT_EQ(FolderNames(scratch_.path()), std::vector<std::string>{"taken"});
}

}  // namespace
