/*
 * Locates a regular and a bold sans-serif font file through fontconfig, renders strings with
 * SDL2_ttf into 8-bit coverage masks, and blends those masks onto an Image. InitFonts has to
 * succeed before a Font is built, because the constructor reads the two paths it stores at file
 * scope. Fonts must be gone before QuitFonts, since closing one needs SDL2_ttf still running. Text
 * is rendered in white and colour comes in only when a mask is painted, so one mask can serve
 * several layers.
 */
#include "font.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>

namespace assetgen {

namespace {

std::string g_RegularPath;
std::string g_BoldPath;

// The configuration and default substitutions have to run before FcFontMatch, which expects a
// completed pattern. The file name belongs to the matched pattern, so it is copied into path
// before that pattern is destroyed. An empty result means nothing was found, and InitFonts turns
// that into a failure.
std::string FindFontFile(const char* pattern) {
    std::string path;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!pat) {
        return path;
    }
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            path = reinterpret_cast<const char*>(file);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}

}  // namespace

bool InitFonts() {
    // SDL2_ttf counts its initialisations, so starting it only when it isn't running lets the
    // single TTF_Quit in QuitFonts balance repeated calls.
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        std::fprintf(stderr, "assetgen: SDL2_ttf: %s\n", TTF_GetError());
        return false;
    }
    if (!FcInit()) {
        std::fprintf(stderr, "assetgen: fontconfig could not start\n");
        return false;
    }
    g_RegularPath = FindFontFile("sans-serif");
    g_BoldPath = FindFontFile("sans-serif:bold");
    if (g_RegularPath.empty() || g_BoldPath.empty()) {
        std::fprintf(stderr, "assetgen: no sans-serif font found through fontconfig\n");
        return false;
    }
    return true;
}

void QuitFonts() {
    if (TTF_WasInit()) {
        TTF_Quit();
    }
    FcFini();
}

Font::Font(bool bBold, int pixelSize, bool bSmooth) : m_bSmooth(bSmooth) {
    const std::string& path = bBold ? g_BoldPath : g_RegularPath;
    // A failed open leaves m_pFont null: Ok() then reports false, Render returns an empty mask and
    // the destructor has nothing to close.
    m_pFont = TTF_OpenFont(path.c_str(), pixelSize);
    if (!m_pFont) {
        std::fprintf(stderr, "assetgen: cannot open font %s: %s\n", path.c_str(), TTF_GetError());
        return;
    }
    TTF_SetFontHinting(m_pFont, TTF_HINTING_NORMAL);
}

Font::~Font() {
    if (m_pFont) {
        TTF_CloseFont(m_pFont);
    }
}

TextMask Font::Render(const std::string& utf8) const {
    TextMask mask;
    if (!m_pFont || utf8.empty()) {
        return mask;
    }
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = m_bSmooth ? TTF_RenderUTF8_Blended(m_pFont, utf8.c_str(), white)
                               : TTF_RenderUTF8_Solid(m_pFont, utf8.c_str(), white);
    if (!s) {
        return mask;
    }
    // The smooth and solid renderers return different pixel formats. Converting both to ARGB8888
    // puts the coverage in the top byte, so one loop reads either.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) {
        return mask;
    }
    mask.width = argb->w;
    mask.height = argb->h;
    mask.alpha.resize(static_cast<size_t>(argb->w) * argb->h);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        // Rows are pitch bytes apart, which can be more than four times the width, so each row is
        // addressed in bytes first. A pixel of 0x80FFFFFF then yields coverage 0x80, or 128.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            mask.alpha[static_cast<size_t>(y) * argb->w + x] = static_cast<uint8_t>(row[x] >> 24);
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return mask;
}

// Each output pixel takes the strongest coverage found within a rough disc around it. Output (x,
// y) corresponds to input (x - r, y - r), and At returns 0 outside the mask, so the added border
// needs no special case.
TextMask Dilate(const TextMask& mask, int r) {
    TextMask out;
    out.width = mask.width + 2 * r;
    out.height = mask.height + 2 * r;
    out.alpha.assign(static_cast<size_t>(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int best = 0;
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    // The extra r rounds the disc outwards. With r = 1 the limit is 2, so the
                    // diagonals count and the shape is a full 3x3 square; with r = 2 the limit is
                    // 6, which keeps (2, 1) at 5 but drops the corner (2, 2) at 8.
                    if (dx * dx + dy * dy <= r * r + r) {
                        best = std::max<int>(best, mask.At(x - r + dx, y - r + dy));
                    }
                }
            }
            out.alpha[static_cast<size_t>(y) * out.width + x] = static_cast<uint8_t>(best);
        }
    }
    return out;
}

void DrawText(Image& image, const TextMask& mask, int x, int y, Rgb colour) {
    DrawTextGradient(image, mask, x, y, colour, colour);
}

void DrawTextGradient(Image& image, const TextMask& mask, int x, int y, Rgb top, Rgb bottom) {
    for (int j = 0; j < mask.height; ++j) {
        // Dividing by height - 1 gives the last row exactly the bottom colour: with 5 rows, row 1
        // is mixed at 0.25 and row 4 at 1. A one-row mask takes the top colour instead of dividing
        // by zero.
        Rgb c = Mix(top, bottom, mask.height > 1 ? static_cast<double>(j) / (mask.height - 1) : 0);
        for (int i = 0; i < mask.width; ++i) {
            uint8_t a = mask.At(i, j);
            if (a) {
                image.Blend(x + i, y + j, c, a / 255.0);
            }
        }
    }
}

TextMask DrawTextCentred(Image& image, const Font& font, const std::string& text, int cx, int y,
                         Rgb colour, Rgb outline, int outlineWidth) {
    TextMask mask = font.Render(text);
    int x = cx - mask.width / 2;
    if (outlineWidth > 0) {
        // The outline goes down first so the text covers its middle. The grown mask is wider by
        // outlineWidth on each side, hence the shift: a 40-pixel mask centred on 100 starts at 80,
        // and its 2-pixel outline at 78. The caller gets back the mask without the outline.
        DrawText(image, Dilate(mask, outlineWidth), x - outlineWidth, y - outlineWidth, outline);
    }
    DrawText(image, mask, x, y, colour);
    return mask;
}

}  // namespace assetgen
