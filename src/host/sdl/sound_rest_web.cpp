// The page's sound rests while the game is silent. A running Web Audio context keeps the
// browser's audio thread, its audio service and SDL's sound callback (on the page's own thread,
// every 1024 samples) at work whether anything plays or not: in an idle turn that was 3 to 4 %
// of a core of the page's 18 (docs/PERFORMANCE.md). So once no voice has played for kQuietMs the
// context is suspended, and the next voice started wakes it; the voice then starts as soon as the
// context runs again (the browser says how soon: the page keeps the last wait in
// Module.corvaleSoundRest.lastWakeMs). Nothing the game sees changes: SDL's mixer stands still
// while the context rests, with nothing playing, and goes on when it runs.
//
// The mixer's open and play calls reach this file first (web/web.cmake links with
// --wrap=Mix_OpenAudioDevice and --wrap=Mix_PlayChannel).
#include <SDL_mixer.h>
#include <emscripten.h>

namespace {

// How long the game must be silent before the context rests: longer than the pause between
// a shot's launch and its explosion, so a shot's sounds keep the context awake.
constexpr int kQuietMs = 3000;

// clang-format off
// Watches the context SDL made: each time it runs, a check kQuietMs later suspends it if no
// voice plays (and looks again later if one does). Only a rest of this file's own is ended
// here; a context the browser holds back until the page's first key or click is SDL's to start.
EM_JS(void, WatchSoundContext, (int nQuietMs), {
    const context = Module["SDL2"] && Module["SDL2"].audioContext;
    if (!context || (Module["corvaleSoundRest"] && Module["corvaleSoundRest"].context === context))
        return;
    const rest = { context, resting: false, timer: 0, wokenAt: 0, lastWakeMs: -1, rests: 0,
        wakes: 0 };
    Module["corvaleSoundRest"] = rest;
    rest.check = () => {
        rest.timer = 0;
        if (context.state !== "running") return;
        if (Module["_corvale_sound_playing"]()) {
            rest.timer = setTimeout(rest.check, nQuietMs);
            return;
        }
        rest.resting = true;
        rest.rests++;
        context.suspend().catch(() => {});
    };
    rest.later = () => {
        if (rest.timer) clearTimeout(rest.timer);
        rest.timer = setTimeout(rest.check, nQuietMs);
    };
    context.addEventListener("statechange", () => {
        if (context.state !== "running") return;
        if (rest.wokenAt) {
            rest.lastWakeMs = performance.now() - rest.wokenAt;
            rest.wokenAt = 0;
        }
        rest.resting = false;
        rest.later();
    });
    if (context.state === "running") rest.later();
});

// A voice starts: a resting context runs again, and the quiet counts from now. A rest asked
// for a moment ago may not have begun yet: the resume then follows it, and the context runs.
EM_JS(void, WakeSoundContext, (), {
    const rest = Module["corvaleSoundRest"];
    const context = Module["SDL2"] && Module["SDL2"].audioContext;
    if (!rest || rest.context !== context) return;
    if (rest.resting) {
        rest.resting = false;
        rest.wakes++;
        rest.wokenAt = performance.now();
        context.resume().catch(() => {});
    } else if (context.state === "running") {
        rest.later();
    }
});
// clang-format on

}  // namespace

// Whether any voice plays, for the page's check.
extern "C" EMSCRIPTEN_KEEPALIVE int corvale_sound_playing() {
    return Mix_Playing(-1) > 0 ? 1 : 0;
}

extern "C" int __real_Mix_OpenAudioDevice(int nFrequency, Uint16 wFormat, int nChannels,
                                          int nChunkSize, const char* szDevice,
                                          int nAllowedChanges);
extern "C" int __wrap_Mix_OpenAudioDevice(int nFrequency, Uint16 wFormat, int nChannels,
                                          int nChunkSize, const char* szDevice,
                                          int nAllowedChanges) {
    const int nResult = __real_Mix_OpenAudioDevice(nFrequency, wFormat, nChannels, nChunkSize,
                                                   szDevice, nAllowedChanges);
    if (nResult == 0)
        WatchSoundContext(kQuietMs);
    return nResult;
}

extern "C" int __real_Mix_PlayChannel(int nChannel, Mix_Chunk* pChunk, int nLoops);
extern "C" int __wrap_Mix_PlayChannel(int nChannel, Mix_Chunk* pChunk, int nLoops) {
    WakeSoundContext();
    return __real_Mix_PlayChannel(nChannel, pChunk, nLoops);
}
