// The page's touch controls (web/touch.js): each is a button with a data-key, held down while a
// finger is on it. The page tells the host which keys they hold; the host marks them in the
// key-state snapshot the game reads, beside the keyboard's, so the game, its records and its
// traces see a key like any other.
#include <emscripten.h>

#include "host/sdl/input_touch.h"

namespace {

// The page's keys by their number (the order of kKeys in web/touch.js): left, right, up, down,
// space, enter, as DirectInput key codes.
constexpr unsigned char kTouchKeys[] = {0xCB, 0xCD, 0xC8, 0xD0, 0x39, 0x1C};
constexpr int kTouchKeyCount = sizeof(kTouchKeys) / sizeof(kTouchKeys[0]);

// How many of the page's buttons hold each key down.
int g_anHeld[kTouchKeyCount] = {};

}  // namespace

// The page: button nKey (a number of kTouchKeys) pressed (bDown 1) or let go (0). Anything else
// is ignored.
extern "C" EMSCRIPTEN_KEEPALIVE void corvale_touch_key(int nKey, int bDown) {
    if (nKey < 0 || nKey >= kTouchKeyCount)
        return;
    if (bDown != 0)
        ++g_anHeld[nKey];
    else if (g_anHeld[nKey] > 0)
        --g_anHeld[nKey];
}

// The page: every button let go at once (the page hidden, the touch cancelled).
extern "C" EMSCRIPTEN_KEEPALIVE void corvale_touch_release_all() {
    for (int& n : g_anHeld)
        n = 0;
}

void HostSdlTouchKeys(unsigned char abKeys[256]) {
    for (int i = 0; i < kTouchKeyCount; ++i) {
        if (g_anHeld[i] > 0)
            abKeys[kTouchKeys[i]] = 0x80;
    }
}
