// The start-up logo: revealed in two wipes, then held on screen while the jingle plays.
#include "app/game.h"
#include "app/globals.h"
#include "platform/display.h"
#include "platform/frame_timer.h"
#include "platform/sound_bank.h"
#include "platform/surface.h"

namespace {

constexpr int kLogoWidth = 640;
constexpr int kLogoHeight = 480;
// The first wipe draws every third row.
constexpr int kFirstWipeRowStep = 3;

constexpr int kWaitChannel = 0;
constexpr float kStepInterval = 0.001f;
constexpr float kHoldInterval = 3.0f;

constexpr DWORD kBlack = 0;

// Busy-waits on the intro's own timer; its first wait ends at once, the timer being fresh.
void Wait(CFrameTimer& timer, float fInterval) {
    while (timer.Elapsed(kWaitChannel, fInterval) != 1) {
    }
}

// Copies rows nTop to nBottom - 1 of the logo to the same rows of the screen. A logo that
// failed to load, or is too small, leaves the rows as they were.
void DrawRows(const CSurface& logo, int nTop, int nBottom) {
    const RECT rcSrc = {0, nTop, kLogoWidth, nBottom};
    BlitFast(CDisplay::m_lpDDSBack, 0, nTop, logo.m_lpDDrawSurface, rcSrc, FALSE);
}

}  // namespace

void ShowLogo() {
    CSurface logo;
    CFrameTimer timer;

    logo.LoadBmp("logo.bmp");

    // Both the shown picture and the back buffer start black.
    g_Display.Clear(kBlack);
    g_Display.Present();
    g_Display.Clear(kBlack);

    // Each step draws only its own rows over what the last present left.
    for (int y = 0; y < kLogoHeight; y += kFirstWipeRowStep) {
        DrawRows(logo, y, y + 1);
        g_Display.Present();
        Wait(timer, kStepInterval);
    }
    for (int n = kLogoHeight - 1; n >= 0; --n) {
        DrawRows(logo, n, kLogoHeight);
        g_Display.Present();
        Wait(timer, kStepInterval);
    }

    if (g_pSoundBank != nullptr)
        g_pSoundBank->Play(SND_JINGLE);
    Wait(timer, kHoldInterval);
}
