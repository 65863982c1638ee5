// Writing pictures to disk: 24-bit BMP for the game, PNG for people looking at a sheet.
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace assetgen {

// An uncompressed, bottom-up, 24-bit Windows bitmap.
std::vector<uint8_t> EncodeBmp24(const Image& image);
// An RGB PNG, or an RGBA one when an alpha plane is given (one byte a pixel, row by row, 255
// opaque). The deflate stream uses stored blocks only: bigger, but it needs no library and any
// viewer reads it.
std::vector<uint8_t> EncodePng(const Image& image, const std::vector<uint8_t>* pAlpha = nullptr);

bool WriteBmp24(const std::string& path, const Image& image);
bool WritePng(const std::string& path, const Image& image,
              const std::vector<uint8_t>* pAlpha = nullptr);

}  // namespace assetgen
