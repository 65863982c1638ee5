// The keyboard: a 256-byte snapshot of key states by DirectInput key code.
#pragma once

#include "platform/types.h"

// DirectInput key codes the game uses.
constexpr int DIK_ESCAPE = 1;
constexpr int DIK_RETURN = 28;
constexpr int DIK_SPACE = 57;
constexpr int DIK_UP = 200;
constexpr int DIK_LEFT = 203;
constexpr int DIK_RIGHT = 205;
constexpr int DIK_DOWN = 208;

class CInput {
public:
    CInput() {}
    virtual ~CInput() { Release(); }

    HRESULT Create(HWND hWnd, HINSTANCE hInstance);
    bool IsCreated() const { return m_lpDI != FALSE; }
    void Release();

    BOOL m_lpDI = FALSE;  // the input object exists
};

class CKeyboard {
public:
    CKeyboard() {}
    virtual ~CKeyboard() { Release(); }

    HRESULT Create(HWND hWnd, CInput* pInput);
    void Update();
    int IsKeyDown(int nKey) const { return m_abKeys[nKey & 0xFF] >> 7; }
    void Release();

    BOOL m_lpDIDevice = FALSE;  // the keyboard device exists
    unsigned char m_abKeys[256] = {};
};
