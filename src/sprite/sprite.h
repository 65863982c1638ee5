// A sprite frame: a small picture with a hot spot, drawn anchored at it, black see-through.
#pragma once

#include <cstdint>

#include "platform/surface.h"

class CSprite {
public:
    CSprite() {}
    ~CSprite() { m_Surface.Release(); }

    // Note the order: size first, then the hot spot.
    void Set(int nWidth, int nHeight, int nHotX, int nHotY);
    int Create();

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetHotX() const { return m_nHotX; }
    int GetHotY() const { return m_nHotY; }

    // Draws with the hot spot at screen point (x, y), clipped to the screen.
    void Draw(int x, int y);
    // The same, clipped to the display's clip bounds.
    void DrawClipped(int x, int y);

    int32_t m_nHotX = 0;
    int32_t m_nHotY = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    CSurface m_Surface;
};

constexpr int kPlayerSpriteCount = 16;
constexpr int kBlastSpriteCount = 10;
constexpr int kUiSpriteCount = 11;
// "Duel.Spr": the duel's own pictures (its panel, banners, tally digits, tags, the tank set
// facing left, and the panel's help lines).
constexpr int kDuelSpriteCount = 36;
