// The seven sound effects, synthesised: 16-bit PCM, mono, 22050 Hz.
#pragma once

#include <cstdint>
#include <vector>

namespace assetgen {

constexpr int kSampleRate = 22050;

// index 1..7: "1.wav" firing, "2.wav" bounce, "3.wav" treads, "4.wav" hit, "5.wav" the
// player's tank destroyed, "6.wav" jingle, "7.wav" explosion.
std::vector<int16_t> MakeSound(int index);
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples);

}  // namespace assetgen
