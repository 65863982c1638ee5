// Any bytes at all as a sprite file: the loader must neither crash nor write past its set, and
// whatever it loads must draw safely. The draws are forgotten with the input (so each is drawn
// as it comes, nothing being held back from a frame before), and nothing one input drew is left
// for the next: a fuzzer runs for hours.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/globals.h"
#include "fixture_files.h"
#include "platform/draw_list.h"
#include "sprite/sprite_file.h"
#include "test_host.h"

namespace {

constexpr int kSetSize = 4;
// The set, then a guard frame behind it that nothing may touch.
CSprite g_Set[kSetSize + 1];
std::string g_Path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_Path = fixture::ScratchPath("sprite-fuzz-input");
    testhost::Reset();
    if (!g_Display.Init(nullptr, 640, 480, 16, TRUE))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    FILE* f = std::fopen(g_Path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (nSize > 0 && std::fwrite(pData, 1, nSize, f) != nSize)
        std::abort();
    std::fclose(f);

    for (CSprite& s : g_Set) {
        s.m_Surface.Release();
        s.Set(0, 0, 0, 0);
    }
    g_Set[kSetSize].Set(7, 7, 7, 7);

    LoadSpriteFile(g_Path.c_str(), g_Set, kSetSize, static_cast<int>(nSize & 1));

    const CSprite& guard = g_Set[kSetSize];
    if (guard.m_nWidth != 7 || guard.m_nHeight != 7 || guard.m_nHotX != 7 || guard.m_nHotY != 7 ||
        guard.m_Surface.m_lpDDrawSurface != nullptr) {
        std::abort();
    }
    for (int i = 0; i < kSetSize; ++i) {
        g_Set[i].Draw(320, 240);
        g_Set[i].DrawClipped(0, 0);
        g_Set[i].Draw(639, 479);
    }
    drawlist::DrawHeld();
    drawlist::Forget();
    testhost::ClearRecords();
    return 0;
}
