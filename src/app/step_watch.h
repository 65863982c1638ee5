// The main loop's four game steps, watched from outside the loop. A program that wants to
// watch them is linked so that the loop's calls of BattleFrame, SetupStage, ShowDefeat and
// ShowAllClear arrive in step_watch.cpp first (the linker's symbol wrapping: see
// corvale_watch_steps in CMakeLists.txt); each wrapper calls the watcher and runs the game's
// own step. The loop itself knows nothing of it.
#pragma once

struct StepWatch {
    void (*pfnBegin)();       // before each step
    void (*pfnStageSetUp)();  // after a stage set-up, before pfnEnd
    void (*pfnEnd)();         // after each step
};

// Every pointer null: nothing watches.
extern StepWatch g_StepWatch;
