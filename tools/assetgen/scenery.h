// The full-screen pictures: the sky behind every stage, the title picture and the window icon.
#pragma once

#include "image.h"

namespace assetgen {

Image MakeBackground();  // "Back.bmp", 640 x 480
Image MakeLogo();        // "logo.bmp", 640 x 480
Image MakeIcon();        // "corvale-icon.bmp", 64 x 64

}  // namespace assetgen
