// Every global object and variable of the game. Each is declared in a state header no higher
// than the lowest room that reads it (platform/platform_state.h, sprite/sprite_sets.h,
// battle/battle_state.h, battle/trace.h) or, when only the game flow reads it, here. All are
// defined in globals.cpp, in the order they must come into being; they go away in the reverse
// order, the display last.
#pragma once

#include <cstdint>

#include "battle/battle_state.h"
#include "host/types.h"
#include "platform/frame_timer.h"
#include "platform/platform_state.h"
#include "platform/surface.h"
#include "sprite/sprite_sets.h"

extern CFrameTimer g_LoopTimer;
extern CSurface g_Background;

// The frames-per-second counter.
extern DWORD g_dwFpsTick;
extern int32_t g_nFrameCount;
extern int32_t g_nFps;
// The battle frame's one-time set-up has taken the counter's first clock reading.
extern BOOL g_bFpsTickSet;
