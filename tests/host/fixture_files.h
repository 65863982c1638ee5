// Files built byte by byte for the loaders: sprite files, WAV files and BMP pictures. The unit
// tests and the fuzzers' seed writers build theirs here, so a seed is a file the tests know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

// Little-endian, as every one of these formats stores its numbers.
void Put16(Bytes* p, uint32_t n);
void Put32(Bytes* p, uint32_t n);
void Append(Bytes* p, const Bytes& b);

// False when the file cannot be written whole.
bool WriteFile(const std::string& path, const uint8_t* pData, size_t nSize);
bool WriteFile(const std::string& path, const Bytes& b);

// A path for a file that is rewritten over and over (a fuzzer's input): in memory-backed
// /dev/shm when the machine has it, else /tmp, unique to this process, removed at exit.
std::string ScratchPath(const std::string& name);

// ---- Sprite files ----

// "GLMX1.0", the spare eighth byte, the frame count and the bit depth. An 8-bit file's 1024
// palette bytes follow, then the frames.
Bytes SpriteHeader(int64_t nCount, int nDepth, uint8_t bSpare = 0);
// A frame record: width, height, hot spot, then its rows as given (bottom row first, each
// padded to 4 bytes).
void PutSpriteFrame(Bytes* p, int64_t nWidth, int64_t nHeight, int nHotX, int nHotY,
                    const Bytes& rows);
// The 34-byte example: one 16-bit frame 2 x 1, hot spot (1, 0), pure red then black.
Bytes ExampleSpriteFile();

// ---- WAV files ----

// A chunk with its header; odd sizes get their pad byte unless told otherwise. nDeclared, when
// given, is the size written in the header whatever the payload.
Bytes WaveChunk(const char* szId, const Bytes& payload, uint32_t nDeclared = UINT32_MAX,
                bool bPad = true);
// The RIFF chunk around the given chunks.
Bytes RiffFile(const std::vector<Bytes>& chunks, const char* szForm = "WAVE");
// The fixed 16 bytes of a format block; the block align is the frame size unless given.
Bytes WaveFormat(uint16_t wTag, uint16_t nChannels, uint32_t nRate, uint16_t nBits,
                 uint16_t nBlockAlign = 0);
// A 40-byte extensible format block of the given sub-format (1 PCM, 3 float).
Bytes ExtensibleWaveFormat(uint16_t wSubTag, uint16_t nChannels, uint32_t nRate, uint16_t nBits);
// Signed 16-bit samples as a data chunk's payload.
Bytes Pcm16(const std::vector<int16_t>& samples);

// ---- BMP pictures ----

struct BmpInfo {
    uint32_t nHeaderSize = 40;  // 12: the OS/2 core header with 16-bit sizes; others: 40 bytes
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    uint16_t nPlanes = 1;
    uint16_t nBitCount = 24;
    uint32_t nCompression = 0;
    uint32_t nImageSize = 0;
    uint32_t nPixelsPerMetre = 0;
    uint32_t nColoursUsed = 0;
};

// The file header, the picture header, the palette (0x00RRGGBB entries) and the pixel bytes.
Bytes BmpFile(const BmpInfo& info, const std::vector<uint32_t>& palette, const Bytes& pixels);

}  // namespace fixture
