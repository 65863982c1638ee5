#include "host/sdl/picture_scale.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "host/sdl/renderer_choice.h"

namespace {

HostSdlScale g_nScale = SCALE_SHARP_THEN_SMOOTH;
// The picture at the sharp whole multiple, drawn anew at every present from the picture.
SDL_Texture* g_pSharp = nullptr;
SDL_Renderer* g_pSharpRenderer = nullptr;
int g_nSharpWidth = 0;
int g_nSharpHeight = 0;

SDL_Texture* SharpTexture(SDL_Renderer* pRenderer, int nWidth, int nHeight) {
    if (g_pSharp != nullptr &&
        (g_pSharpRenderer != pRenderer || g_nSharpWidth != nWidth || g_nSharpHeight != nHeight)) {
        HostSdlForgetScaleTexture();
    }
    if (g_pSharp == nullptr) {
        g_pSharp = SDL_CreateTexture(pRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     nWidth, nHeight);
        if (g_pSharp == nullptr)
            return nullptr;
        SDL_SetTextureScaleMode(g_pSharp, SDL_ScaleModeLinear);
        g_pSharpRenderer = pRenderer;
        g_nSharpWidth = nWidth;
        g_nSharpHeight = nHeight;
    }
    return g_pSharp;
}

// The largest whole multiple of the picture that fits the output; at least 1.
int WholeMultiple(int nOutWidth, int nOutHeight, int nPicWidth, int nPicHeight) {
    const int nMultiple = std::min(nOutWidth / nPicWidth, nOutHeight / nPicHeight);
    return nMultiple < 1 ? 1 : nMultiple;
}

}  // namespace

void HostSdlSetScale(HostSdlScale nScale) {
    g_nScale = nScale;
}

HostSdlScale HostSdlGetScale() {
    return g_nScale;
}

PictureFit HostSdlFitPicture(HostSdlScale nScale, int nOutWidth, int nOutHeight, int nPicWidth,
                             int nPicHeight) {
    PictureFit fit;
    if (nOutWidth <= 0 || nOutHeight <= 0 || nPicWidth <= 0 || nPicHeight <= 0)
        return fit;
    fit.nSharp = WholeMultiple(nOutWidth, nOutHeight, nPicWidth, nPicHeight);
    if (nScale == SCALE_WHOLE_MULTIPLES) {
        fit.w = nPicWidth * fit.nSharp;
        fit.h = nPicHeight * fit.nSharp;
    } else {
        // The largest rectangle of the picture's shape in the output, as SDL's logical size
        // gives it: the whole of the output's narrower side.
        if (static_cast<int64_t>(nOutWidth) * nPicHeight <=
            static_cast<int64_t>(nOutHeight) * nPicWidth) {
            fit.w = nOutWidth;
            fit.h = static_cast<int>(static_cast<int64_t>(nOutWidth) * nPicHeight / nPicWidth);
        } else {
            fit.h = nOutHeight;
            fit.w = static_cast<int>(static_cast<int64_t>(nOutHeight) * nPicWidth / nPicHeight);
        }
        fit.bSmoothed = nScale == SCALE_SHARP_THEN_SMOOTH &&
                        (fit.w != nPicWidth * fit.nSharp || fit.h != nPicHeight * fit.nSharp);
        if (nScale == SCALE_NEAREST)
            fit.nSharp = 1;
    }
    fit.x = (nOutWidth - fit.w) / 2;
    fit.y = (nOutHeight - fit.h) / 2;
    return fit;
}

void HostSdlPrepareScale(SDL_Renderer* pRenderer, int nPicWidth, int nPicHeight) {
    if (pRenderer == nullptr)
        return;
    SDL_RenderSetLogicalSize(pRenderer, nPicWidth, nPicHeight);
    SDL_RenderSetIntegerScale(pRenderer, g_nScale == SCALE_WHOLE_MULTIPLES ? SDL_TRUE : SDL_FALSE);
}

void HostSdlDrawPicture(SDL_Renderer* pRenderer, SDL_Texture* pPicture, int nPicWidth,
                        int nPicHeight, const SDL_Rect* pRows) {
    // The renderer's logical viewport is fitted to the output as it is now: after a switch to
    // full screen or back the output's size may have changed without an event that says so.
    HostSdlPrepareScale(pRenderer, nPicWidth, nPicHeight);
    int nOutWidth = 0;
    int nOutHeight = 0;
    SDL_GetRendererOutputSize(pRenderer, &nOutWidth, &nOutHeight);
    const PictureFit fit =
        HostSdlFitPicture(g_nScale, nOutWidth, nOutHeight, nPicWidth, nPicHeight);
    // The border, where the picture leaves one; a picture over the whole output hides it all.
    const bool bCovers = fit.x <= 0 && fit.y <= 0 && fit.w >= nOutWidth && fit.h >= nOutHeight;
    if (!bCovers)
        SDL_RenderClear(pRenderer);
    if (pRows != nullptr && bCovers && fit.w == nPicWidth && fit.h == nPicHeight &&
        HostSdlIsSoftwareRenderer(pRenderer)) {
        // Unscaled over an output that keeps the rest (a window that changes size asks for its
        // whole picture again): the rows that changed are all there is.
        SDL_SetTextureScaleMode(pPicture, SDL_ScaleModeNearest);
        if (pRows->h > 0)
            SDL_RenderCopy(pRenderer, pPicture, pRows, pRows);
        return;
    }
    SDL_Texture* pSharp = nullptr;
    if (fit.bSmoothed && fit.nSharp > 1 && SDL_RenderTargetSupported(pRenderer))
        pSharp = SharpTexture(pRenderer, nPicWidth * fit.nSharp, nPicHeight * fit.nSharp);
    if (pSharp != nullptr && SDL_SetRenderTarget(pRenderer, pSharp) == 0) {
        // Sharp to the whole multiple, then smooth for the rest.
        SDL_SetTextureScaleMode(pPicture, SDL_ScaleModeNearest);
        SDL_RenderCopy(pRenderer, pPicture, nullptr, nullptr);
        SDL_SetRenderTarget(pRenderer, nullptr);
        SDL_RenderCopy(pRenderer, pSharp, nullptr, nullptr);
        return;
    }
    // A whole multiple already, or a smooth scale from the picture itself (a multiple of 1).
    SDL_SetTextureScaleMode(pPicture, fit.bSmoothed ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_RenderCopy(pRenderer, pPicture, nullptr, nullptr);
}

void HostSdlForgetScaleTexture() {
    if (g_pSharp != nullptr)
        SDL_DestroyTexture(g_pSharp);
    g_pSharp = nullptr;
    g_pSharpRenderer = nullptr;
    g_nSharpWidth = 0;
    g_nSharpHeight = 0;
}
