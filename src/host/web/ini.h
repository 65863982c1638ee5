// The page's stand-in for inih, the settings file's line reader: a page has no settings file of
// its own (its options come from its address), yet the game's reader of that file is linked
// in as it is. This reads what the game hands it the way inih does: "name = value" (or
// "name: value") lines, blank lines and comments (';' or '#' first, or ';' after a space),
// "[section]" lines.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The longest line read whole, its end included.
#define INI_MAX_LINE 200

// Called for each name and value; returns nonzero to go on, zero for an error at that line.
typedef int (*ini_handler)(void* user, const char* section, const char* name, const char* value);

// Reads the lines of a string. 0 when every line was read; else the number of the first line
// that could not be.
int ini_parse_string(const char* string, ini_handler handler, void* user);

#ifdef __cplusplus
}
#endif
