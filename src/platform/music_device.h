// Our own small stand-ins for the music objects the sound bank prepares: a music object with
// its synthesizer ports, a performance and a loader. Nothing plays music; what they keep is the
// designed set-up and release, in order, with each step able to fail as the host decides.
#pragma once

#include <cstdint>

#include "host/types.h"

// A port is suitable for the game when it is an output port that plays DLS instruments and is
// connected to the sound device.
constexpr DWORD DMUS_PC_OUTPUTCLASS = 1;
constexpr DWORD DMUS_PC_DLS = 0x1;
constexpr DWORD DMUS_PC_DIRECTSOUND = 0x80;
constexpr DWORD DMUS_PORTPARAMS_CHANNELGROUPS = 2;

struct MusicPortCaps {
    DWORD dwClass;
    DWORD dwFlags;
    int32_t nPort;  // which port these are: what CreatePort is given
};

struct MusicPortParams {
    DWORD dwValidParams;
    DWORD dwChannelGroups;
};

// Called with the name of every music call as it is made; null in the game. Tests follow the
// order of the set-up and the release through it.
extern void (*g_pfnMusicTrace)(const char* szCall);

// How many music objects exist: everything made must be gone after the release.
int MusicObjectsAlive();

// The process's component library: started before the music object is made, stopped after
// the release. Stopping more often than starting does nothing.
void MusicComInitialize();
void MusicComUninitialize();

// Reference-counted like the objects it stands in for: the last Release frees it.
class CMusicRef {
public:
    CMusicRef(const CMusicRef&) = delete;
    CMusicRef& operator=(const CMusicRef&) = delete;

    void AddRef() { ++m_nRefs; }
    void Release();

protected:
    friend class CMusicPerformance;
    // The same as Release, for the references objects hold on each other: not a call of
    // the game's, so not traced.
    void Drop();

    explicit CMusicRef(const char* szName);
    virtual ~CMusicRef();

private:
    const char* m_szName;
    int m_nRefs = 1;
};

class CMusicPort : public CMusicRef {
public:
    HRESULT GetCaps(MusicPortCaps* pCaps);

private:
    friend class CMusicObject;
    explicit CMusicPort(const MusicPortCaps& caps);

    MusicPortCaps m_Caps;
};

class CMusicObject : public CMusicRef {
public:
    // Null when the object cannot be made.
    static CMusicObject* Create();

    HRESULT SetDirectSound(BOOL bSoundDevice, HWND hWnd);
    HRESULT GetDefaultPort(int32_t* pnPort);
    HRESULT CreatePort(int32_t nPort, const MusicPortParams& params, CMusicPort** ppPort);
    // S_OK with the port's capabilities; S_FALSE past the last port.
    HRESULT EnumPort(int nIndex, MusicPortCaps* pCaps);
    HRESULT Activate(BOOL bEnable);

private:
    CMusicObject();

    BOOL m_bSoundDevice = FALSE;
    BOOL m_bActive = FALSE;
};

class CMusicPerformance : public CMusicRef {
public:
    static CMusicPerformance* Create();

    // Uses the existing music object (it takes its own reference to it).
    HRESULT Init(CMusicObject** ppMusic);
    HRESULT SetAutoDownload(BOOL bAutoDownload);
    HRESULT AddPort(CMusicPort* pPort);
    HRESULT AssignPChannelBlock(DWORD dwBlock, CMusicPort* pPort, DWORD dwGroup);
    HRESULT Stop();
    // Lets go of the music object and the ports.
    HRESULT CloseDown();

private:
    CMusicPerformance();
    ~CMusicPerformance() override;
    void DropReferences();

    static constexpr int kMaxPorts = 4;
    CMusicObject* m_pMusic = nullptr;
    CMusicPort* m_apPorts[kMaxPorts] = {};
    int m_nPorts = 0;
    BOOL m_bAutoDownload = FALSE;
};

class CMusicLoader : public CMusicRef {
public:
    static CMusicLoader* Create();

private:
    CMusicLoader();
};
