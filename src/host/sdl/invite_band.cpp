/*
 * Shows a room's code in a small SDL window that is driven entirely by repeated calls, with no
 * loop or thread of its own. The first call with a code opens the window, renderer and fonts; each
 * later call drains the event queue and repaints only when needed. The handles are file-wide state
 * shared by opening, drawing and closing, and a null renderer means there is nothing to show.
 * Opening is tried once per run, so neither a failure nor a close leads to a second window.
 */
#include "host/sdl/invite_band.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <chrono>

#include "host/sdl/notice.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kCodePoints = 84;
constexpr int kLinePoints = 20;
constexpr int kRedrawMs = 500;

SDL_Window* g_pWindow = nullptr;
SDL_Renderer* g_pRenderer = nullptr;
TTF_Font* g_pCodeFont = nullptr;
TTF_Font* g_pLineFont = nullptr;
// True only when this code started SDL's video itself; closing then shuts down just what was
// started here.
bool g_bVideoStarted = false;
bool g_bTried = false;
// Zero means nothing has been drawn yet, which forces the first frame.
int64_t g_nLastDrawMs = 0;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A line centred at height nY.
void Write(TTF_Font* pFont, const std::string& text, int nY, SDL_Color colour) {
    if (pFont == nullptr || text.empty())
        return;
    SDL_Surface* pText = TTF_RenderUTF8_Blended(pFont, text.c_str(), colour);
    if (pText == nullptr)
        return;
    if (SDL_Texture* pTexture = SDL_CreateTextureFromSurface(g_pRenderer, pText)) {
        // nY is the middle of the line, not its top: text 200 x 30 at nY 60 lands at x 220, y 45.
        const SDL_Rect at = {(kWidth - pText->w) / 2, nY - pText->h / 2, pText->w, pText->h};
        SDL_RenderCopy(g_pRenderer, pTexture, nullptr, &at);
        SDL_DestroyTexture(pTexture);
    }
    SDL_FreeSurface(pText);
}

void Draw(const std::string& code) {
    SDL_SetRenderDrawColor(g_pRenderer, 16, 20, 28, 255);
    SDL_RenderClear(g_pRenderer);
    const SDL_Color grey = {190, 190, 190, 255};
    const SDL_Color white = {255, 255, 255, 255};
    Write(g_pLineFont, "Your invite code", 60, grey);
    Write(g_pCodeFont, code, 150, white);
    Write(g_pLineFont, "The other person starts:", 240, grey);
    Write(g_pLineFont, "corvale --duel --join " + code, 270, white);
    Write(g_pLineFont, "Waiting for them to join. Escape stops waiting.", 320, grey);
    SDL_RenderPresent(g_pRenderer);
    g_nLastDrawMs = NowMs();
}

// On false, whatever was already made stays in the globals for the caller to release. Missing
// fonts are no failure: the window opens without text and still takes Escape.
bool Open() {
    g_bTried = true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        g_bVideoStarted = true;
    }
    g_pWindow = SDL_CreateWindow("Corvale: invite code", SDL_WINDOWPOS_CENTERED,
                                 SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
    if (g_pWindow == nullptr)
        return false;
    g_pRenderer = SDL_CreateRenderer(g_pWindow, -1, 0);
    if (g_pRenderer == nullptr)
        g_pRenderer = SDL_CreateRenderer(g_pWindow, -1, SDL_RENDERER_SOFTWARE);
    if (g_pRenderer == nullptr)
        return false;
    if (TTF_WasInit() != 0 || TTF_Init() == 0) {
        const std::string file = HostSdlNoticeFontFile();
        if (!file.empty()) {
            g_pCodeFont = TTF_OpenFont(file.c_str(), kCodePoints);
            g_pLineFont = TTF_OpenFont(file.c_str(), kLinePoints);
        }
    }
    return true;
}

}  // namespace

bool HostSdlShowInvite(const std::string& code) {
    if (code.empty())
        return true;
    // Closing after a failed opening nulls the renderer, so later calls return true at the next
    // check.
    if (!g_bTried && !Open())
        HostSdlCloseInvite();
    if (g_pRenderer == nullptr)
        return true;
    SDL_Event ev;
    bool bExposed = false;
    while (SDL_PollEvent(&ev) != 0) {
        // Returning here leaves the window open and later events queued; HostSdlCloseInvite does
        // the cleaning up.
        if (ev.type == SDL_QUIT ||
            (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) ||
            (ev.type == SDL_KEYDOWN && ev.key.keysym.scancode == SDL_SCANCODE_ESCAPE))
            return false;
        if (ev.type == SDL_WINDOWEVENT)
            bExposed = true;
    }
    if (bExposed || g_nLastDrawMs == 0 || NowMs() - g_nLastDrawMs >= kRedrawMs)
        Draw(code);
    return true;
}

void HostSdlCloseInvite() {
    if (g_pCodeFont != nullptr)
        TTF_CloseFont(g_pCodeFont);
    if (g_pLineFont != nullptr)
        TTF_CloseFont(g_pLineFont);
    // Nulling each handle makes a second close harmless.
    g_pCodeFont = g_pLineFont = nullptr;
    if (g_pRenderer != nullptr)
        SDL_DestroyRenderer(g_pRenderer);
    g_pRenderer = nullptr;
    if (g_pWindow != nullptr)
        SDL_DestroyWindow(g_pWindow);
    g_pWindow = nullptr;
    if (g_bVideoStarted) {
        // The game's own window starts afresh: nothing of this one's events reaches it.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_bVideoStarted = false;
    }
}
