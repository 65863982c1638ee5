// Where the game's files are: the real host picks the working directory before anything else
// starts, since the game reads every file by name from there.
#pragma once

#include <string>
#include <vector>

// The folders the search looks at, in order, and the one it chose.
struct DataDirSearch {
    std::vector<std::string> tried;  // every folder looked at, in order
    std::string sChosen;             // the first that holds the game's files; empty: none does
};

// The folder holds at least one of the files the game reads. One is enough, so a copy
// with a file missing is still played where it is and shows that file's own message.
bool HoldsGameData(const std::string& sDir);

// Looks in the start folder, then the installed folder found from the program's own path
// (PREFIX/games/corvale finds PREFIX/share/games/corvale, Debian's games layout), then data/
// beside the program (the build tree). sExePath empty: the last two are not looked at.
DataDirSearch FindDataDir(const std::string& sStartDir, const std::string& sExePath);

// Enters the game's folder: sDataOption when it is not empty (false, with one line on stderr,
// when it cannot be entered), else the folder FindDataDir chooses for the start folder and this
// program. When no folder holds the game's files it stays in the start folder, after one line
// on stderr naming the folders it tried, and returns true: each missing file then shows its
// own message, as the game does.
bool HostEnterDataDir(const std::string& sDataOption);
