// Screenshots of the picture on screen (F12): a 640 x 480 PNG
// in the player's pictures folder, named for the date and time.
#pragma once

#include <ctime>
#include <string>

struct SDL_Surface;

// Saves the last picture shown in the pictures folder and says where on stderr; on failure it says
// why, and the game goes on.
void HostSdlSaveScreenshot();

// ---- The parts of a screenshot ----------------------------------------------------------------

// The pictures folder: $XDG_PICTURES_DIR when it is an absolute path, else the XDG_PICTURES_DIR
// line of the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs),
// else ~/Pictures. Null arguments stand for unset variables; empty when there is no home.
std::string HostSdlPicturesFolder(const char* szPicturesDir, const char* szConfigHome,
                                  const char* szHome);

// "corvale-2024-05-06_14-03-22.png" for nNumber 1, "corvale-2024-05-06_14-03-22-2.png" for 2.
std::string HostSdlScreenshotName(const std::tm& when, int nNumber);

// Writes the picture as a PNG into the folder (made if missing) under the first free name for
// that time. The file appears whole or not at all: it is written under a temporary name and
// renamed. Returns true with the file's path, or false with the reason.
bool HostSdlSaveScreenshotIn(const SDL_Surface* pFrame, const std::string& folder,
                             const std::tm& when, std::string* pPath, std::string* pError);
