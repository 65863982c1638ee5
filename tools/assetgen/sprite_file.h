// The game's sprite file: "GLMX1.0" and a spare byte, a frame count, a bit depth (8, 16 or 24),
// a 256-entry palette for 8 bits, then each frame's size, hot spot and bottom-up pixel rows.
// Shared by the generator, which writes the game's three sprite files, and by sprtool.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace assetgen {

struct SpriteFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    Image pixels;                  // what the frame shows, width x height
    std::vector<uint8_t> indices;  // 8-bit files only: palette index per pixel, top row first
};

struct SpriteFile {
    uint16_t depth = 24;
    uint8_t spareByte = 0;                // byte 7 of the signature, kept for round trips
    std::array<uint8_t, 1024> palette{};  // 8-bit files only: red, green, blue, spare
    std::vector<SpriteFrame> frames;
};

// A frame whose hot spot and pixels come from a picture.
SpriteFrame MakeFrame(const Image& pixels, int hotX, int hotY);

// Bytes of one stored row.
int64_t SpriteStride(int depth, int64_t width);

std::vector<uint8_t> EncodeSpriteFile(const SpriteFile& file);

// Checks every size and count against the bytes present before using it. On failure returns
// false and says why in *pError; *pFile is then unspecified.
bool DecodeSpriteFile(const std::vector<uint8_t>& bytes, SpriteFile* pFile, std::string* pError);

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* pBytes);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace assetgen
