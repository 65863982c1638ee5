// One picture of everything the generator makes, for people to judge the art by: every sprite
// frame with its hot spot, the stages with their start points, the sky, the logo, the HUD.
#pragma once

#include "image.h"

namespace assetgen {

Image MakeContactSheet();

}  // namespace assetgen
