// The pictures the game presents, one hash each, to compare two ways of drawing the same game
// frame for frame.
#pragma once

#include <string>

namespace sim {

// From now on every present writes one line to FILE: its number, a 64-bit hash of the picture
// presented (its size and every pixel) and the back buffer's content version. False, with
// *pError, if FILE cannot be made.
bool HashFrames(const std::string& file, std::string* pError);

// The last line (how many frames the display ended, how many of them it drew on, a frame drawn
// as the last one not being drawn again, and how many of those only where they differ from the
// last; how many presents said that only some rows changed since the present before, and how
// many of those changed another row), then the file is closed.
void FinishFrameHashes();

}  // namespace sim
