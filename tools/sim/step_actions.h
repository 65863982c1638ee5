// Counts the main loop's game steps and stops the game after a limit.
#pragma once

#include <string>

namespace sim {

// After nSteps steps the window is closed, which ends the game by the usual quit path.
void SetStepLimit(long nSteps);
bool StepLimitReached();

// Saves the picture last presented when step nStep ends, as a BMP file.
void DumpFrameAfter(long nStep, const std::string& file);

}  // namespace sim
