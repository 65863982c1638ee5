// The program's command line: what a player may ask for before the game starts.
//
// Every option is one row of the table in command_line.cpp (its long name, short letter,
// argument, help line and what it sets here); --help is written from the same table. To add an
// option, add its field below and its row there.
#pragma once

#include <cstdio>
#include <string>

struct CommandLine {
    bool bHelp = false;         // --help: print the usage and exit
    bool bVersion = false;      // --version: print the version and exit
    std::string sDataDir;       // --data DIR: the game's files are in DIR; empty: find them
    bool bQuickCamera = false;  // --quick-camera: the camera pans 16 pixels a frame, not 1
    bool bNoLogo = false;       // --no-logo: start-up skips the logo intro
    bool bDuel = false;         // --duel: a second person drives the computer's tank
    bool bHost = false;         // --host [PORT]: the duel over the network, waiting for the other
    int nHostPort = 0;          // its port; 0: the default
    std::string sJoin;          // --join ADDRESS[:PORT] or CODE: the duel hosted there, or the
                                // room of that invite code on the server
    bool bInvite = false;       // --invite: the duel through the server, in a room of its own
    std::string sServer;        // --server HOST[:PORT]: the server --invite and a code use
    std::string sRecordFile;    // --record FILE: the game is recorded into FILE
    std::string sReplayFile;    // --replay FILE: the game recorded in FILE is played back
    std::string sTraceFile;     // --trace FILE: the game's events go to FILE as JSON lines
    int nFullScreen = -1;       // --fullscreen 1, --window 0 (the last one given); -1: not given
    int nVolume = -1;           // --volume N: loudness 0 to 100; -1: not given
    bool bMute = false;         // --mute: no sound heard, whatever the volume
    int nScale = -1;            // --scale: 0 smooth (sharp, then smooth), 1 integer; -1 not given
};

// Reads argv[1..argc-1] into *pOptions (which keeps its values for options not given). Returns
// false at the first fault (an unknown option, a missing or bad value, a stray argument) with
// one line for the player in *pError, without a newline.
bool ParseCommandLine(int argc, char* argv[], CommandLine* pOptions, std::string* pError);

// One "key = value" line of the settings file: the keys are the long options' names (all but
// help and version) and set what the options set. An option with a value takes it as on the
// command line; a flag takes yes or no (also true/false, on/off, 1/0), and no undoes it. False,
// with the reason in *pWhy, for a key or a value that will not do.
bool ApplySetting(CommandLine* pOptions, const std::string& key, const std::string& value,
                  std::string* pWhy);

// The options the player asked for: the settings file at settingsPath first (each line that
// cannot be used warned on pWarn; an empty path reads nothing), then the command line over it.
// *pFromFile gets the options as the file alone gave them. A faulty command line is found before
// the file is read: false with one line in *pError, as ParseCommandLine. With --help or --version
// the file is not read. An invite (--invite, or --join with a code) needs a server from one or
// the other: without one, false with the line that says how to give it.
bool ReadOptions(int argc, char* argv[], const std::string& settingsPath, FILE* pWarn,
                 CommandLine* pOptions, CommandLine* pFromFile, std::string* pError);

// Keeps the display mode the player ended with (Alt+Enter included): writes "window = yes" or
// "fullscreen = yes" in place of the file's display-mode lines when the mode differs from what
// the file gave at start (nFileFullScreen 1 full screen, 0 a window, -1 nothing, which is full
// screen), and leaves the file alone otherwise. False, after one warning on pWarn, when the file
// cannot be written; an empty path writes nothing.
bool SaveDisplayMode(const std::string& settingsPath, int nFileFullScreen, bool bFullScreen,
                     FILE* pWarn);

// The text --help prints, and the one line --version prints (both end with a newline).
std::string CommandLineHelp();
std::string CommandLineVersion();

// Whether --join was given an invite code (XXXX-XXXX) rather than an address.
bool JoinsByCode(const CommandLine& options);

// The exit status for a command line the program cannot run with (getopt's convention).
constexpr int kExitUsage = 2;
