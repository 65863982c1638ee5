/*
 * Draws a one-line message over the last frame shown and keeps the window's events moving while
 * the program waits. HostSdlWaitOnOther is made to be called again and again: each call looks at
 * the events once and draws only when a redraw is due. HostSdlHoldNotice runs its own loop until
 * its time is up, a key is pressed or the person leaves. Both draw through Draw, which records
 * that a notice is up and when it was drawn; HostSdlClearNotice reads that record to decide
 * whether the last frame must be put back.
 */
#include "host/sdl/notice.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <chrono>
#include <string>

#include "host/pace/shown_frame.h"
#include "host/sdl/lifecycle.h"
#include "host/sdl/screen.h"
#include "host/sdl/window.h"

namespace {

constexpr char kWaiting[] = "Waiting for the other person...";
constexpr int kFontPoints = 22;
constexpr int kBandHeight = 56;
constexpr int kRedrawMs = 250;
constexpr Uint8 kBandAlpha = 190;

TTF_Font* g_pFont = nullptr;
// Set on the first attempt, whether it succeeds or not, so a missing font is not searched for
// again at every redraw.
bool g_bFontTried = false;
bool g_bShowing = false;
int64_t g_nLastDrawMs = 0;

// The steady clock does not jump when the system time is changed, so redraw intervals and hold
// times stay right.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// A plain sans face, as fontconfig finds one.
std::string HostSdlNoticeFontFile() {
    std::string file;
    if (FcConfig* pConfig = FcInitLoadConfigAndFonts()) {
        if (FcPattern* pPattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans:bold"))) {
            FcConfigSubstitute(pConfig, pPattern, FcMatchPattern);
            FcDefaultSubstitute(pPattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* pMatch = FcFontMatch(pConfig, pPattern, &result)) {
                FcChar8* szFile = nullptr;
                // szFile points into pMatch, so the path is copied into the string before the
                // pattern is destroyed.
                if (FcPatternGetString(pMatch, FC_FILE, 0, &szFile) == FcResultMatch)
                    file = reinterpret_cast<const char*>(szFile);
                FcPatternDestroy(pMatch);
            }
            FcPatternDestroy(pPattern);
        }
        FcConfigDestroy(pConfig);
    }
    return file;
}

namespace {

TTF_Font* Font() {
    if (g_bFontTried)
        return g_pFont;
    g_bFontTried = true;
    if (TTF_WasInit() == 0 && TTF_Init() != 0)
        return nullptr;
    const std::string file = HostSdlNoticeFontFile();
    if (!file.empty())
        g_pFont = TTF_OpenFont(file.c_str(), kFontPoints);
    return g_pFont;
}

// The last frame, a dark band across its middle and the line on it, presented now.
void Draw(const char* szText) {
    // An early return leaves g_bShowing and g_nLastDrawMs as they were, so the callers try again
    // on their next round instead of waiting kRedrawMs.
    SDL_Renderer* pRenderer = HostSdlRenderer();
    const ShownFrame& frame = HostSdlLastShownFrame();
    if (pRenderer == nullptr || !HostSdlCanShow() || frame.Empty())
        return;
    SDL_Texture* pFrame = SDL_CreateTexture(
        pRenderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STATIC, frame.Width(), frame.Height());
    if (pFrame == nullptr)
        return;
    SDL_UpdateTexture(pFrame, nullptr, frame.Pixels(), frame.Pitch());
    SDL_SetRenderDrawColor(pRenderer, 0, 0, 0, 255);
    SDL_RenderClear(pRenderer);
    SDL_RenderCopy(pRenderer, pFrame, nullptr, nullptr);
    SDL_DestroyTexture(pFrame);
    // Band and text are placed in the frame's own pixels: with a frame 480 high the band starts at
    // (480 - 56) / 2 = 212.
    const SDL_Rect band = {0, (frame.Height() - kBandHeight) / 2, frame.Width(), kBandHeight};
    SDL_SetRenderDrawBlendMode(pRenderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(pRenderer, 0, 0, 0, kBandAlpha);
    SDL_RenderFillRect(pRenderer, &band);
    SDL_SetRenderDrawBlendMode(pRenderer, SDL_BLENDMODE_NONE);
    // Without a font the band is still drawn and presented, just with no words on it.
    if (TTF_Font* pFont = Font()) {
        const SDL_Color white = {255, 255, 255, 255};
        if (SDL_Surface* pText = TTF_RenderUTF8_Blended(pFont, szText, white)) {
            if (SDL_Texture* pTexture = SDL_CreateTextureFromSurface(pRenderer, pText)) {
                const SDL_Rect at = {(frame.Width() - pText->w) / 2,
                                     band.y + (kBandHeight - pText->h) / 2, pText->w, pText->h};
                SDL_RenderCopy(pRenderer, pTexture, nullptr, &at);
                SDL_DestroyTexture(pTexture);
            }
            SDL_FreeSurface(pText);
        }
    }
    SDL_RenderPresent(pRenderer);
    HostSdlPictureDrawnOver();
    g_bShowing = true;
    g_nLastDrawMs = NowMs();
}

// The window's events while the game does not take them. False: the person leaves.
bool LookAtEvents(bool bTakeEvents, bool* pbKey) {
    SDL_PumpEvents();
    HostSdlNoticeRequests();
    SDL_Event ev;
    if (!bTakeEvents) {
        // The game takes its own messages later: a close or Escape is only looked for.
        SDL_Event aEvents[64];
        // Peeking leaves the events in the queue in their order, so the game still receives them;
        // one call looks at 64 at most.
        const int n = SDL_PeepEvents(aEvents, 64, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (int i = 0; i < n; ++i) {
            const SDL_Event& e = aEvents[i];
            if (e.type == SDL_QUIT ||
                (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ||
                (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE))
                return false;
        }
        return true;
    }
    while (SDL_PollEvent(&ev) != 0) {
        if (ev.type == SDL_QUIT ||
            (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE))
            return false;
        if (ev.type == SDL_KEYDOWN && ev.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
            return false;
        // Escape has already returned false above, so pbKey reports the other keys only.
        if (ev.type == SDL_KEYDOWN && pbKey != nullptr)
            *pbKey = true;
    }
    return true;
}

}  // namespace

bool HostSdlWaitOnOther(bool bNotice, bool bTakeEvents) {
    HostSdlNoticeEnding();
    if (HostSdlWindow() == nullptr)
        return true;
    if (!LookAtEvents(bTakeEvents, nullptr))
        return false;
    // The first notice is drawn at once, later ones every 250 ms at most. If bNotice turns false
    // while a notice is up, neither branch runs and it stays until HostSdlClearNotice.
    if (bNotice && (!g_bShowing || NowMs() - g_nLastDrawMs >= kRedrawMs))
        Draw(kWaiting);
    else if (!g_bShowing)
        HostSdlShowWantedPicture();
    return true;
}

void HostSdlClearNotice() {
    if (!g_bShowing)
        return;
    g_bShowing = false;
    HostSdlShowLastFrame();
}

void HostSdlHoldNotice(const char* szText, int nMs) {
    if (HostSdlWindow() == nullptr)
        return;
    // A sentence of its own on the screen: a capital first.
    std::string text = szText != nullptr ? szText : "";
    // Only a plain a to z is raised; a first byte outside that range, such as one of a UTF-8
    // sequence, is left alone.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    Draw(text.c_str());
    const int64_t nEnd = NowMs() + nMs;
    bool bKey = false;
    while (NowMs() < nEnd && !bKey) {
        if (!LookAtEvents(true, &bKey))
            break;
        if (NowMs() - g_nLastDrawMs >= kRedrawMs)
            Draw(text.c_str());
        // Short sleeps keep the loop from spinning while keys and a close are still noticed
        // quickly. On return the notice is still up.
        SDL_Delay(10);
    }
}
