// Finding the game's files before the game starts, and entering their folder.
#include "host/sdl/data.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Every file the game reads from its working directory.
constexpr const char* kDataFiles[] = {
    "logo.bmp",    "Back.bmp",   "Stage01.bmp", "Stage02.bmp", "Stage03.bmp", "Stage04.bmp",
    "Stage05.bmp", "Player.Spr", "dum.Spr",     "ETC.Spr",     "1.wav",       "2.wav",
    "3.wav",       "4.wav",      "5.wav",       "6.wav",       "7.wav",       "corvale-icon.bmp"};

// The installed data's place relative to the prefix, and the build tree's beside the program.
constexpr char kInstalledData[] = "share/games/corvale";
constexpr char kBuildData[] = "data";

std::string StartDir() {
    std::error_code ec;
    const fs::path dir = fs::current_path(ec);
    return ec ? std::string(".") : dir.string();
}

// The program's own file, links resolved; empty when the system does not say.
std::string ExePath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

}  // namespace

bool HoldsGameData(const std::string& sDir) {
    for (const char* szName : kDataFiles) {
        std::error_code ec;
        if (fs::is_regular_file(fs::path(sDir) / szName, ec))
            return true;
    }
    return false;
}

DataDirSearch FindDataDir(const std::string& sStartDir, const std::string& sExePath) {
    DataDirSearch search;
    search.tried.push_back(sStartDir);
    if (!sExePath.empty()) {
        // The program's folder (games/ or bin/), and the prefix above it.
        const fs::path binDir = fs::path(sExePath).parent_path();
        search.tried.push_back((binDir.parent_path() / kInstalledData).lexically_normal().string());
        search.tried.push_back((binDir / kBuildData).lexically_normal().string());
    }
    for (const std::string& dir : search.tried) {
        if (HoldsGameData(dir)) {
            search.sChosen = dir;
            break;
        }
    }
    return search;
}

bool HostEnterDataDir(const std::string& sDataOption) {
    if (!sDataOption.empty()) {
        if (chdir(sDataOption.c_str()) != 0) {
            std::fprintf(stderr, "corvale: --data %s: %s\n", sDataOption.c_str(),
                         std::strerror(errno));
            return false;
        }
        return true;
    }
    const DataDirSearch search = FindDataDir(StartDir(), ExePath());
    if (search.sChosen.empty()) {
        std::string tried;
        for (const std::string& dir : search.tried)
            tried += (tried.empty() ? "" : ", ") + dir;
        std::fprintf(stderr, "corvale: the game's files are in none of %s; playing in %s\n",
                     tried.c_str(), search.tried.front().c_str());
        return true;
    }
    if (chdir(search.sChosen.c_str()) != 0) {
        std::fprintf(stderr, "corvale: cannot enter %s (%s); playing in %s\n",
                     search.sChosen.c_str(), std::strerror(errno), search.tried.front().c_str());
    }
    return true;
}
