#include "host/sdl/gamepad_watch_web.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

namespace {

// A player on a gamepad presses a key or two (the page asks for one before it starts the
// sound); one on the keyboard presses this many within the first turn.
constexpr int kKeysBeforeStopping = 10;

// clang-format off
EM_JS(void, CountPressesThenStop, (int nPresses), {
    let left = nPresses;
    const press = (e) => {
        if (e.repeat) return;
        if (--left > 0) return;
        window.removeEventListener("keydown", press, true);
        window.removeEventListener("touchstart", press, true);
        Module["_corvale_stop_watching_gamepads"]();
    };
    window.addEventListener("keydown", press, true);
    window.addEventListener("touchstart", press, { capture: true, passive: true });
});
// clang-format on

}  // namespace

// No gamepad seen: SDL's listeners go, and with them the browser's polling. SDL looks at a
// gamepad's state only for one it has opened, so nothing starts the polling again.
extern "C" EMSCRIPTEN_KEEPALIVE void corvale_stop_watching_gamepads() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0 && SDL_NumJoysticks() > 0)
        return;
    emscripten_set_gamepadconnected_callback(nullptr, EM_FALSE, nullptr);
    emscripten_set_gamepaddisconnected_callback(nullptr, EM_FALSE, nullptr);
}

void HostSdlWebWatchGamepadsForAWhile() {
    static bool s_bCounting = false;
    if (s_bCounting)
        return;
    s_bCounting = true;
    CountPressesThenStop(kKeysBeforeStopping);
}
