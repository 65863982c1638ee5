#include "host/sdl/gamepad_watch_web.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include "host/sdl/gamepad.h"

namespace {

constexpr int kListenMs = 1000;
constexpr int kEveryMs = 4000;
// A player on a gamepad presses a key or two (the page asks for one before it starts the
// sound); one on the keyboard presses this many within the first turn.
constexpr int kPressesBeforeStopping = 10;

// clang-format off
EM_JS(void, WatchNowAndThen, (int nListenMs, int nEveryMs, int nPresses), {
    if (!navigator.getGamepads) return;
    const watch = { timer: 0, listening: false, done: false, presses: nPresses };
    Module["corvaleGamepadWatch"] = watch;
    const seen = () => {
        watch.stop();
        Module["_corvale_gamepad_seen"]();
    };
    const listen = (on) => {
        if (on === watch.listening) return;
        watch.listening = on;
        if (on) window.addEventListener("gamepadconnected", seen);
        else window.removeEventListener("gamepadconnected", seen);
    };
    const cycle = (on) => {
        listen(on);
        watch.timer = setTimeout(() => cycle(!on), on ? nListenMs : nEveryMs - nListenMs);
    };
    watch.stop = () => {
        watch.done = true;
        clearTimeout(watch.timer);
        listen(false);
        window.removeEventListener("keydown", press, true);
        window.removeEventListener("touchstart", press, true);
    };
    const press = (e) => {
        if (e.repeat || --watch.presses > 0) return;
        watch.stop();
    };
    window.addEventListener("keydown", press, true);
    window.addEventListener("touchstart", press, { capture: true, passive: true });
    // Once SDL's layer has started (the window is made right after this), its own listeners,
    // which would keep the browser polling for good, give way to the page's.
    setTimeout(() => {
        if (watch.done || !Module["_corvale_gamepads_left_to_the_page"]()) return;
        cycle(true);
    }, 0);
});
// clang-format on

}  // namespace

// SDL's layer stops listening, unless it has a gamepad open; whether it did. SDL looks at a
// gamepad's state only for one it has open, so nothing else keeps the browser polling.
extern "C" EMSCRIPTEN_KEEPALIVE int corvale_gamepads_left_to_the_page() {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 || SDL_NumJoysticks() > 0)
        return 0;
    emscripten_set_gamepadconnected_callback(nullptr, EM_FALSE, nullptr);
    emscripten_set_gamepaddisconnected_callback(nullptr, EM_FALSE, nullptr);
    return 1;
}

// A gamepad showed itself to the page: SDL's layer starts anew, finds it and listens again.
extern "C" EMSCRIPTEN_KEEPALIVE void corvale_gamepad_seen() {
    HostSdlCloseGamepads();
    HostSdlOpenGamepads();
}

void HostSdlWebWatchGamepadsNowAndThen() {
    static bool s_bWatching = false;
    if (s_bWatching)
        return;
    s_bWatching = true;
    WatchNowAndThen(kListenMs, kEveryMs, kPressesBeforeStopping);
}
