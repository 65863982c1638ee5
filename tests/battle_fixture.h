// Small pictures and sprite frames for the battle's tests: a stage of any size painted with
// rectangles, tank and shell frames with chosen hot spots, a back buffer to draw on.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/globals.h"
#include "battle/trace.h"
#include "game_reset.h"
#include "platform/draw_list.h"
#include "platform/surface.h"
#include "test_host.h"

namespace battletest {

// Any non-black RGB565 value is ground.
constexpr uint32_t kGround = 0x07E0;
constexpr uint32_t kRed = 0xF800;

// A black (all air) stage picture of the given size.
inline void MakeStage(int nWidth, int nHeight) {
    ASSERT_TRUE(g_Stage.m_Surface.Create(nWidth, nHeight));
    SDL_FillRect(g_Stage.m_Surface.m_lpDDrawSurface, nullptr, 0);
}

// A stage picture that exists but cannot be read: its pixels are not in the display's 16-bit
// format. Every pixel is ground, so anything that did read it would meet terrain.
inline void MakeUnreadableStage(int nWidth, int nHeight) {
    g_Stage.m_Surface.Release();
    SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, nWidth, nHeight, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(p, nullptr);
    SDL_FillRect(p, nullptr, 0x00FFFFFF);
    g_Stage.m_Surface.m_lpDDrawSurface = p;
    g_Stage.m_Surface.m_nWidth = nWidth;
    g_Stage.m_Surface.m_nHeight = nHeight;
    g_Stage.m_Surface.m_rcSrc = RECT{0, 0, nWidth, nHeight};
}

// Paints the world rectangle [x, x + w) x [y, y + h) of the stage picture.
inline void Paint(int x, int y, int w, int h, uint32_t nValue = kGround) {
    SDL_Rect rc = {x, y, w, h};
    SDL_FillRect(g_Stage.m_Surface.m_lpDDrawSurface, &rc, nValue);
}

// A frame with a size and a hot spot, its surface filled with one value.
inline void MakeFrame(CSprite* pSprite, int nWidth, int nHeight, int nHotX, int nHotY,
                      uint32_t nValue = kRed) {
    pSprite->Set(nWidth, nHeight, nHotX, nHotY);
    ASSERT_EQ(pSprite->Create(), 1);
    SDL_FillRect(pSprite->m_Surface.m_lpDDrawSurface, nullptr, nValue);
}

// Every tank frame with the same hot spot, the shell frame with its own.
inline void MakeTankSet(int nHotX, int nHotY, int nShellHotX = 2, int nShellHotY = 2) {
    for (int i = 0; i < kPlayerSpriteCount; ++i) {
        MakeFrame(&g_PlayerSprites[i], 2 * nHotX + 1, 2 * nHotY + 1, nHotX, nHotY);
    }
    MakeFrame(&g_PlayerSprites[9], 2 * nShellHotX + 1, 2 * nShellHotY + 1, nShellHotX, nShellHotY);
}

inline void MakeBlastSet(int nHotX, int nHotY) {
    for (int i = 0; i < kBlastSpriteCount; ++i) {
        MakeFrame(&g_BlastSprites[i], 2 * nHotX + 1, 2 * nHotY + 1, nHotX, nHotY);
    }
}

inline uint16_t BackPixel(int x, int y) {
    SDL_Surface* p = CDisplay::m_lpDDSBack;
    return static_cast<const uint16_t*>(p->pixels)[y * (p->pitch / 2) + x];
}

inline void ClearBack(uint32_t nValue = 0) {
    // Behind the display's back: the picture gets a new version, and the next frame is drawn
    // whole, the back buffer no longer holding the last one.
    BeforeSurfaceWrite(CDisplay::m_lpDDSBack);
    SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, nValue);
    drawlist::Forget();
}

// A file name in the temporary folder of this test process alone: ctest runs the tests of
// several programs at once.
inline std::string TempFile(const std::string& name) {
    return testing::TempDir() + "/battle_" + std::to_string(getpid()) + "_" + name;
}

// A 16-bit mono WAV of nSamples samples at 22050 Hz.
inline std::string WriteWav(const std::string& name, uint32_t nSamples) {
    const std::string file = TempFile(name);
    std::vector<uint8_t> bytes;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* sz) { bytes.insert(bytes.end(), sz, sz + 4); };
    tag("RIFF");
    put32(36 + nSamples * 2);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(22050);
    put32(44100);
    put16(2);
    put16(16);
    tag("data");
    put32(nSamples * 2);
    for (uint32_t i = 0; i < nSamples; ++i)
        put16(static_cast<uint16_t>((i % 50) * 400));
    FILE* pFile = std::fopen(file.c_str(), "wb");
    if (pFile != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), pFile);
        std::fclose(pFile);
    }
    return file;
}

// A sound bank with a sound of nSamples samples in each of the slots 1 to 7.
inline void MakeSoundBank(uint32_t nSamples) {
    const std::string file = WriteWav("battle_cue.wav", nSamples);
    g_pSoundBank = new CSoundBank(nullptr);
    g_pSoundBank->SetSlotCount(8);
    for (int nSlot = 1; nSlot <= 7; ++nSlot)
        g_pSoundBank->LoadWav(file.c_str(), nSlot);
    ASSERT_EQ(testhost::MessageBoxes().size(), 0u);
}

// The fresh game, a back buffer, a battle in progress.
class BattleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGame();
        ASSERT_TRUE(g_Display.Init(nullptr, 640, 480, 16, TRUE));
        g_nGameMode = GM_BATTLE;
    }
    void TearDown() override { ResetGame(); }
};

}  // namespace battletest
