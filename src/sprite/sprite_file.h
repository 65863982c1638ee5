// The game's own sprite file format and its loader.
#pragma once

#include "platform/surface.h"
#include "sprite/sprite.h"

// Reads a sprite file into a set of nSetSize frames. 1 when the file was read to its end,
// 0 on a failure (its message shown). Frames beyond the set's size are never read or written:
// a file with more frames than the set loads the first nSetSize, says so, and returns 1.
// Sizes, counts and rows are checked against the bytes the file holds before they are used.
int LoadSpriteFile(const char* szFile, CSprite* pSet, int nSetSize, int bSetPalette);

// Transfers bottom-up rows of 8, 16 or 24 bits into a frame's surface, converted to its format.
void CopyPixelsToSurface(int nWidth, int nHeight, const uint8_t* pColorTable, const uint8_t* pRows,
                         int nBitDepth, CSurface* pSurface);
