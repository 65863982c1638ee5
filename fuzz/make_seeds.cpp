// Writes the fuzzers' seed inputs: small, valid sprite files and WAV files of every kind the
// loaders take, so the fuzzers start from inputs that reach deep into the loaders.
// Usage: corvale_fuzz_seeds <seeds folder>   (writes <folder>/sprite_file/ and <folder>/wav/)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes* p, uint32_t n) {
    p->push_back(static_cast<uint8_t>(n));
    p->push_back(static_cast<uint8_t>(n >> 8));
}

void Put32(Bytes* p, uint32_t n) {
    for (int i = 0; i < 4; ++i)
        p->push_back(static_cast<uint8_t>(n >> (8 * i)));
}

void Append(Bytes* p, const Bytes& b) {
    p->insert(p->end(), b.begin(), b.end());
}

bool WriteFile(const std::filesystem::path& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f);
}

// ---- Sprite files ----

Bytes SpriteHeader(uint32_t nCount, uint16_t nDepth) {
    Bytes b = {'G', 'L', 'M', 'X', '1', '.', '0', 0};
    Put32(&b, nCount);
    Put16(&b, nDepth);
    return b;
}

// A frame of the given size whose pixels are a small pattern.
void SpriteFrame(Bytes* p, int nDepth, int nWidth, int nHeight, int nHotX, int nHotY) {
    Put32(p, static_cast<uint32_t>(nWidth));
    Put32(p, static_cast<uint32_t>(nHeight));
    Put32(p, static_cast<uint32_t>(nHotX));
    Put32(p, static_cast<uint32_t>(nHotY));
    const int nStride = ((nDepth / 8) * nWidth + 3) & ~3;
    for (int y = 0; y < nHeight; ++y) {
        for (int i = 0; i < nStride; ++i)
            p->push_back(static_cast<uint8_t>((i * 37 + y * 11) ^ 0x5A));
    }
}

Bytes Sprite(uint16_t nDepth, const std::vector<std::vector<int>>& frames) {
    Bytes b = SpriteHeader(static_cast<uint32_t>(frames.size()), nDepth);
    if (nDepth == 8) {
        for (int i = 0; i < 256; ++i) {
            const Bytes entry = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                 static_cast<uint8_t>(i * 3), 0};
            Append(&b, entry);
        }
    }
    for (const std::vector<int>& f : frames)
        SpriteFrame(&b, nDepth, f[0], f[1], f[2], f[3]);
    return b;
}

bool WriteSprites(const std::filesystem::path& dir) {
    Bytes example = SpriteHeader(1, 16);
    Put32(&example, 2);
    Put32(&example, 1);
    Put32(&example, 1);
    Put32(&example, 0);
    Append(&example, {0x00, 0x7C, 0x00, 0x00});
    bool bOk = WriteFile(dir / "example.spr", example);
    bOk = bOk && WriteFile(dir / "palette8.spr", Sprite(8, {{5, 3, 2, 1}, {1, 1, 0, 0}}));
    bOk = bOk && WriteFile(dir / "rgb16.spr", Sprite(16, {{3, 2, 1, 1}, {4, 4, 2, 2}}));
    bOk =
        bOk && WriteFile(dir / "rgb24.spr", Sprite(24, {{3, 3, 1, 1}, {7, 2, 3, 1}, {1, 5, 0, 4}}));
    bOk = bOk && WriteFile(dir / "rgb32.spr", Sprite(32, {{2, 2, 1, 1}}));
    bOk = bOk && WriteFile(dir / "many.spr", Sprite(16, {{1, 1, 0, 0},
                                                         {2, 1, 1, 0},
                                                         {1, 2, 0, 1},
                                                         {2, 2, 1, 1},
                                                         {3, 1, 1, 0},
                                                         {1, 3, 0, 1}}));
    return bOk;
}

// ---- WAV files ----

