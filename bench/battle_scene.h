// A moment of the battle on the real data, held still so a frame can be composed over and
// over: stage 1, both tanks on the ground in one screen, a shell of the player's in flight, the
// heads-up display with a full power gauge. The data files are read from the working directory, as
// the game reads them. Works above either host.
#pragma once

namespace benchscene {

// "Back.bmp" and the three sprite files, unless start-up already loaded them. FALSE when one
// of them is missing.
bool LoadGameData();

// Sets up stage 1 as its set-up does, lets the tanks settle, fires the player's shell and flies
// it until it is well on its way. FALSE when the scene could not be reached.
bool StartBattle();

// The scene as StartBattle left it: the shell at the same point of its flight.
void Restore();

// One battle frame of the held scene (restored first, so every frame is the same frame). With
// nCameraShift, the camera stands that many pixels to the right: frames that alternate it
// differ from the one before, as the frames of a camera pan do.
void BattleFrameInFlight(int nCameraShift = 0);

}  // namespace benchscene
