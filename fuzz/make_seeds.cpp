// Writes the fuzzers' seed inputs: small, valid sprite files and WAV files of every kind the
// loaders take, so the fuzzers start from inputs that reach deep into the loaders. They are
// built by the unit tests' own fixture builders.
// Usage: corvale_fuzz_seeds <seeds folder>   (writes <folder>/sprite_file/ and <folder>/wav/)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_files.h"

namespace {

using fixture::Append;
using fixture::Bytes;
using fixture::ExtensibleWaveFormat;
using fixture::Put16;
using fixture::Put32;
using fixture::RiffFile;
using fixture::WaveChunk;
using fixture::WaveFormat;
using fixture::WriteFile;

// ---- Sprite files ----

// A frame of the given size whose pixels are a small pattern.
void SpriteFrame(Bytes* p, int nDepth, int nWidth, int nHeight, int nHotX, int nHotY) {
    // Rows are padded to a multiple of four bytes: a 24-bit row three pixels wide takes 9 bytes,
    // and (9 + 3) & ~3 makes that 12.
    const int nStride = ((nDepth / 8) * nWidth + 3) & ~3;
    Bytes rows;
    for (int y = 0; y < nHeight; ++y) {
        // The pattern runs over the whole stride, so the padding bytes are filled like the pixels
        // and are not zero.
        for (int i = 0; i < nStride; ++i)
            rows.push_back(static_cast<uint8_t>((i * 37 + y * 11) ^ 0x5A));
    }
    fixture::PutSpriteFrame(p, nWidth, nHeight, nHotX, nHotY, rows);
}

// Builds a whole sprite file in memory: header, palette for 8-bit only, then the frames in order.
// Each inner list is read by position as width, height, hot x, hot y, so it must hold four
// numbers. The header takes the frame count from the list's size, which keeps the two in step.
Bytes Sprite(uint16_t nDepth, const std::vector<std::vector<int>>& frames) {
    Bytes b = fixture::SpriteHeader(static_cast<int64_t>(frames.size()), nDepth);
    if (nDepth == 8) {
        for (int i = 0; i < 256; ++i) {
            // Four bytes an entry, 1024 in all. The third wraps at 256: entry 100 gives 300,
            // stored as 44.
            const Bytes entry = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                 static_cast<uint8_t>(i * 3), 0};
            Append(&b, entry);
        }
    }
    for (const std::vector<int>& f : frames)
        SpriteFrame(&b, nDepth, f[0], f[1], f[2], f[3]);
    return b;
}

// Once a write fails, the && chain skips the ones after it; files already written stay in the
// folder.
bool WriteSprites(const std::filesystem::path& dir) {
    bool bOk = WriteFile(dir / "example.spr", fixture::ExampleSpriteFile());
    bOk = bOk && WriteFile(dir / "palette8.spr", Sprite(8, {{5, 3, 2, 1}, {1, 1, 0, 0}}));
    bOk = bOk && WriteFile(dir / "rgb16.spr", Sprite(16, {{3, 2, 1, 1}, {4, 4, 2, 2}}));
    // Widths 3, 7 and 1 make rows of 9, 21 and 3 bytes, padded to 12, 24 and 4, so each frame here
    // has padding to step over.
    bOk =
        bOk && WriteFile(dir / "rgb24.spr", Sprite(24, {{3, 3, 1, 1}, {7, 2, 3, 1}, {1, 5, 0, 4}}));
    bOk = bOk && WriteFile(dir / "rgb32.spr", Sprite(32, {{2, 2, 1, 1}}));
    // At 16 bits, odd widths need two bytes of padding and even ones none, so padded and unpadded
    // frames follow one another in one file.
    bOk = bOk && WriteFile(dir / "many.spr", Sprite(16, {{1, 1, 0, 0},
                                                         {2, 1, 1, 0},
                                                         {1, 2, 0, 1},
                                                         {2, 2, 1, 1},
                                                         {3, 1, 1, 0},
                                                         {1, 3, 0, 1}}));
    return bOk;
}

// ---- WAV files ----

// A short tone in the given sample encoding.
Bytes Tone(int nFrames, int nChannels, int nBits, bool bFloat) {
    Bytes b;
    for (int i = 0; i < nFrames; ++i) {
        for (int c = 0; c < nChannels; ++c) {
            // Peaks at half of full scale. Channel c runs at c + 1 times the base frequency, so
            // the interleaved channels differ and a mix-up would show.
            const double d = 0.5 * std::sin(0.3 * i * (c + 1));
            if (bFloat) {
                const float f = static_cast<float>(d);
                uint32_t u;
                // Put32 takes an integer, so the float's bits are copied unchanged, not converted
                // in value.
                std::memcpy(&u, &f, 4);
                Put32(&b, u);
            } else if (nBits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128: 0.5 gives 191 and -0.5 gives
                // 64.
                b.push_back(static_cast<uint8_t>(128 + d * 127));
            } else {
                // Wider samples are signed. The 64-bit shift keeps 32-bit samples from overflowing
                // an int; at 16 bits, 0.5 * 32767 is cut to 16383, written low byte first as FF
                // 3F.
                const int64_t n = static_cast<int64_t>(d * ((int64_t{1} << (nBits - 1)) - 1));
                for (int k = 0; k < nBits / 8; ++k)
                    b.push_back(static_cast<uint8_t>(n >> (8 * k)));
            }
        }
    }
    return b;
}