Bytes Chunk(const char* szId, const Bytes& payload) {
    Bytes b(szId, szId + 4);
    Put32(&b, static_cast<uint32_t>(payload.size()));
    Append(&b, payload);
    if (payload.size() % 2 == 1)
        b.push_back(0);
    return b;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks)
        Append(&body, c);
    return Chunk("RIFF", body);
}

Bytes Format(uint16_t wTag, uint16_t nChannels, uint32_t nRate, uint16_t nBits) {
    const uint16_t nBlockAlign = static_cast<uint16_t>(nChannels * nBits / 8);
    Bytes b;
    Put16(&b, wTag);
    Put16(&b, nChannels);
    Put32(&b, nRate);
    Put32(&b, nRate * nBlockAlign);
    Put16(&b, nBlockAlign);
    Put16(&b, nBits);
    return b;
}

Bytes ExtensibleFormat(uint16_t nSubTag, uint16_t nChannels, uint32_t nRate, uint16_t nBits) {
    Bytes b = Format(0xFFFE, nChannels, nRate, nBits);
    Put16(&b, 22);
    Put16(&b, nBits);
    Put32(&b, nChannels == 1 ? 4 : 3);
    Put16(&b, nSubTag);
    Append(&b,
           {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return b;
}

// A short tone in the given sample encoding.
Bytes Tone(int nFrames, int nChannels, int nBits, bool bFloat) {
    Bytes b;
    for (int i = 0; i < nFrames; ++i) {
        for (int c = 0; c < nChannels; ++c) {
            const double d = 0.5 * std::sin(0.3 * i * (c + 1));
            if (bFloat) {
                const float f = static_cast<float>(d);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                Put32(&b, u);
            } else if (nBits == 8) {
                b.push_back(static_cast<uint8_t>(128 + d * 127));
            } else {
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
    bool bOk = WriteFile(dir / "pcm16.wav",
                         Riff({Chunk("fmt ", Format(1, 1, 22050, 16)), Chunk("data", pcm16)}));
    bOk = bOk && WriteFile(dir / "pcm8_11025.wav", Riff({Chunk("fmt ", Format(1, 1, 11025, 8)),
                                                         Chunk("data", Tone(50, 1, 8, false))}));
    bOk = bOk && WriteFile(dir / "stereo_44100.wav",
                           Riff({Chunk("fmt ", Format(1, 2, 44100, 16)),
                                 Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 3, 0, 0, 0,
                                                'a', 'b', 'c'}),
                                 Chunk("data", Tone(40, 2, 16, false))}));
    bOk = bOk && WriteFile(dir / "data_first.wav",
                           Riff({Chunk("data", pcm16), Chunk("fmt ", Format(1, 1, 22050, 16))}));
    bOk = bOk &&
          WriteFile(dir / "ext24.wav",
                    Riff({Chunk("fmt ", ExtensibleFormat(1, 1, 48000, 24)),
                          Chunk("fact", {40, 0, 0, 0}), Chunk("data", Tone(40, 1, 24, false))}));
    bOk = bOk && WriteFile(dir / "float32.wav", Riff({Chunk("fmt ", Format(3, 1, 8000, 32)),
                                                      Chunk("data", Tone(30, 1, 32, true))}));
    Bytes float18 = Format(3, 2, 32000, 32);
    Put16(&float18, 0);
    bOk = bOk && WriteFile(dir / "float32_cb.wav",
                           Riff({Chunk("fmt ", float18), Chunk("data", Tone(20, 2, 32, true))}));
    bOk = bOk && WriteFile(dir / "int32.wav", Riff({Chunk("fmt ", Format(1, 1, 22050, 32)),
                                                    Chunk("data", Tone(30, 1, 32, false))}));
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
    std::filesystem::create_directories(root / "sprite_file", ec);
    std::filesystem::create_directories(root / "wav", ec);
    if (!WriteSprites(root / "sprite_file") || !WriteWavs(root / "wav")) {
        std::fprintf(stderr, "%s: cannot write the seeds in %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
