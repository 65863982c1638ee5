#include "platform/display.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"
#include "platform/draw_list.h"
#include "platform/surface.h"

BOOL CDisplay::m_bFullScreen = FALSE;
BOOL CDisplay::m_bReady = FALSE;
SDL_Surface* CDisplay::m_lpDDSBack = nullptr;
BOOL CDisplay::m_bPaletteSet = FALSE;
int32_t CDisplay::m_nWidth = 0;
int32_t CDisplay::m_nHeight = 0;
ClipBounds CDisplay::m_Clip = {0, 0, 0, 0};
RECT CDisplay::m_rcScreen = {0, 0, 0, 0};
PALETTEENTRY CDisplay::m_aPalette[256] = {};
TTF_Font* CDisplay::m_pFont = nullptr;

namespace {

// The only depth the back buffer comes in.
constexpr int kBackBufferBpp = 16;
// A point size whose lines are about 15 pixels tall, like a device context's default font.
constexpr int kFontPointSize = 12;
constexpr size_t kTextBufferSize = 256;

bool g_bTtfStarted = false;
// The back buffer's content version (see SurfaceVersion): new at every frame that drew on it,
// with the rows that frame drew in (see HostContentVersion).
HostContentVersion g_BackVersion;
// Init reached the host: whatever it opened, even on a failure, is closed with the display.
bool g_bHostAsked = false;

// The file of the system's default sans font, as fontconfig chooses it; empty if none.
std::string FindSansFont() {
    std::string file;
    FcConfig* pConfig = FcInitLoadConfigAndFonts();
    if (pConfig == nullptr)
        return file;
    FcPattern* pPattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans"));
    if (pPattern != nullptr) {
        FcConfigSubstitute(pConfig, pPattern, FcMatchPattern);
        FcDefaultSubstitute(pPattern);
        FcResult result = FcResultNoMatch;
        FcPattern* pMatch = FcFontMatch(pConfig, pPattern, &result);
        if (pMatch != nullptr) {
            FcChar8* szFile = nullptr;
            if (FcPatternGetString(pMatch, FC_FILE, 0, &szFile) == FcResultMatch &&
                szFile != nullptr) {
                file = reinterpret_cast<const char*>(szFile);
            }
            FcPatternDestroy(pMatch);
        }
        FcPatternDestroy(pPattern);
    }
    FcConfigDestroy(pConfig);
    return file;
}

// Text is optional: without a font the game runs on, silently without it.
void OpenFont() {
    if (CDisplay::m_pFont != nullptr)
        return;
    if (!g_bTtfStarted) {
        if (TTF_Init() != 0)
            return;
        g_bTtfStarted = true;
    }
    const std::string file = FindSansFont();
    if (file.empty())
        return;
    CDisplay::m_pFont = TTF_OpenFont(file.c_str(), kFontPointSize);
}

void CloseFont() {
    // Texts held back or kept drawn were drawn with the font.
    drawlist::DrawHeld();
    drawlist::Forget();
    if (CDisplay::m_pFont != nullptr) {
        TTF_CloseFont(CDisplay::m_pFont);
        CDisplay::m_pFont = nullptr;
    }
    if (g_bTtfStarted) {
        TTF_Quit();
        g_bTtfStarted = false;
    }
}

// Where the picture lands on the desktop: the whole screen, or the window's client area.
void ReadScreenRect(HWND hWnd, BOOL bFullScreen, int nWidth, int nHeight) {
    if (bFullScreen) {
        CDisplay::m_rcScreen = RECT{0, 0, nWidth, nHeight};
    } else {
        HostClientRect(hWnd, &CDisplay::m_rcScreen);
    }
}

}  // namespace

CDisplay::~CDisplay() {
    CloseFont();
    if (m_lpDDSBack != nullptr) {
        SDL_FreeSurface(m_lpDDSBack);
        m_lpDDSBack = nullptr;
    }
    drawlist::Forget();
    if (m_bReady || g_bHostAsked) {
        HostCloseDisplay();
        m_bReady = FALSE;
        g_bHostAsked = false;
    }
    m_bPaletteSet = FALSE;
}

