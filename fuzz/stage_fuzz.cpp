// Fuzzes the stage picture as the battle uses it: CStage::LoadPicture, then the camera and the
// stage's drawing, both tanks placed, settled and walking over it (the terrain probes), a few
// of the computer's trial shots flown across it, and the player's real shell to its end.
//
// Input: a 12-byte header of where things go, then the picture file.
//   bytes 0-1, 2-3   the player's tank x, y (little-endian, taken modulo the picture's size)
//   bytes 4-5, 6-7   the computer's tank x, y
//   bytes 8-11       two trial shots: heading byte (times 2 degrees), power byte (halves, to 18)
//
// The stage's two views are presented as frames of their own; the flight's frames are drawn as
// they come (a present each would cost most of the fuzzer's speed) and forgotten with the
// input, so that nothing one input drew is left for the next (a fuzzer runs for hours).
//
// With CORVALE_FUZZ_SEEDS=DIR set the program writes its seed inputs into DIR and exits.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/globals.h"
#include "battle/enemy.h"
#include "battle/player.h"
#include "battle/shell.h"
#include "battle/stage.h"
#include "fixture_files.h"
#include "game_reset.h"
#include "platform/draw_list.h"
#include "sprite/sprite_file.h"
#include "test_host.h"

namespace {

constexpr size_t kHeaderSize = 12;
constexpr int kTrialShots = 2;
constexpr int kTankFrame = 6;
constexpr int kWalkSteps = 3;
// Far more frames than any flight over the largest picture takes.
constexpr int kMaxShellFrames = 100000;

using fixture::WriteFile;

std::string g_file;

std::vector<uint8_t> ReadFile(const std::string& file) {
    std::vector<uint8_t> bytes;
    FILE* pFile = std::fopen(file.c_str(), "rb");
    if (pFile == nullptr)
        return bytes;
    uint8_t aBuffer[4096];
    size_t n = 0;
    while ((n = std::fread(aBuffer, 1, sizeof aBuffer, pFile)) > 0)
        bytes.insert(bytes.end(), aBuffer, aBuffer + n);
    std::fclose(pFile);
    return bytes;
}

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The tank and blast frames the battle probes with: the game's own sprite files when they were
// built, otherwise frames of the same build (a tank of 31 x 21, a shell of 5 x 5).
void LoadFrames() {
    const std::string dir = CORVALE_DATA_DIR;
    const bool bTanks =
        LoadSpriteFile((dir + "/Player.Spr").c_str(), g_PlayerSprites, kPlayerSpriteCount, 0);
    const bool bBlasts =
        LoadSpriteFile((dir + "/dum.Spr").c_str(), g_BlastSprites, kBlastSpriteCount, 0);
    if (!bTanks) {
        for (CSprite& s : g_PlayerSprites)
            s.Set(31, 21, 15, 10);
        g_PlayerSprites[9].Set(5, 5, 2, 2);
    }
    if (!bBlasts) {
        for (CSprite& s : g_BlastSprites)
            s.Set(41, 41, 20, 20);
    }
    testhost::ClearRecords();
}

// A stage painted like the tests paint theirs: air above, ground below with a hill and a wall.
void SaveStage(const std::string& dir, const char* szName, int nWidth, int nHeight, Uint32 nFormat,
               const uint8_t (&aHeader)[kHeaderSize]) {
    SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, nWidth, nHeight, 24, nFormat);
    if (p == nullptr)
        return;
    if (p->format->palette != nullptr) {
        const SDL_Color aColours[3] = {{0, 0, 0, 255}, {90, 160, 60, 255}, {120, 110, 100, 255}};
        SDL_SetPaletteColors(p->format->palette, aColours, 0, 3);
    }
    SDL_FillRect(p, nullptr, 0);
    const Uint32 nGround = SDL_MapRGB(p->format, 90, 160, 60);
    const Uint32 nRock = SDL_MapRGB(p->format, 120, 110, 100);
    SDL_Rect rcGround = {0, nHeight * 2 / 3, nWidth, nHeight - nHeight * 2 / 3};
    SDL_Rect rcHill = {nWidth / 3, nHeight / 2, nWidth / 6, nHeight / 6 + 1};
    SDL_Rect rcWall = {nWidth * 3 / 4, nHeight / 4, 4, nHeight / 2};
    SDL_FillRect(p, &rcGround, nGround);
    SDL_FillRect(p, &rcHill, nGround);
    SDL_FillRect(p, &rcWall, nRock);
    const std::string picture = dir + "/" + szName + ".picture";
    SDL_SaveBMP(p, picture.c_str());
    SDL_FreeSurface(p);

