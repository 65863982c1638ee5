// A program's window has no touch controls of its own: its keys are the keyboard's and the
// gamepads' (a finger on a touch screen is the mouse).
#include "host/sdl/input_touch.h"

void HostSdlTouchKeys(unsigned char[256]) {}