bool WriteWavs(const std::filesystem::path& dir) {
    const Bytes pcm16 = Tone(64, 1, 16, false);
    bool bOk = WriteFile(
        dir / "pcm16.wav",
        RiffFile({WaveChunk("fmt ", WaveFormat(1, 1, 22050, 16)), WaveChunk("data", pcm16)}));
    bOk = bOk &&
          WriteFile(dir / "pcm8_11025.wav", RiffFile({WaveChunk("fmt ", WaveFormat(1, 1, 11025, 8)),
                                                      WaveChunk("data", Tone(50, 1, 8, false))}));
    bOk = bOk && WriteFile(dir / "stereo_44100.wav",
                           RiffFile({WaveChunk("fmt ", WaveFormat(1, 2, 44100, 16)),
                                     WaveChunk("LIST", {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 3,
                                                        0, 0, 0, 'a', 'b', 'c'}),
                                     WaveChunk("data", Tone(40, 2, 16, false))}));
    // The samples come before the format that explains them, so a loader can't interpret the data
    // chunk when it first meets it.
    bOk = bOk && WriteFile(dir / "data_first.wav",
                           RiffFile({WaveChunk("data", pcm16),
                                     WaveChunk("fmt ", WaveFormat(1, 1, 22050, 16))}));
    // The fact chunk's 40 is the number of sample frames in the tone that follows; keep the two
    // equal.
    bOk = bOk && WriteFile(dir / "ext24.wav",
                           RiffFile({WaveChunk("fmt ", ExtensibleWaveFormat(1, 1, 48000, 24)),
                                     WaveChunk("fact", {40, 0, 0, 0}),
                                     WaveChunk("data", Tone(40, 1, 24, false))}));
    bOk = bOk &&
          WriteFile(dir / "float32.wav", RiffFile({WaveChunk("fmt ", WaveFormat(3, 1, 8000, 32)),
                                                   WaveChunk("data", Tone(30, 1, 32, true))}));
    Bytes float18 = WaveFormat(3, 2, 32000, 32);
    // Appends a zero extension size, the two-byte field that may follow the basic format block.
    Put16(&float18, 0);
    bOk =
        bOk &&
        WriteFile(dir / "float32_cb.wav",
                  RiffFile({WaveChunk("fmt ", float18), WaveChunk("data", Tone(20, 2, 32, true))}));
    // Shapes of the sound bank test's crafted files: a 40-byte PCM format block, odd-sized
    // chunks before the data, a chunk before the RIFF chunk.
    const Bytes fmt = WaveChunk("fmt ", WaveFormat(1, 1, 22050, 16));
    Bytes fmt40 = WaveFormat(1, 1, 22050, 16);
    // The format tag still says plain PCM, so these 24 filler bytes carry no meaning.
    Append(&fmt40, Bytes(24, 0xAB));
    bOk = bOk && WriteFile(dir / "fmt40.wav",
                           RiffFile({WaveChunk("fmt ", fmt40), WaveChunk("data", pcm16)}));
    bOk = bOk && WriteFile(dir / "odd_chunks.wav",
                           RiffFile({fmt, WaveChunk("junk", {9, 9, 9}),
                                     WaveChunk("fact", {1, 0, 0, 0}), WaveChunk("data", pcm16)}));
    // With this chunk in front, the file does not start with the RIFF tag.
    Bytes junkFirst = WaveChunk("JUNK", {1, 2, 3});
    Append(&junkFirst, RiffFile({fmt, WaveChunk("data", pcm16)}));
    bOk = bOk && WriteFile(dir / "junk_first.wav", junkFirst);
    // Same sample width as float32.wav but format tag 1, so only the tag tells integers from
    // floats.
    bOk = bOk &&
          WriteFile(dir / "int32.wav", RiffFile({WaveChunk("fmt ", WaveFormat(1, 1, 22050, 32)),
                                                 WaveChunk("data", Tone(30, 1, 32, false))}));
    return bOk;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seeds folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code ec;
    // With an error code passed, a failure here does not throw; a folder that could not be made
    // shows up as a failed write below.
    std::filesystem::create_directories(root / "sprite_file", ec);
    std::filesystem::create_directories(root / "wav", ec);
    if (!WriteSprites(root / "sprite_file") || !WriteWavs(root / "wav")) {
        std::fprintf(stderr, "%s: cannot write the seeds in %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
