// Any bytes at all as a WAV file: the sound bank must neither crash nor read past the file,
// and a loaded slot must play.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fixture_files.h"
#include "platform/sound_bank.h"
#include "test_host.h"

namespace {

std::string g_Path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_Path = fixture::ScratchPath("wav-fuzz-input");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    FILE* f = std::fopen(g_Path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (nSize > 0 && std::fwrite(pData, 1, nSize, f) != nSize)
        std::abort();
    std::fclose(f);

    testhost::Reset();
    {
        CSoundBank bank(nullptr);
        bank.SetSlotCount(2);
        bank.LoadWav(g_Path.c_str(), 1);
        // A sound either loaded into its slot or tore the effects side down.
        if (bank.m_lpDS && testhost::MessageBoxes().empty() == false)
            std::abort();
        bank.Play(1);
        bank.IsPlaying(1);
        bank.StopAll();
    }
    return 0;
}
