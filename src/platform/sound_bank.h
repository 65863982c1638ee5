// The sound bank: numbered slots of WAV sounds, each one voice of the mixer.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/types.h"

enum SoundCue {
    SND_BOUNCE = 1,
    SND_WALK = 2,
    SND_HIT = 3,
    SND_PLAYER_DOWN = 4,
    SND_JINGLE = 5,
    SND_EXPLODE = 6,
    SND_FIRE = 7,
};

class CMusicObject;
class CMusicPerformance;
class CMusicPort;
class CMusicLoader;

class CSoundBank {
public:
    explicit CSoundBank(HWND hWnd);
    ~CSoundBank();
    CSoundBank(const CSoundBank&) = delete;
    CSoundBank& operator=(const CSoundBank&) = delete;

    void SetSlotCount(int nCount);
    void LoadWav(const char* szFile, int nSlot);
    void Play(int nSlot);
    void Stop(int nSlot);
    void StopAll();
    int IsPlaying(int nSlot);
    bool IsValidSlot(int nSlot) const;
    void ReportError(const char* szText);
    void Destroy();

    // Music set-up: prepared and released, never played.
    BOOL InitMusic();
    BOOL CreatePerformance();
    BOOL CreatePort();
    BOOL CreateLoader();
    void ReleaseMusic();

    HWND m_hWnd = nullptr;
    BOOL m_lpDS = FALSE;              // the sound device is open
    uint8_t* m_lppBuffers = nullptr;  // per slot: 1 when the slot holds a sound
    int32_t m_nCount = 0;
    HostAudioFormat m_Format = {0, 0, 0};  // what the mixer plays; every sound is converted to it
    int32_t m_nVoices = 0;                 // voices the device was opened with
    CMusicObject* m_lpDMusic = nullptr;
    CMusicPerformance* m_lpPerformance = nullptr;
    CMusicPort* m_lpPort = nullptr;
    CMusicLoader* m_lpLoader = nullptr;
};
