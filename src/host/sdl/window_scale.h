// The size rule of the game's window: the picture in whole multiples, as large as fits. Both
// window.cpp (Alt+Enter's way back to a window) and where a window is placed (window_place.cpp)
// use it.
#pragma once

// The largest whole multiple of nBaseWidth x nBaseHeight that fits an area of nAreaWidth x
// nAreaHeight; at least 1, however small the area.
int HostSdlWindowScale(int nAreaWidth, int nAreaHeight, int nBaseWidth, int nBaseHeight);
