// A picture in an RGB565 surface with black as its see-through colour.
#pragma once

#include <cstdint>

#include "host/types.h"

struct SDL_Surface;

class CSurface {
public:
    CSurface() {}
    ~CSurface() { Release(); }
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    void Release();
    BOOL Create(int nWidth, int nHeight);
    BOOL LoadBmp(const char* szFile);

    SDL_Surface* m_lpDDrawSurface = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    RECT m_rcSrc = {0, 0, 0, 0};

private:
    // The content version of the picture (see SurfaceVersion), which it points to.
    uint64_t m_nVersion = 0;
};

// Every picture of a CSurface, and the back buffer, has a content version: a number no
// picture had before, made new whenever its pixels may change. Two draws of the same picture
// with the same version draw the same pixels. 0 for a picture without one.
uint64_t SurfaceVersion(const SDL_Surface* pSurface);
// Gives the picture a new version, which *pnVersion holds from now on; null stops it.
void TrackSurfaceVersion(SDL_Surface* pSurface, uint64_t* pnVersion);
// To be called right before anything writes into a picture other than through the functions
// below (they call it themselves): the draws of the frame that use it are drawn first, and the
// picture gets a new version.
void BeforeSurfaceWrite(SDL_Surface* pSurface);

// An unscaled copy of a source rectangle to a point. With bColorKey, black source pixels leave
// the destination unchanged. The caller clips both rectangles beforehand. FALSE if refused.
BOOL BlitFast(SDL_Surface* pDest, int x, int y, SDL_Surface* pSrc, const RECT& rcSrc,
              BOOL bColorKey);

// A copy of the whole source scaled to a destination rectangle, no colour key.
BOOL BlitStretch(SDL_Surface* pDest, const RECT& rcDest, SDL_Surface* pSrc);

// Fills the whole surface with a raw pixel value.
BOOL FillSurface(SDL_Surface* pDest, uint32_t nValue);

// Read access to a surface's pixels, held for the reader's lifetime: the terrain probes take
// one for each probe call. A point outside the surface reads as solid.
class CPixelReader {
public:
    explicit CPixelReader(const CSurface& surface);
    ~CPixelReader();
    CPixelReader(const CPixelReader&) = delete;
    CPixelReader& operator=(const CPixelReader&) = delete;

    // FALSE when the surface could not be read (no surface, or it refused the lock).
    BOOL IsReadable() const { return m_pPixels != nullptr; }
    // The pixel value at (x, y); 0 is black. Outside the surface: non-zero.
    uint32_t GetPixel(int x, int y) const;
    BOOL IsSolid(int x, int y) const { return GetPixel(x, y) != 0; }

private:
    SDL_Surface* m_pSurface = nullptr;
    const uint8_t* m_pPixels = nullptr;
    int m_nPitch = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

// Value reported for a point outside the picture.
constexpr uint32_t CLR_INVALID = 0xFFFFFFFFu;
