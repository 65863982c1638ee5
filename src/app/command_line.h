// The program's command line: what a player may ask for before the game starts.
//
// Every option is one row of the table in command_line.cpp (its long name, short letter,
// argument, help line and what it sets here); --help is written from the same table. To add an
// option, add its field below and its row there.
#pragma once

#include <string>

struct CommandLine {
    bool bHelp = false;     // --help: print the usage and exit
    bool bVersion = false;  // --version: print the version and exit
    std::string sDataDir;   // --data DIR: the game's files are in DIR; empty: find them
};

// Reads argv[1..argc-1] into *pOptions (which keeps its values for options not given). Returns
// false at the first fault (an unknown option, a missing or bad value, a stray argument) with
// one line for the player in *pError, without a newline.
bool ParseCommandLine(int argc, char* argv[], CommandLine* pOptions, std::string* pError);

// The text --help prints, and the one line --version prints (both end with a newline).
std::string CommandLineHelp();
std::string CommandLineVersion();

// The exit status for a command line the program cannot run with (getopt's convention).
constexpr int kExitUsage = 2;
