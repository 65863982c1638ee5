// The full-screen pictures: the sky behind every stage, the title picture and the window icon.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

namespace assetgen {

Image MakeBackground();  // "Back.bmp", 640 x 480
Image MakeLogo();        // "logo.bmp", 640 x 480
Image MakeIcon();        // "corvale-icon.bmp", 64 x 64

// The desktop's icon at nSize x nSize pixels: the window icon's round badge, see-through
// around it (*pAlpha gets one byte a pixel, 255 opaque).
Image MakeDesktopIcon(int nSize, std::vector<uint8_t>* pAlpha);
// The sizes the desktop's hicolor theme is given, smallest first.
constexpr int kDesktopIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace assetgen
