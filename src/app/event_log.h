// What the headless runner prints: one JSON object per line on standard output, each stamped
// with the main-loop step it happened in.
#pragma once

namespace sim {

// The step the game is in, counted from 0; -1 before the first step (start-up and the logo).
int CurrentStep();
int StepsBegun();

// Around every step of the main loop.
void BeginStep();
void EndStep();
// After each stage set-up: where the tanks were put and which picture was loaded.
void StageSetUp();

// Compares the game mode and the battle state with the last values seen and prints their
// changes. Called wherever the runner gets control: steps, key reads, presents, the trace.
void Observe();

// Routes the battle's trace to the log; flight steps only when asked for.
void AttachTrace(bool bFlightSteps);

void PrintEnd(const char* szResult, int nExitCode);

}  // namespace sim
