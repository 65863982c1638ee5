// The one display: the back buffer every frame is composed on, its present, text output.
#pragma once

#include <cstdint>

#include "host/types.h"

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

struct PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

// Clip bounds for sprite drawing. Note the order: the horizontal pair first.
struct ClipBounds {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

class CDisplay {
public:
    CDisplay() {}
    ~CDisplay();

    BOOL Init(HWND hWnd, int nWidth, int nHeight, int nBpp, BOOL bFullScreen);
    HRESULT Clear(DWORD dwColor);
    void Present();
    void UpdateBounds(HWND hWnd);
    void SetPalette(const void* pEntries);

    // The display's state is held once for the whole program.
    static BOOL m_bFullScreen;
    static BOOL m_bReady;             // the host display is open
    static SDL_Surface* m_lpDDSBack;  // RGB565 back buffer; target of every blit of a frame
    static BOOL m_bPaletteSet;        // a palette was installed by SetPalette
    static int32_t m_nWidth;
    static int32_t m_nHeight;
    static ClipBounds m_Clip;
    static RECT m_rcScreen;
    static PALETTEENTRY m_aPalette[256];
    static TTF_Font* m_pFont;  // the system's default sans font; null: no text
};

// Formatted text on the back buffer, top-left corner at (x, y), transparent background.
void PrintText(int x, int y, COLORREF color, const char* szFormat, ...)
    __attribute__((format(printf, 4, 5)));