BOOL CDisplay::Init(HWND hWnd, int nWidth, int nHeight, int nBpp, BOOL bFullScreen) {
    m_bFullScreen = bFullScreen;
    if (nBpp != kBackBufferBpp || nWidth <= 0 || nHeight <= 0)
        return FALSE;
    g_bHostAsked = true;
    m_bReady = HostOpenDisplay(hWnd, nWidth, nHeight, bFullScreen) ? TRUE : FALSE;
    if (!m_bReady)
        return FALSE;

    if (m_lpDDSBack != nullptr)
        SDL_FreeSurface(m_lpDDSBack);
    m_lpDDSBack =
        SDL_CreateRGBSurfaceWithFormat(0, nWidth, nHeight, kBackBufferBpp, SDL_PIXELFORMAT_RGB565);
    drawlist::Forget();
    if (m_lpDDSBack == nullptr)
        return FALSE;
    g_BackVersion = HostContentVersion{};
    TrackSurfaceVersion(m_lpDDSBack, &g_BackVersion.nVersion);

    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_Clip = ClipBounds{0, nWidth, 0, nHeight};
    ReadScreenRect(hWnd, bFullScreen, nWidth, nHeight);
    OpenFont();
    return TRUE;
}

HRESULT CDisplay::Clear(DWORD dwColor) {
    return FillSurface(m_lpDDSBack, dwColor) ? S_OK : E_FAIL;
}

void CDisplay::Present() {
    // The back buffer keeps its picture after the present: the next frame starts from it. A
    // frame drawn as the last one leaves it untouched, and its version as it was.
    if (m_lpDDSBack == nullptr)
        return;
    const uint64_t nBefore = g_BackVersion.nVersion;
    int nFirstRow = 0;
    int nEndRow = 0;
    if (drawlist::EndFrame(&nFirstRow, &nEndRow)) {
        BeforeSurfaceWrite(m_lpDDSBack);
        g_BackVersion.nChangedFrom = nBefore;
        g_BackVersion.nChangedTo = g_BackVersion.nVersion;
        g_BackVersion.nFirstRow = nFirstRow;
        g_BackVersion.nEndRow = nEndRow;
    }
    HostPresent(m_lpDDSBack);
}

void CDisplay::UpdateBounds(HWND hWnd) {
    if (m_bFullScreen) {
        int nWidth = 0;
        int nHeight = 0;
        HostScreenSize(&nWidth, &nHeight);
        m_rcScreen = RECT{0, 0, nWidth, nHeight};
    } else {
        HostClientRect(hWnd, &m_rcScreen);
    }
}

void CDisplay::SetPalette(const void* pEntries) {
    if (pEntries == nullptr)
        return;
    const uint8_t* pBytes = static_cast<const uint8_t*>(pEntries);
    for (int i = 0; i < 256; ++i) {
        m_aPalette[i].peRed = pBytes[i * 4 + 0];
        m_aPalette[i].peGreen = pBytes[i * 4 + 1];
        m_aPalette[i].peBlue = pBytes[i * 4 + 2];
        m_aPalette[i].peFlags = pBytes[i * 4 + 3];
    }
    // The 16-bit back buffer shows colours directly; the table is kept for an 8-bit display.
    m_bPaletteSet = TRUE;
}

void PrintText(int x, int y, COLORREF color, const char* szFormat, ...) {
    char szText[kTextBufferSize];
    va_list args;
    va_start(args, szFormat);
    // Longer text is cut at the buffer's end.
    std::vsnprintf(szText, sizeof szText, szFormat, args);
    va_end(args);

    if (CDisplay::m_lpDDSBack == nullptr || CDisplay::m_pFont == nullptr || szText[0] == '\0')
        return;
    DrawCall call;
    call.nKind = DRAW_TEXT;
    call.pFont = CDisplay::m_pFont;
    call.nValue = color & 0xFFFFFF;
    call.aTo[0] = x;
    call.aTo[1] = y;
    call.nTextLength = static_cast<uint32_t>(std::strlen(szText));
    drawlist::Draw(call, szText);
}
