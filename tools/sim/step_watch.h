// Counts the main loop's game steps and stops the game after a limit.
#pragma once

namespace sim {

// After nSteps steps the window is closed, which ends the game by the usual quit path.
void SetStepLimit(long nSteps);
bool StepLimitReached();

}  // namespace sim
