// Fuzzes CSurface::LoadBmp, the loader of every picture the game reads ("logo.bmp",
// "Back.bmp", the stage pictures). The input is written to a file, since the loader takes a
// file name, and a picture that loads must be whole: every pixel readable, its size the one the
// surface reports.
//
// With CORVALE_FUZZ_SEEDS=DIR set the program writes its seed pictures into DIR and exits.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture_files.h"
#include "platform/surface.h"
#include "test_host.h"

namespace {

using fixture::WriteFile;

std::string g_file;

// Pictures painted like the tests paint theirs: bands and a diagonal, in a few sizes, saved by
// SDL in each depth it writes (8-bit with a palette, 24-bit, 32-bit with alpha).
void SavePainted(const std::string& dir, const char* szName, int nWidth, int nHeight,
                 Uint32 nFormat) {
    SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, nWidth, nHeight, 32, nFormat);
    if (p == nullptr)
        return;
    if (p->format->palette != nullptr) {
        SDL_Color aColours[4] = {
            {0, 0, 0, 255}, {200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}};
        SDL_SetPaletteColors(p->format->palette, aColours, 0, 4);
    }
    const Uint32 aValues[4] = {SDL_MapRGB(p->format, 0, 0, 0), SDL_MapRGB(p->format, 200, 40, 40),
                               SDL_MapRGB(p->format, 40, 200, 40),
                               SDL_MapRGB(p->format, 40, 40, 200)};
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            SDL_Rect rc = {x, y, 1, 1};
            const int nBand = y * 4 / nHeight;
            SDL_FillRect(p, &rc, x == y ? aValues[1] : aValues[nBand]);
        }
    }
    SDL_SaveBMP(p, (dir + "/" + szName).c_str());
    SDL_FreeSurface(p);
}

// A small 4-bit run-length coded picture written byte by byte: SDL writes none, and
// ImageMagick codes runs for 8 bits only.
void SaveRle4(const std::string& dir) {
    const int nWidth = 9;
    const int nHeight = 3;
    const uint8_t aRuns[] = {
        9, 0x12, 0,    0,  // a run of nine, end of line
        0, 5,    0x34, 0x56, 0x70, 0,    4, 0x11,
        0, 0,                                   // absolute five (padded), a run, end of line
        0, 2,    1,    1,    3,    0x99, 0, 1,  // a delta, a short run, end of picture
    };
    fixture::BmpInfo info;
    info.nWidth = nWidth;
    info.nHeight = nHeight;
    info.nBitCount = 4;
    info.nCompression = 2;  // BI_RLE4
    info.nImageSize = sizeof aRuns;
    info.nPixelsPerMetre = 2835;
    info.nColoursUsed = 16;
    std::vector<uint32_t> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back(static_cast<uint32_t>((i * 16) << 16 | (255 - i * 16) << 8 | (i * 8)));
    WriteFile(dir + "/rle4.bmp",
              fixture::BmpFile(info, palette, fixture::Bytes(aRuns, aRuns + sizeof aRuns)));
}

void WriteSeeds(const std::string& dir) {
    SavePainted(dir, "indexed8.bmp", 13, 7, SDL_PIXELFORMAT_INDEX8);
    SavePainted(dir, "rgb24.bmp", 17, 9, SDL_PIXELFORMAT_RGB888);
    SavePainted(dir, "argb32.bmp", 11, 5, SDL_PIXELFORMAT_ARGB8888);
    SavePainted(dir, "wide24.bmp", 64, 2, SDL_PIXELFORMAT_RGB888);
    SaveRle4(dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* szSeeds = std::getenv("CORVALE_FUZZ_SEEDS")) {
        WriteSeeds(szSeeds);
        std::exit(0);
    }
    g_file = fixture::ScratchPath("bmp-fuzz-input.bmp");
    testhost::Reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!WriteFile(g_file, pData, nSize))
        return 0;
    CSurface surface;
    if (surface.LoadBmp(g_file.c_str())) {
        SDL_Surface* p = surface.m_lpDDrawSurface;
        if (p == nullptr || p->w != surface.m_nWidth || p->h != surface.m_nHeight ||
            surface.m_rcSrc.right != surface.m_nWidth ||
            surface.m_rcSrc.bottom != surface.m_nHeight)
            std::abort();
        // Every pixel of a loaded picture can be read; outside it reads as solid.
        CPixelReader reader(surface);
        if (!reader.IsReadable())
            std::abort();
        uint32_t nSum = 0;
        for (int y = 0; y < surface.m_nHeight; ++y) {
            for (int x = 0; x < surface.m_nWidth; ++x)
                nSum += reader.GetPixel(x, y);
        }
        if (reader.GetPixel(-1, 0) != CLR_INVALID ||
            reader.GetPixel(surface.m_nWidth, surface.m_nHeight - 1) != CLR_INVALID)
            std::abort();
        volatile uint32_t nKeep = nSum;
        (void)nKeep;
    } else if (surface.m_lpDDrawSurface != nullptr) {
        // A picture that failed leaves nothing behind.
        std::abort();
    }
    testhost::ClearRecords();
    return 0;
}
