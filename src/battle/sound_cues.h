// The battle's sounds. The sound bank may not exist (not made yet, or already torn down by
// quitting), so every use asks for it first.
#pragma once

#include "platform/platform_state.h"

inline void PlayCue(int nCue) {
    if (g_pSoundBank != nullptr) {
        g_pSoundBank->Play(nCue);
    }
}

inline void StopCue(int nCue) {
    if (g_pSoundBank != nullptr) {
        g_pSoundBank->Stop(nCue);
    }
}

inline int IsCuePlaying(int nCue) {
    return g_pSoundBank != nullptr ? g_pSoundBank->IsPlaying(nCue) : 0;
}
