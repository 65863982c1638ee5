// The page's touch controls: buttons of the page that hold down the keys the game reads, in the
// same key-state snapshot as the keyboard (input_touch_web.cpp). A program has none.
#pragma once

// Marks the keys the touch controls hold down in a snapshot (bit 7 of each byte).
void HostSdlTouchKeys(unsigned char abKeys[256]);
