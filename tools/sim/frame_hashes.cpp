#include "frame_hashes.h"

#include <SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "platform/display.h"
#include "platform/draw_list.h"
#include "platform/surface.h"
#include "test_host.h"

namespace sim {

namespace {

FILE* g_pFile = nullptr;
int64_t g_nPresents = 0;

// The present before, to hold the back buffer to its word on the rows a frame drew in: a host
// that showed that version looks only at those rows.
std::vector<uint16_t> g_lastPixels;
uint64_t g_nLastVersion = 0;
int64_t g_nRowsSaid = 0;
int64_t g_nRowsWrong = 0;

void CheckRowsSaid(const std::vector<uint16_t>& pixels, int nWidth, int nHeight) {
    const SDL_Surface* pBack = CDisplay::m_lpDDSBack;
    if (pBack == nullptr || pBack->userdata == nullptr)
        return;
    const auto& version = *static_cast<const HostContentVersion*>(pBack->userdata);
    if (version.nChangedTo == version.nVersion && version.nChangedFrom != 0 &&
        version.nChangedFrom == g_nLastVersion && g_lastPixels.size() == pixels.size() &&
        pixels.size() == static_cast<size_t>(nWidth) * nHeight &&
        (version.nFirstRow > 0 || version.nEndRow < nHeight)) {
        ++g_nRowsSaid;
        for (int y = 0; y < nHeight; ++y) {
            if (y >= version.nFirstRow && y < version.nEndRow)
                continue;
            const size_t nAt = static_cast<size_t>(y) * nWidth;
            if (std::memcmp(&pixels[nAt], &g_lastPixels[nAt], nWidth * sizeof(uint16_t)) != 0) {
                ++g_nRowsWrong;
                break;
            }
        }
    }
    g_lastPixels = pixels;
    g_nLastVersion = version.nVersion;
}

// Four lanes of a multiply-rotate hash over the picture's 64-bit words, then mixed: fast
// enough for every present of a whole game, and any changed pixel changes it.
uint64_t HashPixels(const std::vector<uint16_t>& pixels, int nWidth, int nHeight) {
    constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    uint64_t lanes[4] = {1, 2, 3, 4};
    const size_t nBytes = pixels.size() * sizeof(uint16_t);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pixels.data());
    size_t i = 0;
    for (; i + 32 <= nBytes; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t w = 0;
            std::memcpy(&w, p + i + 8 * k, sizeof w);
            lanes[k] = ((lanes[k] ^ w) * kPrime);
            lanes[k] = (lanes[k] << 29) | (lanes[k] >> 35);
        }
    }
    uint64_t h = static_cast<uint64_t>(nWidth) << 32 | static_cast<uint32_t>(nHeight);
    for (; i < nBytes; ++i)
        h = (h ^ p[i]) * kPrime;
    for (uint64_t lane : lanes)
        h = (h ^ lane) * kPrime;
    return h ^ (h >> 31);
}

}  // namespace

bool HashFrames(const std::string& file, std::string* pError) {
    g_pFile = std::fopen(file.c_str(), "w");
    if (g_pFile == nullptr) {
        *pError = "cannot write " + file;
        return false;
    }
    g_nPresents = 0;
    testhost::SetPresentHook([] {
        const uint64_t nHash = HashPixels(testhost::LastPresent(), testhost::PresentWidth(),
                                          testhost::PresentHeight());
        CheckRowsSaid(testhost::LastPresent(), testhost::PresentWidth(), testhost::PresentHeight());
        // The back buffer's content version beside it: a host skips a present of the version
        // it showed last, which must then be the picture it showed.
        std::fprintf(g_pFile, "%" PRId64 " %016" PRIx64 " %" PRIu64 "\n", ++g_nPresents, nHash,
                     SurfaceVersion(CDisplay::m_lpDDSBack));
    });
    return true;
}

void FinishFrameHashes() {
    if (g_pFile == nullptr)
        return;
    std::fprintf(g_pFile,
                 "frames %" PRId64 " drawn %" PRId64 " in-part %" PRId64 " rows-said %" PRId64
                 " rows-wrong %" PRId64 "\n",
                 drawlist::FramesEnded(), drawlist::FramesDrawn(), drawlist::FramesDrawnInPart(),
                 g_nRowsSaid, g_nRowsWrong);
    std::fclose(g_pFile);
    g_pFile = nullptr;
}

}  // namespace sim
