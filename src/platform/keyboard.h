// The keyboard: a 256-byte snapshot of key states by DirectInput key code.
#pragma once

#include "host/key_codes.h"
#include "host/types.h"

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
