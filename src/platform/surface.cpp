#include "platform/surface.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "platform/draw_list.h"
#include "platform/platform_state.h"
#include "platform/texts.h"

namespace {

constexpr const char* kCaption = MessageId("Corvale");
constexpr const char* kCreateFailed = MessageId("Cannot create a picture's surface");
constexpr const char* kLoadFailed = MessageId("Cannot read a picture");
constexpr char kNoConversion[] = " CreateCompatibleDC(NULL);\n";
constexpr char kNoAccess[] = "m_lpDDrawSurface->GetDC\n";

// Larger pictures than any the game shows are refused rather than allocated.
constexpr int kMaxSide = 8192;

// Copies the rows of one RGB565 picture into another of the same size.
bool CopyPixels(SDL_Surface* pDest, SDL_Surface* pSrc) {
    if (SDL_LockSurface(pDest) != 0)
        return false;
    if (SDL_LockSurface(pSrc) != 0) {
        SDL_UnlockSurface(pDest);
        return false;
    }
    const size_t nRowBytes = static_cast<size_t>(pSrc->w) * pSrc->format->BytesPerPixel;
    for (int y = 0; y < pSrc->h; ++y) {
        std::memcpy(
            static_cast<uint8_t*>(pDest->pixels) + static_cast<size_t>(y) * pDest->pitch,
            static_cast<const uint8_t*>(pSrc->pixels) + static_cast<size_t>(y) * pSrc->pitch,
            nRowBytes);
    }
    SDL_UnlockSurface(pSrc);
    SDL_UnlockSurface(pDest);
    return true;
}

// The picture's size as its header claims it, checked before the decoder allocates for it:
// a header of a few bytes can otherwise make it take gigabytes for pixels the file does not
// hold. The decoder takes the bytes missing from a cut-off header as 0, and so does this.
bool ClaimedSizeFits(const char* szFile) {
    uint8_t h[26] = {};
    FILE* pFile = std::fopen(szFile, "rb");
    if (pFile == nullptr)
        return true;  // the decoder reports it
    const bool bEmpty = std::fread(h, 1, sizeof h, pFile) == 0;
    std::fclose(pFile);
    if (bEmpty)
        return true;  // nothing claimed; the decoder refuses it
    const auto u16 = [&](int i) { return static_cast<uint32_t>(h[i] | h[i + 1] << 8); };
    const auto u32 = [&](int i) { return u16(i) | u16(i + 2) << 16; };
    int64_t nWidth = 0;
    int64_t nHeight = 0;
    if (u32(14) == 12) {  // the OS/2 core header: 16-bit sizes
        nWidth = u16(18);
        nHeight = u16(20);
    } else {
        nWidth = static_cast<int32_t>(u32(18));
        nHeight = static_cast<int32_t>(u32(22));
    }
    if (nHeight < 0)  // rows stored top-down
        nHeight = -nHeight;
    return nWidth <= kMaxSide && nHeight <= kMaxSide;
}

bool Inside(const SDL_Rect& rc, const SDL_Surface* pSurface) {
    return rc.x >= 0 && rc.y >= 0 && rc.w > 0 && rc.h > 0 && rc.x + rc.w <= pSurface->w &&
           rc.y + rc.h <= pSurface->h;
}

uint64_t g_nLastVersion = 0;

void SetRect(int32_t a[4], int x, int y, int w, int h) {
    a[0] = x;
    a[1] = y;
    a[2] = w;
    a[3] = h;
}

// A draw onto the back buffer joins the frame's list; onto any other picture it is drawn now.
void Draw(SDL_Surface* pDest, const DrawCall& call) {
    if (pDest == CDisplay::m_lpDDSBack) {
        drawlist::Draw(call);
        return;
    }
    BeforeSurfaceWrite(pDest);
    drawlist::DrawOn(pDest, call);
}

}  // namespace

uint64_t SurfaceVersion(const SDL_Surface* pSurface) {
    if (pSurface == nullptr || pSurface->userdata == nullptr)
        return 0;
    return *static_cast<const uint64_t*>(pSurface->userdata);
}

void TrackSurfaceVersion(SDL_Surface* pSurface, uint64_t* pnVersion) {
    if (pSurface == nullptr)
        return;
    pSurface->userdata = pnVersion;
    if (pnVersion != nullptr)
        *pnVersion = ++g_nLastVersion;
}

void BeforeSurfaceWrite(SDL_Surface* pSurface) {
    if (pSurface == nullptr)
        return;
    if (pSurface != CDisplay::m_lpDDSBack)
        drawlist::DrawHeld();
    if (pSurface->userdata != nullptr)
        *static_cast<uint64_t*>(pSurface->userdata) = ++g_nLastVersion;
}

void CSurface::Release() {
    if (m_lpDDrawSurface == nullptr)
        return;
    // A draw of this frame held back may still need the picture.
    drawlist::DrawHeld();
    SDL_FreeSurface(m_lpDDrawSurface);
    m_lpDDrawSurface = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
}

