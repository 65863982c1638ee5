// The start of every stage, and the two screens that end the game.
#include "app/game.h"
#include "app/globals.h"
#include "battle/duel.h"
#include "battle/enemy.h"
#include "battle/player.h"
#include "battle/stage.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/sound_bank.h"
#include "sprite/frame_roles.h"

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

// The duel's tally on its banners: the first person's stages, a dash, the second's.
constexpr int kTallyY = 268;
constexpr int kTallyGap = 44;

void DrawDigit(int nValue, int x, int y) {
    if (nValue >= 0 && nValue < kDuelDigitCount)
        g_DuelSprites[kDuelDigitFrame + nValue].Draw(x, y);
}

void DrawTally() {
    DrawDigit(g_Duel.anWins[SIDE_FIRST], kBannerX - kTallyGap, kTallyY);
    g_DuelSprites[kDuelDashFrame].Draw(kBannerX, kTallyY);
    DrawDigit(g_Duel.anWins[SIDE_SECOND], kBannerX + kTallyGap, kTallyY);
}

// Shows a banner with the jingle and waits, without handling window messages, until nKey is
// down. A key already held ends the wait at once.
void WaitOnBanner(CSprite& banner, BOOL bPrompt, BOOL bTally, int nKey) {
    g_Display.Clear(kBlack);
    banner.Draw(kBannerX, kBannerY);
    if (bTally)
        DrawTally();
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

// The banner before a stage of a duel: who won the last one, or the draw.
int DuelBannerFrame() {
    if (g_Duel.nLastOutcome == DUEL_DRAW)
        return kDuelDrawFrame;
    return kDuelStageWonFrame + (g_Duel.nLastOutcome == DUEL_SECOND_WON ? 1 : 0);
}

}  // namespace

void SetupStage() {
    // The index only ever holds 0 to 4 here; anything else would read past the table.
    if (g_nStage < 0 || g_nStage >= kStageCount)
        g_nStage = 0;
    const StageStart& start = kStageStarts[g_nStage];

    // The first stage starts the game straight away; every later one is announced, and in a
    // duel so is a stage played again after a draw, with who won the last and the tally.
    if (g_Duel.bOn && g_Duel.nLastOutcome != DUEL_NO_RESULT)
        WaitOnBanner(g_DuelSprites[DuelBannerFrame()], FALSE, TRUE, DIK_RETURN);
    else if (g_nStage != 0)
        WaitOnBanner(g_UiSprites[kStageClearBanner], FALSE, FALSE, DIK_RETURN);

    g_Player.Init(start.nPlayerX, start.nPlayerY, g_PlayerSprites);
    g_Enemy.Init(start.nEnemyX, start.nEnemyY, g_PlayerSprites);
    g_Stage.LoadPicture(start.szPicture);

    // The intro pans to the opponent and back before the opener's first turn: the player, or in
    // a duel whoever opens this stage.
    CTank* pOpener = &g_Player;
    CTank* pOther = &g_Enemy;
    if (g_Duel.bOn) {
        const int nOpener = DuelPrepareStage();
        pOpener = DuelTank(nOpener);
        pOther = DuelTank(DuelOtherSide(nOpener));
    }
    // With the lock still on from the last explosion this is one pan step, not a jump.
    g_Stage.Follow(&pOpener->m_nX, &pOpener->m_nY);

    g_nGameMode = GM_STAGE_INTRO;
    g_Stage.m_bCameraLock = 1;
    g_Stage.m_nBattleState = pOther->m_nTurnState;
}

namespace {

// A duel ends on one screen, whichever mode brought it there: who won, and the tally.
void ShowDuelResult() {
    const int nWinner = DuelLeader() == SIDE_SECOND ? 1 : 0;
    WaitOnBanner(g_DuelSprites[kDuelWonFrame + nWinner], TRUE, TRUE, DIK_SPACE);
    QuitGame();
}

}  // namespace

void ShowDefeat() {
    if (g_Duel.bOn) {
        ShowDuelResult();
        return;
    }
    WaitOnBanner(g_UiSprites[kDefeatBanner], TRUE, FALSE, DIK_SPACE);
    QuitGame();
}

void ShowAllClear() {
    if (g_Duel.bOn) {
        ShowDuelResult();
        return;
    }
    WaitOnBanner(g_UiSprites[kAllClearBanner], TRUE, FALSE, DIK_SPACE);
    QuitGame();
}