    std::vector<uint8_t> input(aHeader, aHeader + kHeaderSize);
    const std::vector<uint8_t> bytes = ReadFile(picture);
    input.insert(input.end(), bytes.begin(), bytes.end());
    std::remove(picture.c_str());
    WriteFile(dir + "/" + szName, input);
}

void WriteSeeds(const std::string& dir) {
    // Tanks left and right of the hill; shots up-right at medium power and straight down.
    const uint8_t aSmall[kHeaderSize] = {10, 0, 5, 0, 70, 0, 5, 0, 160, 20, 45, 0};
    const uint8_t aWide[kHeaderSize] = {100, 0, 30, 0, 0x20, 2, 30, 0, 170, 30, 100, 36};
    // Narrower and lower than the screen: the camera stands at the top-left of a whole screen.
    SaveStage(dir, "small", 96, 48, SDL_PIXELFORMAT_RGB24, aSmall);
    // Wider than the screen and lower, with a palette.
    SaveStage(dir, "wide", 700, 40, SDL_PIXELFORMAT_INDEX8, aWide);
}

RECT TankBox(const CPlayer& player) {
    const CSprite& frame = g_PlayerSprites[kTankFrame];
    return RECT{player.m_nX - frame.GetHotX(), player.m_nY - frame.GetHotY(),
                player.m_nX + frame.GetHotX(), player.m_nY + frame.GetHotY()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* szSeeds = std::getenv("CORVALE_FUZZ_SEEDS")) {
        WriteSeeds(szSeeds);
        std::exit(0);
    }
    g_file = fixture::ScratchPath("stage-fuzz-input.bmp");
    ResetGame();
    g_Display.Init(nullptr, kViewWidth, kViewHeight, 16, TRUE);
    LoadFrames();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < kHeaderSize || !WriteFile(g_file, pData + kHeaderSize, nSize - kHeaderSize))
        return 0;

    g_Stage.LoadPicture(g_file.c_str());
    const int nWidth = g_Stage.CameraWorldWidth();
    const int nHeight = g_Stage.CameraWorldHeight();
    g_Stage.m_rcCamera = RECT{0, 0, kViewWidth, kViewHeight};
    g_Stage.m_bCameraLock = 0;
    g_Stage.m_nBattleState = BS_PLAYER_TURN;
    g_nGameMode = GM_BATTLE;

    // The tanks are placed as a stage's set-up places them and settle onto the ground.
    g_Player.Init(U16(pData) % nWidth, U16(pData + 2) % nHeight, g_PlayerSprites);
    g_Enemy.Init(U16(pData + 4) % nWidth, U16(pData + 6) % nHeight, g_PlayerSprites);
    g_Player.m_nFrame = kTankFrame;
    g_Enemy.m_nFrame = kTankFrame;
    for (int i = 0; i < kWalkSteps; ++i) {
        g_Player.Settle();
        g_Enemy.Settle();
        g_Player.Step(i % 2);
        g_Enemy.Step(1 - i % 2);
    }
    g_Stage.Follow(&g_Player.m_nX, &g_Player.m_nY);
    g_Stage.Draw();
    g_Display.Present();

    // The computer aims at the player's tank with a few trials over the same picture.
    g_Enemy.m_rcTarget = TankBox(g_Player);
    for (int i = 0; i < kTrialShots; ++i) {
        const int nAngle = pData[8 + 2 * i] * 2;
        const float fPower = static_cast<float>(pData[9 + 2 * i] % 37) * 0.5f;
        g_Enemy.SimulateShot(nAngle, fPower);
    }
    g_Stage.Follow(&g_Enemy.m_nX, &g_Enemy.m_nY);
    g_Stage.Draw();
    g_Display.Present();

    // The player's real shell with the first trial's heading and power: flight, explosion,
    // damage and the hand-over, frame by frame as the battle runs it. Every shell comes to
    // rest: the picture's outside is solid and each contact costs power.
    g_Stage.m_nBattleState = BS_SHELL_FLYING;
    g_Stage.m_bPlayerFires = 1;
    g_nBlastFrame = 0;
    g_Shell.Launch(g_Player.m_nX, g_Player.m_nY, static_cast<float>(pData[9] % 37) * 0.5f,
                   pData[8] * 2);
    int nFrames = 0;
    while (g_Shell.m_bActive != 0) {
        if (++nFrames > kMaxShellFrames)
            std::abort();
        g_Shell.Update();
    }
    g_nGameMode = GM_BATTLE;
    g_nStage = 0;

    // The next input starts from an empty frame, as after a new back buffer: whatever was
    // held back is drawn first.
    drawlist::DrawHeld();
    drawlist::Forget();
    g_Stage.m_Surface.Release();
    testhost::ClearRecords();
    return 0;
}