BOOL CSurface::Create(int nWidth, int nHeight) {
    Release();
    if (nWidth > 0 && nHeight > 0 && nWidth <= kMaxSide && nHeight <= kMaxSide) {
        m_lpDDrawSurface =
            SDL_CreateRGBSurfaceWithFormat(0, nWidth, nHeight, 16, SDL_PIXELFORMAT_RGB565);
    }
    if (m_lpDDrawSurface == nullptr) {
        HostMessageBox(g_hWnd, PlayerText(kCreateFailed), PlayerText(kCaption));
        return FALSE;
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_rcSrc = RECT{0, 0, nWidth, nHeight};
    TrackSurfaceVersion(m_lpDDrawSurface, &m_nVersion);
    // Black is see-through for blits that ask for the colour key.
    SDL_SetColorKey(m_lpDDrawSurface, SDL_TRUE, 0);
    return TRUE;
}

BOOL CSurface::LoadBmp(const char* szFile) {
    SDL_Surface* pPicture =
        szFile != nullptr && ClaimedSizeFits(szFile) ? SDL_LoadBMP(szFile) : nullptr;
    if (pPicture == nullptr) {
        HostMessageBox(g_hWnd, PlayerText(kLoadFailed), PlayerText(kCaption));
        return FALSE;
    }
    const int nWidth = pPicture->w;
    const int nHeight = pPicture->h;
    if (!Create(nWidth, nHeight)) {
        SDL_FreeSurface(pPicture);
        return FALSE;
    }

    SDL_Surface* pConverted = SDL_ConvertSurfaceFormat(pPicture, SDL_PIXELFORMAT_RGB565, 0);
    SDL_FreeSurface(pPicture);
    if (pConverted == nullptr) {
        HostDebugText(kNoConversion);
        Release();
        return FALSE;
    }
    BeforeSurfaceWrite(m_lpDDrawSurface);
    const bool bCopied = CopyPixels(m_lpDDrawSurface, pConverted);
    SDL_FreeSurface(pConverted);
    if (!bCopied) {
        HostDebugText(kNoAccess);
        Release();
        return FALSE;
    }
    return TRUE;
}

BOOL BlitFast(SDL_Surface* pDest, int x, int y, SDL_Surface* pSrc, const RECT& rcSrc,
              BOOL bColorKey) {
    if (pDest == nullptr || pSrc == nullptr)
        return FALSE;
    const SDL_Rect rcFrom = {rcSrc.left, rcSrc.top, rcSrc.right - rcSrc.left,
                             rcSrc.bottom - rcSrc.top};
    const SDL_Rect rcTo = {x, y, rcFrom.w, rcFrom.h};
    // Like the hardware blit, a rectangle that leaves either surface is refused, not clipped.
    if (!Inside(rcFrom, pSrc) || !Inside(rcTo, pDest))
        return FALSE;
    DrawCall call;
    call.nKind = bColorKey ? DRAW_KEYED : DRAW_COPY;
    call.pPicture = pSrc;
    call.nVersion = pSrc == pDest ? 0 : SurfaceVersion(pSrc);
    SetRect(call.aFrom, rcFrom.x, rcFrom.y, rcFrom.w, rcFrom.h);
    SetRect(call.aTo, rcTo.x, rcTo.y, rcTo.w, rcTo.h);
    Draw(pDest, call);
    return TRUE;
}

BOOL BlitStretch(SDL_Surface* pDest, const RECT& rcDest, SDL_Surface* pSrc) {
    if (pDest == nullptr || pSrc == nullptr)
        return FALSE;
    const SDL_Rect rcTo = {rcDest.left, rcDest.top, rcDest.right - rcDest.left,
                           rcDest.bottom - rcDest.top};
    if (rcTo.w <= 0 || rcTo.h <= 0)
        return FALSE;
    DrawCall call;
    call.nKind = DRAW_SCALED;
    call.pPicture = pSrc;
    call.nVersion = pSrc == pDest ? 0 : SurfaceVersion(pSrc);
    SetRect(call.aTo, rcTo.x, rcTo.y, rcTo.w, rcTo.h);
    Draw(pDest, call);
    return TRUE;
}

BOOL FillSurface(SDL_Surface* pDest, uint32_t nValue) {
    if (pDest == nullptr)
        return FALSE;
    DrawCall call;
    call.nKind = DRAW_FILL;
    call.nValue = nValue;
    Draw(pDest, call);
    return TRUE;
}

CPixelReader::CPixelReader(const CSurface& surface) {
    SDL_Surface* pSurface = surface.m_lpDDrawSurface;
    if (pSurface == nullptr || pSurface->format->BytesPerPixel != 2)
        return;
    if (SDL_LockSurface(pSurface) != 0)
        return;
    m_pSurface = pSurface;
    m_pPixels = static_cast<const uint8_t*>(pSurface->pixels);
    m_nPitch = pSurface->pitch;
    m_nWidth = pSurface->w;
    m_nHeight = pSurface->h;
}

CPixelReader::~CPixelReader() {
    if (m_pSurface != nullptr)
        SDL_UnlockSurface(m_pSurface);
}

uint32_t CPixelReader::GetPixel(int x, int y) const {
    if (m_pPixels == nullptr || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) {
        return CLR_INVALID;
    }
    uint16_t nValue = 0;
    std::memcpy(&nValue, m_pPixels + static_cast<size_t>(y) * m_nPitch + x * 2, sizeof nValue);
    return nValue;
}
