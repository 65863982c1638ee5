// The start of every stage, and the two screens that end the game.
#include "app/game.h"
#include "app/globals.h"
#include "battle/enemy.h"
#include "battle/player.h"
#include "battle/stage.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/sound_bank.h"

namespace {

struct StageStart {
    const char* szPicture;
    int nPlayerX;
    int nPlayerY;
    int nEnemyX;
    int nEnemyY;
};

// Where each stage's tanks are put; they settle onto the picture's ground from there.
const StageStart kStageStarts[] = {
    {"Stage01.bmp", 120, 70, 1430, 70},   {"Stage02.bmp", 150, 360, 1550, 100},
    {"Stage03.bmp", 210, 430, 1740, 430}, {"Stage04.bmp", 165, 90, 1767, 210},
    {"Stage05.bmp", 305, 410, 1588, 194},
};
constexpr int kStageCount = sizeof kStageStarts / sizeof kStageStarts[0];

// Frames of "ETC.Spr" on the banner screens.
constexpr int kDefeatBanner = 7;
constexpr int kStageClearBanner = 8;
constexpr int kAllClearBanner = 9;
constexpr int kPromptFrame = 10;

constexpr int kBannerX = 320;
constexpr int kBannerY = 240;
constexpr int kPromptX = 320;
constexpr int kPromptY = 400;

constexpr DWORD kBlack = 0;

// Shows a banner with the jingle and waits, without handling window messages, until nKey is
// down. A key already held ends the wait at once.
void WaitOnBanner(int nBanner, BOOL bPrompt, int nKey) {
    g_Display.Clear(kBlack);
    g_UiSprites[nBanner].Draw(kBannerX, kBannerY);
    if (bPrompt)
        g_UiSprites[kPromptFrame].Draw(kPromptX, kPromptY);
    if (g_pSoundBank != nullptr)
        g_pSoundBank->Play(SND_JINGLE);
    g_Display.Present();

    // The wait is for the jingle to start, not to end, and a started jingle reports itself at
    // once. A bank that cannot play it never will, so one answer is all the wait asks for.
    if (g_pSoundBank != nullptr)
        g_pSoundBank->IsPlaying(SND_JINGLE);

    // Without a keyboard device no key can ever come, and a wait would hang the program.
    if (!g_Keyboard.m_lpDIDevice)
        return;
    do {
        g_Keyboard.Update();
    } while (!g_Keyboard.IsKeyDown(nKey));
}

}  // namespace

void SetupStage() {
    // The index only ever holds 0 to 4 here; anything else would read past the table.
    if (g_nStage < 0 || g_nStage >= kStageCount)
        g_nStage = 0;
    const StageStart& start = kStageStarts[g_nStage];

    // The first stage starts the game straight away; every later one is announced.
    if (g_nStage != 0)
        WaitOnBanner(kStageClearBanner, FALSE, DIK_RETURN);

    g_Player.Init(start.nPlayerX, start.nPlayerY, g_PlayerSprites);
    g_Enemy.Init(start.nEnemyX, start.nEnemyY, g_PlayerSprites);
    g_Stage.LoadPicture(start.szPicture);
    // With the lock still on from the last explosion this is one pan step, not a jump.
    g_Stage.Follow(&g_Player.m_nX, &g_Player.m_nY);

    // The intro pans to the opponent and back before the player's first turn.
    g_nGameMode = GM_STAGE_INTRO;
    g_Stage.m_bCameraLock = 1;
    g_Stage.m_nBattleState = BS_ENEMY_TURN;
}

void ShowDefeat() {
    WaitOnBanner(kDefeatBanner, TRUE, DIK_SPACE);
    QuitGame();
}

void ShowAllClear() {
    WaitOnBanner(kAllClearBanner, TRUE, DIK_SPACE);
    QuitGame();
}
