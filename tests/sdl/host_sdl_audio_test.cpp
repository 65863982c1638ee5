// The volume of the SDL host's sound voices (host/sdl/audio.cpp): what reaches the device,
// caught with SDL's disk audio driver, which writes the mixed samples to a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/host.h"
#include "host/sdl/audio.h"
#include "sdl_host_fixture.h"

namespace {

constexpr int16_t kLoud = 0x4000;
constexpr int kSoundFrames = 2205;  // 50 ms at 44.1 kHz

TEST(Volume, PercentToTheMixersSteps) {
    struct Case {
        int nPercent, nMixer;
    };
    const Case cases[] = {{0, 0},    {1, 1},     {25, 32}, {33, 42},   {50, 64},
                          {99, 127}, {100, 128}, {-1, 0},  {101, 128}, {1000, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(HostSdlMixerVolume(c.nPercent), c.nMixer) << c.nPercent;
}

TEST(Volume, OptionValuesAreKeptInRange) {
    const int saved = HostSdlVolume();
    HostSdlSetVolume(-20);
    EXPECT_EQ(HostSdlVolume(), 0);
    HostSdlSetVolume(250);
    EXPECT_EQ(HostSdlVolume(), 100);
    HostSdlSetVolume(40);
    EXPECT_EQ(HostSdlVolume(), 40);
    HostSdlSetVolume(saved);
}

struct Played {
    bool bPlayingAtOnce = false;  // what the game's rules see right after Play
    bool bEnded = false;          // and that the voice ends by itself
    int nPeak = 0;                // the loudest sample that reached the device
};

// Plays one flat tone (every sample kLoud) at a volume and reads what the device got.
Played PlayAt(int nPercent) {
    Played played;
    ScratchFolder scratch;
    const std::string file = scratch / "device.raw";
    UseDummyDrivers();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

    HostSdlSetVolume(nPercent);
    HostAudioFormat format = {};
    if (!HostOpenAudio(8, &format))
        return played;
    EXPECT_EQ(format.nFrequency, 44100);
    EXPECT_EQ(format.wFormat, AUDIO_S16SYS);
    EXPECT_EQ(format.nChannels, 2);
    std::vector<int16_t> samples(kSoundFrames * 2, kLoud);
    HostSetVoice(7, reinterpret_cast<const uint8_t*>(samples.data()),
                 static_cast<uint32_t>(samples.size() * sizeof(int16_t)));
    HostPlayVoice(7);
    played.bPlayingAtOnce = HostIsVoicePlaying(7) != FALSE;
    for (int i = 0; i < 500 && HostIsVoicePlaying(7); ++i)
        SDL_Delay(10);
    played.bEnded = HostIsVoicePlaying(7) == FALSE;
    SDL_Delay(60);  // the mixer's last buffers reach the file
    HostCloseAudio();

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    EXPECT_GE(bytes.size(), samples.size() * sizeof(int16_t)) << "the device got too little";
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t n = 0;
        std::memcpy(&n, &bytes[i], sizeof n);
        const int nAbs = n < 0 ? -n : n;
        if (nAbs > played.nPeak)
            played.nPeak = nAbs;
    }
    return played;
}

TEST(Volume, OnlyLoudnessChanges) {
    struct Case {
        int nPercent;
        int nPeak;
    };
    // The mixer scales by its step / 128: 100 % as recorded, 50 % half, 25 % a quarter, mute
    // nothing at all.
    const Case cases[] = {{100, kLoud}, {50, kLoud / 2}, {25, kLoud / 4}, {0, 0}};
    for (const Case& c : cases) {
        const Played played = PlayAt(c.nPercent);
        EXPECT_TRUE(played.bPlayingAtOnce) << c.nPercent << " %: the slot plays as before";
        EXPECT_TRUE(played.bEnded) << c.nPercent << " %";
        EXPECT_EQ(played.nPeak, c.nPeak) << c.nPercent << " %";
    }
    HostSdlSetVolume(100);
}

}  // namespace
