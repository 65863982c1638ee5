// The game's events as JSON lines, one object per line, each stamped with the main-loop step
// it happened in. The headless runner prints them, the game writes them with --trace; both
// write them here, so a game played in the window and its replay on the test host can be
// compared line for line.
#pragma once

#include <cstdio>

namespace eventlog {

// Where the lines go (standard output unless told otherwise).
void SetOutput(FILE* pOut);
void Flush();

// The step the game is in, counted from 0; -1 before the first step (start-up and the logo).
int CurrentStep();
int StepsBegun();

// Around every step of the main loop.
void BeginStep();
void EndStep();
// After each stage set-up: where the tanks were put and which picture was loaded.
void StageSetUp();

// Compares the game mode and the battle state with the last values seen and prints their
// changes. Called wherever the program gets control: steps, key reads, presents, the trace.
void Observe();

// Routes the battle's trace to the log; flight steps only when asked for.
void AttachTrace(bool bFlightSteps);

// How the game stands at its end: "victory", "defeat" or "quit"; a duel that reached its last
// screen: "player1" or "player2", who won it.
const char* GameResult();
void PrintEnd(const char* szResult, int nExitCode);

}  // namespace eventlog
