// The few Windows-shaped value types the game's code is written in, defined here for Linux.
#pragma once

#include <cstdint>

typedef int BOOL;
typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t COLORREF;

// Opaque handles: the host knows what they are, the game only passes them along.
typedef struct HostWindow* HWND;
typedef struct HostModule* HINSTANCE;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
// Keyboard read results, with the values the game was designed around.
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);

inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Intersection of two boxes, right and bottom exclusive. Returns TRUE and the overlap when it
// has a positive width and height; otherwise FALSE and an empty rectangle.
inline BOOL IntersectRect(RECT* prcOut, const RECT* prcA, const RECT* prcB) {
    RECT rc;
    rc.left = prcA->left > prcB->left ? prcA->left : prcB->left;
    rc.top = prcA->top > prcB->top ? prcA->top : prcB->top;
    rc.right = prcA->right < prcB->right ? prcA->right : prcB->right;
    rc.bottom = prcA->bottom < prcB->bottom ? prcA->bottom : prcB->bottom;
    if (rc.left < rc.right && rc.top < rc.bottom) {
        *prcOut = rc;
        return TRUE;
    }
    *prcOut = RECT{0, 0, 0, 0};
    return FALSE;
}

// Virtual-key code the window procedure tests for.
constexpr int VK_ESCAPE = 0x1B;
