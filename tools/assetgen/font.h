// Text for the pictures, rendered with SDL2_ttf in the system's sans font (found through
// fontconfig), as coverage masks that the drawing code colours.
#pragma once

#include <string>
#include <vector>

#include "image.h"

struct _TTF_Font;

namespace assetgen {

struct TextMask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;  // coverage per pixel, 0..255, top row first
    uint8_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return 0;
        }
        return alpha[static_cast<size_t>(y) * width + x];
    }
};

class Font {
public:
    // bSmooth: anti-aliased edges; off gives crisp one-bit glyphs for small pixel-art labels.
    Font(bool bBold, int pixelSize, bool bSmooth = true);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool Ok() const { return m_pFont != nullptr; }
    TextMask Render(const std::string& utf8) const;

private:
    _TTF_Font* m_pFont = nullptr;
    bool m_bSmooth;
};

// Sets up SDL2_ttf once; false (with a message on stderr) when no font can be found.
bool InitFonts();
void QuitFonts();

// Mask grown by r pixels in every direction (for outlines and shadows).
TextMask Dilate(const TextMask& mask, int r);

// Paints the mask at (x, y) in one colour, or in a vertical gradient from top to bottom.
void DrawText(Image& image, const TextMask& mask, int x, int y, Rgb colour);
void DrawTextGradient(Image& image, const TextMask& mask, int x, int y, Rgb top, Rgb bottom);
// Centred horizontally on cx with its top at y; returns the mask for further layers.
TextMask DrawTextCentred(Image& image, const Font& font, const std::string& text, int cx, int y,
                         Rgb colour, Rgb outline, int outlineWidth);

}  // namespace assetgen
