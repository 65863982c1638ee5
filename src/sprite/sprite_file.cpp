// The game's sprite files: "GLMX1.0" and a spare byte, the frame count, the bit depth, a
// palette for 8 bits, then each frame's size, hot spot and bottom-up rows. Every size and count
// is checked against the bytes the file holds before anything is allocated or read.
#include "sprite/sprite_file.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/host.h"
#include "platform/display.h"
#include "platform/platform_state.h"
#include "platform/texts.h"

namespace {

constexpr const char* kCaption = MessageId("Corvale");
constexpr const char* kOpenError = MessageId("Sprite File Open Error");
constexpr const char* kTypeError = MessageId("Sprite File Type Error");
constexpr const char* kPaletteError = MessageId("Sprite Palette Error");
constexpr const char* kBufferError = MessageId("Sprite Buffer Create Error");
constexpr const char* kTooManyFrames = MessageId(
    "The sprite file holds more frames than the game uses; only the first ones are loaded.");

const char kSignature[] = "GLMX1.0";
constexpr int kSignatureChecked = 7;  // byte 7 is read and not examined
constexpr int kSignatureBytes = 8;
constexpr int kPaletteEntries = 256;
constexpr int kPaletteBytes = kPaletteEntries * 4;
constexpr int kFrameRecordBytes = 16;

struct FileCloser {
    void operator()(FILE* p) const { std::fclose(p); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct SurfaceFree {
    void operator()(SDL_Surface* p) const { SDL_FreeSurface(p); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

void ShowError(const char* szText) {
    HostMessageBox(g_hWnd, PlayerText(szText), PlayerText(kCaption));
}

int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// Bytes of one stored row: whole pixels rounded up to a multiple of 4.
int64_t Stride(int nBitDepth, int64_t nWidth) {
    const int64_t nBytesPerPixel = nBitDepth / 8;
    return (nBytesPerPixel * nWidth + 3) & ~static_cast<int64_t>(3);
}

// The SDL format the rows are in: 16-bit pixels have red in bits 10 to 14 and bit 15 unused;
// 24-bit pixels are stored blue, green, red.
Uint32 RowFormat(int nBitDepth) {
    switch (nBitDepth) {
        case 8:
            return SDL_PIXELFORMAT_INDEX8;
        case 16:
            return SDL_PIXELFORMAT_XRGB1555;
        case 24:
            return SDL_PIXELFORMAT_BGR24;
        default:
            return SDL_PIXELFORMAT_UNKNOWN;
    }
}

// The file as read so far, with the bytes it still holds.
class CSpriteReader {
public:
    explicit CSpriteReader(FILE* pFile) : m_pFile(pFile) {
        if (std::fseek(pFile, 0, SEEK_END) == 0) {
            const long nEnd = std::ftell(pFile);
            if (nEnd > 0)
                m_nLeft = nEnd;
        }
        if (std::fseek(pFile, 0, SEEK_SET) != 0)
            m_nLeft = 0;
    }

    int64_t Left() const { return m_nLeft; }

    // Reads exactly nBytes or reports false.
    bool Read(void* pDest, int64_t nBytes) {
        if (nBytes < 0 || nBytes > m_nLeft)
            return false;
        const size_t nRead = std::fread(pDest, 1, static_cast<size_t>(nBytes), m_pFile);
        m_nLeft -= static_cast<int64_t>(nRead);
        return nRead == static_cast<size_t>(nBytes);
    }

private:
    FILE* m_pFile;
    int64_t m_nLeft = 0;
};

}  // namespace

int LoadSpriteFile(const char* szFile, CSprite* pSet, int nSetSize, int bSetPalette) {
    // Nothing is ever written, so a read-only file loads as well.
    FilePtr pFile(szFile != nullptr ? std::fopen(szFile, "rb") : nullptr);
    if (!pFile) {
        ShowError(kOpenError);
        return 0;
    }
    CSpriteReader file(pFile.get());

    uint8_t abHeader[kSignatureBytes + 6];
    if (!file.Read(abHeader, sizeof abHeader) ||
        std::memcmp(abHeader, kSignature, kSignatureChecked) != 0) {
        ShowError(kTypeError);
        return 0;
    }
    const int32_t nFrameCount = Le32(abHeader + 8);
    const int nBitDepth = abHeader[12] | abHeader[13] << 8;
    // Below 8 bits a pixel takes no bytes: such a file could claim frames of any size
    // without holding a byte of them.
    if (nFrameCount < 0 || nBitDepth < 8) {
        ShowError(kTypeError);
        return 0;
    }

    // Both forms of the palette belong to this load and go with it.
    std::unique_ptr<uint8_t[]> pColorTable;
    if (nBitDepth == 8) {
        pColorTable.reset(new (std::nothrow) uint8_t[kPaletteBytes]);
        std::unique_ptr<PALETTEENTRY[]> pEntries(new (std::nothrow) PALETTEENTRY[kPaletteEntries]);
        if (!pColorTable || !pEntries) {
            ShowError(kPaletteError);
            return 0;
        }
        uint8_t abPalette[kPaletteBytes];
        if (!file.Read(abPalette, kPaletteBytes)) {
            ShowError(kTypeError);
            return 0;
        }
        for (int i = 0; i < kPaletteEntries; ++i) {
            const uint8_t* pEntry = abPalette + i * 4;
            pColorTable[i * 4 + 0] = pEntry[2];
            pColorTable[i * 4 + 1] = pEntry[1];
            pColorTable[i * 4 + 2] = pEntry[0];
            pColorTable[i * 4 + 3] = 0;
            pEntries[i] = PALETTEENTRY{pEntry[0], pEntry[1], pEntry[2], 0};
        }
        if (bSetPalette)
            g_Display.SetPalette(pEntries.get());
    }

    // Frames beyond the set are never read: a set is never written past its end.
    if (pSet == nullptr || nSetSize < 0)
        nSetSize = 0;
    int nFrames = nFrameCount;
    if (nFrames > nSetSize) {
        ShowError(kTooManyFrames);
        nFrames = nSetSize;
    }

    for (int i = 0; i < nFrames; ++i) {
        uint8_t abRecord[kFrameRecordBytes];
        if (!file.Read(abRecord, kFrameRecordBytes)) {
            ShowError(kTypeError);
            return 0;
        }
        const int32_t nWidth = Le32(abRecord);
        const int32_t nHeight = Le32(abRecord + 4);
        const int32_t nHotX = Le32(abRecord + 8);
        const int32_t nHotY = Le32(abRecord + 12);

        // The rows must lie in the file before a byte is allocated for them.
        const int64_t nStride = Stride(nBitDepth, nWidth);
        if (nWidth < 0 || nHeight < 0 || (nHeight > 0 && nStride > file.Left() / nHeight)) {
            ShowError(kTypeError);
            return 0;
        }
        const int64_t nRowBytes = nStride * nHeight;
        std::unique_ptr<uint8_t[]> pRows(
            new (std::nothrow) uint8_t[nRowBytes > 0 ? static_cast<size_t>(nRowBytes) : 1]);
        if (!pRows || !file.Read(pRows.get(), nRowBytes)) {
            ShowError(kTypeError);
            return 0;
        }

        CSprite& sprite = pSet[i];
        sprite.Set(nWidth, nHeight, nHotX, nHotY);
        sprite.Create();
        // A frame whose surface could not be made keeps its numbers and gets no pixels.
        if (sprite.m_Surface.m_lpDDrawSurface != nullptr) {
            CopyPixelsToSurface(nWidth, nHeight, pColorTable.get(), pRows.get(), nBitDepth,
                                &sprite.m_Surface);
        }
    }
    return 1;
}

void CopyPixelsToSurface(int nWidth, int nHeight, const uint8_t* pColorTable, const uint8_t* pRows,
                         int nBitDepth, CSurface* pSurface) {
    const Uint32 nFormat = RowFormat(nBitDepth);
    if (nFormat == SDL_PIXELFORMAT_UNKNOWN || (nBitDepth == 8 && pColorTable == nullptr)) {
        ShowError(kBufferError);
        return;
    }
    if (pSurface == nullptr || pSurface->m_lpDDrawSurface == nullptr || nWidth <= 0 ||
        nHeight <= 0 || pRows == nullptr) {
        return;
    }
    const int64_t nStride = Stride(nBitDepth, nWidth);
    const int64_t nBytes = nStride * nHeight;
    if (nStride > INT32_MAX || nBytes > static_cast<int64_t>(SIZE_MAX / 2)) {
        ShowError(kBufferError);
        return;
    }

    // The rows are stored bottom row first; SDL wants the top row first.
    std::unique_ptr<uint8_t[]> pTopDown(new (std::nothrow) uint8_t[static_cast<size_t>(nBytes)]);
    if (!pTopDown) {
        ShowError(kBufferError);
        return;
    }
    for (int y = 0; y < nHeight; ++y) {
        std::memcpy(pTopDown.get() + static_cast<size_t>(y) * nStride,
                    pRows + static_cast<size_t>(nHeight - 1 - y) * nStride,
                    static_cast<size_t>(nStride));
    }

    SurfacePtr pSource(SDL_CreateRGBSurfaceWithFormatFrom(
        pTopDown.get(), nWidth, nHeight, nBitDepth, static_cast<int>(nStride), nFormat));
    if (!pSource) {
        ShowError(kBufferError);
        return;
    }
    if (nBitDepth == 8) {
        // Colour-table entries are blue, green, red, 0.
        SDL_Color aColors[kPaletteEntries];
        for (int i = 0; i < kPaletteEntries; ++i) {
            const uint8_t* pEntry = pColorTable + i * 4;
            aColors[i] = SDL_Color{pEntry[2], pEntry[1], pEntry[0], 255};
        }
        if (SDL_SetPaletteColors(pSource->format->palette, aColors, 0, kPaletteEntries) != 0) {
            ShowError(kBufferError);
            return;
        }
    }
    // A plain one-to-one copy, converted into the frame's format.
    SDL_SetSurfaceBlendMode(pSource.get(), SDL_BLENDMODE_NONE);
    SDL_Rect rcDest = {0, 0, nWidth, nHeight};
    BeforeSurfaceWrite(pSurface->m_lpDDrawSurface);
    SDL_BlitSurface(pSource.get(), nullptr, pSurface->m_lpDDrawSurface, &rcDest);
}
