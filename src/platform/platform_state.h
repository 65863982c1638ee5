// The window and the devices every room may share. Declared here, below every room that reads
// them; defined with the other globals in app/globals.cpp, in their construction order.
#pragma once

#include "host/types.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/sound_bank.h"

extern CDisplay g_Display;
extern CInput g_Input;
extern CKeyboard g_Keyboard;

extern HINSTANCE g_hInstance;
// The main window, owner of every message box; null until InitWindow creates it.
extern HWND g_hWnd;
// Made at start-up and torn down by QuitGame, so it may be null: ask before use.
extern CSoundBank* g_pSoundBank;
