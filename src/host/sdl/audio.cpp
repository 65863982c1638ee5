// The SDL host's sound voices: one mixer channel per voice, each holding a copy of its samples.
#include "host/sdl/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/replay/host_replay.h"

namespace {

constexpr int kFrequency = 44100;
constexpr Uint16 kFormat = AUDIO_S16SYS;
constexpr int kChannels = 2;
constexpr int kChunkSize = 1024;

struct Voice {
    Mix_Chunk* pChunk = nullptr;
    Uint8* pSamples = nullptr;  // owned; the chunk only points at it
};

constexpr int kFullVolume = 100;

int g_nVolume = kFullVolume;  // percent
bool g_bOpen = false;
int g_nFrameBytes = 0;
std::vector<Voice>* g_pVoices = nullptr;  // kept on the heap: usable during static destruction

void ForgetVoice(int nVoice) {
    Voice& v = (*g_pVoices)[nVoice];
    Mix_HaltChannel(nVoice);
    if (v.pChunk != nullptr)
        Mix_FreeChunk(v.pChunk);
    SDL_free(v.pSamples);
    v = Voice();
}

bool IsOpenVoice(int nVoice) {
    return g_bOpen && nVoice >= 0 && nVoice < static_cast<int>(g_pVoices->size());
}

}  // namespace

static BOOL LiveOpenAudio(int nVoices, HostAudioFormat* pFormat) {
    if (g_bOpen || nVoices < 0 || pFormat == nullptr)
        return FALSE;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return FALSE;
    // A replay is played in the format its game was given: the game's sounds were converted to
    // it. SDL converts it for the device as it must.
    HostAudioFormat wanted = {kFrequency, kFormat, kChannels};
    const bool bReplay = replay::RecordedAudioFormat(&wanted);
    if (Mix_OpenAudioDevice(
            wanted.nFrequency, wanted.wFormat, wanted.nChannels, kChunkSize, nullptr,
            bReplay ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) !=
        0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return FALSE;
    }
    int nFrequency = 0;
    Uint16 wFormat = 0;
    int nChannels = 0;
    if (Mix_QuerySpec(&nFrequency, &wFormat, &nChannels) == 0) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return FALSE;
    }
    Mix_AllocateChannels(nVoices);
    Mix_MasterVolume(HostSdlMixerVolume(g_nVolume));
    if (g_pVoices == nullptr)
        g_pVoices = new std::vector<Voice>;
    g_pVoices->assign(static_cast<size_t>(nVoices), Voice());
    g_nFrameBytes = (SDL_AUDIO_BITSIZE(wFormat) / 8) * nChannels;
    g_bOpen = true;
    *pFormat = HostAudioFormat{nFrequency, wFormat, nChannels};
    return TRUE;
}

void HostCloseAudio() {
    if (!g_bOpen)
        return;
    Mix_HaltChannel(-1);
    for (int i = 0; i < static_cast<int>(g_pVoices->size()); ++i)
        ForgetVoice(i);
    g_pVoices->clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_bOpen = false;
}

static BOOL LiveSetVoice(int nVoice, const uint8_t* pSamples, uint32_t nBytes) {
    if (!IsOpenVoice(nVoice))
        return FALSE;
    ForgetVoice(nVoice);
    // Only whole sample frames are played.
    if (g_nFrameBytes > 0)
        nBytes -= nBytes % static_cast<uint32_t>(g_nFrameBytes);
    if (pSamples == nullptr || nBytes == 0)
        return TRUE;
    Voice& v = (*g_pVoices)[nVoice];
    v.pSamples = static_cast<Uint8*>(SDL_malloc(nBytes));
    if (v.pSamples == nullptr)
        return FALSE;
    std::memcpy(v.pSamples, pSamples, nBytes);
    v.pChunk = Mix_QuickLoad_RAW(v.pSamples, nBytes);
    if (v.pChunk == nullptr) {
        SDL_free(v.pSamples);
        v.pSamples = nullptr;
        return FALSE;
    }
    return TRUE;
}

void HostPlayVoice(int nVoice) {
    if (!IsOpenVoice(nVoice) || (*g_pVoices)[nVoice].pChunk == nullptr)
        return;
    Mix_PlayChannel(nVoice, (*g_pVoices)[nVoice].pChunk, 0);
}

void HostStopVoice(int nVoice) {
    if (IsOpenVoice(nVoice))
        Mix_HaltChannel(nVoice);
}

static BOOL LiveIsVoicePlaying(int nVoice) {
    if (!IsOpenVoice(nVoice))
        return FALSE;
    return Mix_Playing(nVoice) != 0 ? TRUE : FALSE;
}

// ---- The seam: every answer passes the replay, recorded or played back ---------------------

BOOL HostOpenAudio(int nVoices, HostAudioFormat* pFormat) {
    return replay::ActedAudio(LiveOpenAudio(nVoices, pFormat), pFormat);
}
BOOL HostSetVoice(int nVoice, const uint8_t* pSamples, uint32_t nBytes) {
    return replay::ActedBool(replay::Q_SET_VOICE, LiveSetVoice(nVoice, pSamples, nBytes), nVoice);
}
BOOL HostIsVoicePlaying(int nVoice) {
    return replay::AskBool(replay::Q_VOICE_PLAYING, nVoice,
                           [&] { return LiveIsVoicePlaying(nVoice); });
}

// ---- Volume ---------------------------------------------------------------------------------

int HostSdlMixerVolume(int nPercent) {
    if (nPercent <= 0)
        return 0;
    if (nPercent >= kFullVolume)
        return MIX_MAX_VOLUME;
    // Rounded to the nearest of the mixer's steps.
    return (nPercent * MIX_MAX_VOLUME + kFullVolume / 2) / kFullVolume;
}

void HostSdlSetVolume(int nPercent) {
    g_nVolume = nPercent < 0 ? 0 : (nPercent > kFullVolume ? kFullVolume : nPercent);
    // The mixer's master volume scales every channel and holds across opening the device.
    Mix_MasterVolume(HostSdlMixerVolume(g_nVolume));
}

int HostSdlVolume() {
    return g_nVolume;
}
