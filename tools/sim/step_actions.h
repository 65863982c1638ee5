// What the runner does around the main loop's steps: it counts them for the event log, tells
// the player, saves pictures when asked, and stops the game after a limit.
#pragma once

#include <string>

namespace sim {

// Watches the main loop's steps (see app/step_watch.h).
void WatchSteps();

// After nSteps steps the window is closed, which ends the game by the usual quit path.
void SetStepLimit(long nSteps);
bool StepLimitReached();

// Saves the picture last presented when step nStep ends, as a BMP file.
void DumpFrameAfter(long nStep, const std::string& file);

}  // namespace sim
