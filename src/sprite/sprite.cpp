#include "sprite/sprite.h"

#include "host/host.h"
#include "platform/display.h"
#include "platform/platform_state.h"
#include "platform/surface.h"
#include "platform/texts.h"

namespace {

constexpr const char* kSpriteCaption = MessageId("Corvale");
constexpr const char* kCreateFailed = MessageId("Cannot create a sprite");

// The blitter's fast path does no clipping, so the source rectangle is cut to the bounds
// before the call. Both comparisons are strict: a frame touching a bound is not cut.
// Positions are worked out in 64 bits so that far-off coordinates cannot overflow.
void DrawInBounds(const CSprite& sprite, int x, int y, int64_t nBoundLeft, int64_t nBoundTop,
                  int64_t nBoundRight, int64_t nBoundBottom) {
    const int64_t x0 = static_cast<int64_t>(x) - sprite.m_nHotX;
    const int64_t y0 = static_cast<int64_t>(y) - sprite.m_nHotY;
    const int64_t nWidth = sprite.m_nWidth;
    const int64_t nHeight = sprite.m_nHeight;

    int64_t nLeft = 0;
    int64_t nTop = 0;
    int64_t nRight = nWidth;
    int64_t nBottom = nHeight;
    if (x0 < nBoundLeft)
        nLeft = nBoundLeft - x0;
    if (y0 < nBoundTop)
        nTop = nBoundTop - y0;
    if (x0 + nWidth > nBoundRight)
        nRight = nBoundRight - x0;
    if (y0 + nHeight > nBoundBottom)
        nBottom = nBoundBottom - y0;

    if (!(nLeft < nWidth && nRight > 0 && nTop < nHeight && nBottom > 0))
        return;
    // A frame whose surface could not be made keeps its size but has nothing to show.
    if (sprite.m_Surface.m_lpDDrawSurface == nullptr || CDisplay::m_lpDDSBack == nullptr)
        return;

    const RECT rcSrc = {static_cast<int32_t>(nLeft), static_cast<int32_t>(nTop),
                        static_cast<int32_t>(nRight), static_cast<int32_t>(nBottom)};
    // A refused blit only leaves the frame out of this picture.
    BlitFast(CDisplay::m_lpDDSBack, static_cast<int>(x0 + nLeft), static_cast<int>(y0 + nTop),
             sprite.m_Surface.m_lpDDrawSurface, rcSrc, TRUE);
}

}  // namespace

void CSprite::Set(int nWidth, int nHeight, int nHotX, int nHotY) {
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nHotX = nHotX;
    m_nHotY = nHotY;
}

int CSprite::Create() {
    m_Surface.Release();
    if (!m_Surface.Create(m_nWidth, m_nHeight)) {
        HostMessageBox(g_hWnd, PlayerText(kCreateFailed), PlayerText(kSpriteCaption));
        return 0;
    }
    return 1;
}

void CSprite::Draw(int x, int y) {
    DrawInBounds(*this, x, y, 0, 0, CDisplay::m_nWidth, CDisplay::m_nHeight);
}

void CSprite::DrawClipped(int x, int y) {
    const ClipBounds& clip = CDisplay::m_Clip;
    DrawInBounds(*this, x, y, clip.left, clip.top, clip.right, clip.bottom);
}
