// A picture as the game reads it, for two machines to compare: the RGB565 pixels that
// CSurface::LoadBmp makes of the file, and its size. A page carries its pictures as exactly
// those pixels in other bytes (host/sdl/picture_pack_web.h), so a page and a program that
// show the same pictures play the same game, and this says so where the files' bytes differ.
#pragma once

#include <cstdint>
#include <string>

// False when the file cannot be read as a picture.
bool DigestPicture(const std::string& path, int64_t* pnSize, uint64_t* pnDigest);
