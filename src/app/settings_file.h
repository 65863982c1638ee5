// The settings file: plain "key = value" lines whose keys are the long options' names, read at
// start (the command line then overrides them) and written back at a normal exit, keeping every
// other line and comment as the player left it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The file's own name, inside the configuration folder.
constexpr char kSettingsFileName[] = "corvale.conf";

// $XDG_CONFIG_HOME/corvale/corvale.conf, else $HOME/.config/corvale/corvale.conf (a relative
// XDG_CONFIG_HOME is ignored, as the XDG rules ask); empty when neither names a folder.
std::string SettingsFilePath();

// Told each understood "key = value" line, in the file's order (a later line overrides an earlier
// one). Returns false, with the reason, when the key or its value is not one the game knows.
using SettingHandler = bool (*)(void* pUser, const std::string& key, const std::string& value,
                                std::string* pWhy);

// Reads the file and hands every "key = value" line to the handler. A line that cannot be
// understood, or that the handler refuses, gets one warning on pWarn naming the file, the line and
// why, and is ignored. A missing file is an empty one. Returns false when the file exists but
// cannot be read (after a warning).
bool ReadSettingsFile(const std::string& path, SettingHandler pfnHandler, void* pUser, FILE* pWarn);

// Writes "key = value" into the file: the first line that sets the key or one of sameSetting
// (other keys for the same choice, such as the window and full-screen pair) becomes that line,
// later ones are dropped, every other line stays as it was; with no such line it is added at the
// end. Creates the folder when needed. The new file is written beside the old one and renamed
// over it, so a reader never sees it half-written; a symbolic link is followed and kept.
// On failure: one warning on pWarn naming what could not be written, false, and the old file is
// left as it was.
bool WriteSetting(const std::string& path, const std::string& key, const std::string& value,
                  const std::vector<std::string>& sameSetting, FILE* pWarn);
