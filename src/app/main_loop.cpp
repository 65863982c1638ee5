// The program's start-up, its window procedure, quitting and the main loop.
#include <new>

#include "app/game.h"
#include "app/globals.h"
#include "app/net_duel.h"
#include "host/host.h"
#include "platform/texts.h"
#include "sprite/sprite_file.h"

namespace {

constexpr const char* kCaption = MessageId("Corvale");
constexpr const char* kWindowFailed = MessageId("Cannot create the window");
constexpr const char* kDisplayFailed = MessageId("Cannot open the display");

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kScreenBpp = 16;
constexpr int kSoundSlots = 8;
// Slot by slot; "1.wav" is read twice, the firing sound is the copy in the last slot.
constexpr const char* kSoundFiles[kSoundSlots] = {"1.wav", "2.wav", "3.wav", "4.wav",
                                                  "5.wav", "6.wav", "7.wav", "1.wav"};

constexpr int kLoopChannel = 0;
constexpr float kStepInterval = 0.005f;

// One step of the current mode; a mode the game does not know runs nothing.
void RunStep() {
    switch (g_nGameMode) {
        case GM_BATTLE:
        case GM_STAGE_INTRO:
            BattleFrame();
            break;
        case GM_DEFEAT:
            ShowDefeat();
            break;
        case GM_STAGE_CLEAR:
            SetupStage();
            break;
        case GM_ALL_CLEAR:
            ShowAllClear();
            break;
        default:
            break;
    }
}

// Every waiting message is handled before a step; a step runs only when 5 ms have passed.
int RunMainLoop() {
    for (;;) {
        if (HostPeekMessage()) {
            HostMessage msg = {HM_NONE, 0, 0};
            if (!HostGetMessage(&msg))
                return msg.nExitCode;
            WndProc(g_hWnd, msg);
            continue;
        }
        if (!g_LoopTimer.Elapsed(kLoopChannel, kStepInterval))
            continue;
        // Over the network, the machine whose person acts now leads the step.
        NetDuelBetweenSteps();
        RunStep();
    }
}

}  // namespace

int InitWindow(HINSTANCE hInstance, int /*nCmdShow*/) {
    g_hInstance = hInstance;
    // The window is borderless over the desktop, the system cursor hidden for the whole run.
    g_hWnd = HostCreateWindow(kCaption);
    return g_hWnd != nullptr ? 1 : 0;
}

long WndProc(HWND hWnd, const HostMessage& msg) {
    switch (msg.nType) {
        case HM_MOVE:
        case HM_SIZE:
            g_Display.UpdateBounds(hWnd);
            return 0;
        case HM_KEYDOWN:
            if (msg.nKey == VK_ESCAPE)
                QuitGame();
            return 0;
        case HM_DESTROY:
            QuitGame();
            return 0;
        default:
            return 0;
    }
}

void QuitGame() {
    // Reached twice when a queued Escape follows a result screen's quit: the bank goes once.
    if (g_pSoundBank != nullptr) {
        delete g_pSoundBank;
        g_pSoundBank = nullptr;
    }
    HostPostQuit(0);
}

int WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, char* /*szCmdLine*/, int nCmdShow) {
    if (!InitWindow(hInstance, nCmdShow)) {
        HostMessageBox(g_hWnd, PlayerText(kWindowFailed), PlayerText(kCaption));
        return 0;
    }
    if (!g_Display.Init(g_hWnd, kScreenWidth, kScreenHeight, kScreenBpp, TRUE)) {
        HostMessageBox(g_hWnd, PlayerText(kDisplayFailed), PlayerText(kCaption));
        return 0;
    }

    // From here on each step reports its own failure and start-up goes on.
    g_pSoundBank = new (std::nothrow) CSoundBank(g_hWnd);
    if (g_pSoundBank != nullptr) {
        g_pSoundBank->SetSlotCount(kSoundSlots);
        for (int nSlot = 0; nSlot < kSoundSlots; ++nSlot) {
            g_pSoundBank->LoadWav(kSoundFiles[nSlot], nSlot);
        }
    }
    // In a duel the host learns whose turn it is, for the controls that belong to one tank.
    if (g_Duel.bOn)
        HostSetActingSide(DuelActingSide);
    g_Input.Create(g_hWnd, hInstance);
    g_Keyboard.Create(g_hWnd, &g_Input);
    g_Background.LoadBmp("Back.bmp");
    LoadSpriteFile("Player.Spr", g_PlayerSprites, kPlayerSpriteCount, 0);
    LoadSpriteFile("dum.Spr", g_BlastSprites, kBlastSpriteCount, 0);
    LoadSpriteFile("ETC.Spr", g_UiSprites, kUiSpriteCount, 0);
    // The duel's pictures are a file of their own: the designed game never reads it.
    if (g_Duel.bOn)
        LoadSpriteFile("Duel.Spr", g_DuelSprites, kDuelSpriteCount, 0);
    if (!g_bNoLogo)
        ShowLogo();

    return RunMainLoop();
}
