// The pictures as the page carries them. The game converts every picture it loads to RGB565
// (CSurface::LoadBmp), so only those 16 bits of each pixel ever reach it: a packed picture
// keeps exactly them, in planes, deflated, and unpacks into a 24-bit BMP whose RGB565
// conversion is the original's, pixel for pixel (each channel's top bits as they were, the low
// bits copied from the top ones).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Packs the bytes of an uncompressed 24-bit BMP file. false, with the reason, for anything else.
bool PackPicture(const std::vector<uint8_t>& bmp, std::vector<uint8_t>* pPacked,
                 std::string* pError);

// Unpacks a packed picture into the bytes of a 24-bit BMP file. false, with the reason, for
// bytes that are no packed picture (checked before anything is trusted).
bool UnpackPicture(const uint8_t* pPacked, size_t nBytes, std::vector<uint8_t>* pBmp,
                   std::string* pError);

// The extension of a packed picture's file: NAME.cvp unpacks into NAME.bmp.
constexpr char kPackedPictureExtension[] = ".cvp";
