/*
 * Builds sprite, WAV and BMP files in memory and writes byte buffers to disk. Every builder
 * appends through Put16, Put32 and Append, so the order of the calls is the order of the fields in
 * the file. Sizes, counts and dimensions passed in are not checked against the payload, so a
 * header can be made to contradict its content. ScratchPath names a place for such a file and has
 * it removed when the process exits normally.
 */
#include "fixture_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fixture {

// Shifting puts the low byte first whatever the machine's own byte order. Bits above the sixteenth
// are dropped: 0x12345 becomes 45 23.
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

bool WriteFile(const std::string& path, const uint8_t* pData, size_t nSize) {
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr)
        return false;
    // An empty buffer may have a null data pointer, so fwrite is skipped and an empty file
    // results.
    const bool bOk = nSize == 0 || std::fwrite(pData, 1, nSize, pFile) == nSize;
    // Closing comes first so that it happens even after a short write; it also flushes, so a
    // failure there counts.
    return std::fclose(pFile) == 0 && bOk;
}

bool WriteFile(const std::string& path, const Bytes& b) {
    return WriteFile(path, b.data(), b.size());
}

// ---- Sprite files ----

Bytes SpriteHeader(int64_t nCount, int nDepth, uint8_t bSpare) {
    Bytes b = {'G', 'L', 'M', 'X', '1', '.', '0', bSpare};
    Put32(&b, static_cast<uint32_t>(nCount));
    Put16(&b, static_cast<uint32_t>(nDepth));
    return b;
}

void PutSpriteFrame(Bytes* p, int64_t nWidth, int64_t nHeight, int nHotX, int nHotY,
                    const Bytes& rows) {
    Put32(p, static_cast<uint32_t>(nWidth));
    Put32(p, static_cast<uint32_t>(nHeight));
    Put32(p, static_cast<uint32_t>(nHotX));
    Put32(p, static_cast<uint32_t>(nHotY));
    Append(p, rows);
}

Bytes ExampleSpriteFile() {
    Bytes b = SpriteHeader(1, 16);
    PutSpriteFrame(&b, 2, 1, 1, 0, {0x00, 0x7C, 0x00, 0x00});
    return b;
}

// ---- WAV files ----

Bytes WaveChunk(const char* szId, const Bytes& payload, uint32_t nDeclared, bool bPad) {
    Bytes b(szId, szId + 4);
    // UINT32_MAX stands for the payload's true size; any other value is written as it is, even if
    // wrong.
    Put32(&b, nDeclared == UINT32_MAX ? static_cast<uint32_t>(payload.size()) : nDeclared);
    Append(&b, payload);
    // The pad byte follows the real payload's oddness and is not counted in the size field.
    if (bPad && payload.size() % 2 == 1)
        b.push_back(0);
    return b;
}

Bytes RiffFile(const std::vector<Bytes>& chunks, const char* szForm) {
    Bytes body(szForm, szForm + 4);
    for (const Bytes& c : chunks)
        Append(&body, c);
    return WaveChunk("RIFF", body);
}

Bytes WaveFormat(uint16_t wTag, uint16_t nChannels, uint32_t nRate, uint16_t nBits,
                 uint16_t nBlockAlign) {
    // Zero asks for the computed alignment: 2 channels of 16 bits give 4. Another value is kept,
    // and the byte rate below follows it.
    if (nBlockAlign == 0)
        nBlockAlign = static_cast<uint16_t>(nChannels * nBits / 8);
    Bytes b;
    Put16(&b, wTag);
    Put16(&b, nChannels);
    Put32(&b, nRate);
    Put32(&b, nRate * nBlockAlign);
    Put16(&b, nBlockAlign);
    Put16(&b, nBits);
    return b;
}

Bytes ExtensibleWaveFormat(uint16_t wSubTag, uint16_t nChannels, uint32_t nRate, uint16_t nBits) {
    Bytes b = WaveFormat(0xFFFE, nChannels, nRate, nBits);
    // Counts what follows: 2 bytes of valid bits, 4 of mask and 16 of subformat, which begins with
    // wSubTag.
    Put16(&b, 22);                      // cbSize
    Put16(&b, nBits);                   // valid bits
    Put32(&b, nChannels == 1 ? 4 : 3);  // channel mask: front centre, or front left and right
    Put16(&b, wSubTag);
    Append(&b,
           {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return b;
}

Bytes Pcm16(const std::vector<int16_t>& samples) {
    Bytes b;
    for (int16_t s : samples)
        Put16(&b, static_cast<uint16_t>(s));
    return b;
}

// ---- BMP pictures ----

Bytes BmpFile(const BmpInfo& info, const std::vector<uint32_t>& palette, const Bytes& pixels) {
    const bool bCore = info.nHeaderSize == 12;
    // Headers plus four bytes per palette entry: two colours after a 40-byte header put the pixels
    // at 62.
    const uint32_t nOffset = static_cast<uint32_t>(14 + (bCore ? 12 : 40) + 4 * palette.size());
    Bytes b = {'B', 'M'};
    Put32(&b, static_cast<uint32_t>(nOffset + pixels.size()));
    Put32(&b, 0);
    Put32(&b, nOffset);
    Put32(&b, info.nHeaderSize);
    if (bCore) {
        Put16(&b, static_cast<uint32_t>(info.nWidth));
        Put16(&b, static_cast<uint32_t>(info.nHeight));
        Put16(&b, info.nPlanes);
        Put16(&b, info.nBitCount);
    } else {
        Put32(&b, static_cast<uint32_t>(info.nWidth));
        Put32(&b, static_cast<uint32_t>(info.nHeight));
        Put16(&b, info.nPlanes);
        Put16(&b, info.nBitCount);
        Put32(&b, info.nCompression);
        Put32(&b, info.nImageSize);
        Put32(&b, info.nPixelsPerMetre);
        Put32(&b, info.nPixelsPerMetre);
        Put32(&b, info.nColoursUsed);
        Put32(&b, 0);  // important colours: all
    }
    for (uint32_t c : palette)
        Put32(&b, c);
    Append(&b, pixels);
    return b;
}

std::string ScratchPath(const std::string& name) {
    static std::vector<std::string>* s_pPaths = nullptr;
    if (s_pPaths == nullptr) {
        // Never deleted, so the exit handler can still read the list whatever static objects are
        // already gone.
        s_pPaths = new std::vector<std::string>;
        std::atexit([] {
            for (const std::string& path : *s_pPaths)
                std::remove(path.c_str());
        });
    }
    const char* szDir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process id keeps test programs running side by side apart; the same name asked twice in
    // one process gives the same path.
    s_pPaths->push_back(std::string(szDir) + "/corvale-" + std::to_string(getpid()) + "-" + name);
    return s_pPaths->back();
}

}  // namespace fixture
