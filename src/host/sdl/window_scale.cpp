#include "host/sdl/window_scale.h"

namespace {

// The smallest window the picture is shown in: one window pixel per picture pixel.
constexpr int kMinimumScale = 1;

}  // namespace

int HostSdlWindowScale(int nAreaWidth, int nAreaHeight, int nBaseWidth, int nBaseHeight) {
    if (nBaseWidth <= 0 || nBaseHeight <= 0)
        return kMinimumScale;
    const int nByWidth = nAreaWidth / nBaseWidth;
    const int nByHeight = nAreaHeight / nBaseHeight;
    const int nScale = nByWidth < nByHeight ? nByWidth : nByHeight;
    return nScale < kMinimumScale ? kMinimumScale : nScale;
}
