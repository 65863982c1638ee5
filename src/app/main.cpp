// The program's entry: the command line, the game's folder, then the game.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/game.h"
#include "app/settings_file.h"
#include "battle/battle_state.h"
#include "platform/host_sdl_data.h"

namespace {

// Stands for the program's module: the game only passes it along.
char g_Module;
constexpr int kShowDefault = 10;

}  // namespace

int main(int argc, char* argv[]) {
    // The settings file first, the command line over it.
    CommandLine options;
    CommandLine fromFile;
    std::string error;
    if (!ReadOptions(argc, argv, SettingsFilePath(), stderr, &options, &fromFile, &error)) {
        std::fprintf(stderr, "corvale: %s\n", error.c_str());
        return kExitUsage;
    }
    if (options.bHelp) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.bVersion) {
        std::fputs(CommandLineVersion().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The game reads its files by name from the working directory: pick it before anything.
    if (!HostEnterDataDir(options.sDataDir))
        return kExitUsage;
    g_nPanStep = options.bQuickCamera ? kQuickPanStep : kPanStep;
    g_bNoLogo = options.bNoLogo ? TRUE : FALSE;
    return WinMain(reinterpret_cast<HINSTANCE>(&g_Module), nullptr, nullptr, kShowDefault);
}
