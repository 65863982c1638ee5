// The game's flow: entry point, window procedure, quitting, and the steps of the main loop.
#pragma once

#include "host/host.h"
#include "host/types.h"

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* szCmdLine, int nCmdShow);
int InitWindow(HINSTANCE hInstance, int nCmdShow);
long WndProc(HWND hWnd, const HostMessage& msg);
void QuitGame();

// Steps of the main loop.
void BattleFrame();
void SetupStage();
void ShowDefeat();
void ShowAllClear();

// Played once at start-up, unless the player asked to skip it.
void ShowLogo();
extern BOOL g_bNoLogo;
