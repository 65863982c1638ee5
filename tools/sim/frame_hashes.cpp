#include "frame_hashes.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/draw_list.h"
#include "test_host.h"

namespace sim {

namespace {

FILE* g_pFile = nullptr;
int64_t g_nPresents = 0;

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
        std::fprintf(g_pFile, "%" PRId64 " %016" PRIx64 "\n", ++g_nPresents, nHash);
    });
    return true;
}

void FinishFrameHashes() {
    if (g_pFile == nullptr)
        return;
    std::fprintf(g_pFile, "frames %" PRId64 " drawn %" PRId64 "\n", drawlist::FramesEnded(),
                 drawlist::FramesDrawn());
    std::fclose(g_pFile);
    g_pFile = nullptr;
}

}  // namespace sim
