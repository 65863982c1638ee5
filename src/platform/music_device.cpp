/*
 * Keeps the sound bank's music set-up as a small family of reference-counted objects: a music
 * object, its ports, a performance and a loader. Nearly every call first reports itself to the
 * trace hook, then asks HostStepSucceeds whether that step works on this host, and changes state
 * only after a yes. The bank's InitMusic builds the objects in a fixed order and connects the port
 * to the performance last. ReleaseMusic takes down whatever exists, so it also copes with a set-up
 * that stopped halfway. The performance holds references of its own to the music object and its
 * ports, so these outlive the bank's pointers until CloseDown.
 */
#include "platform/music_device.h"

#include <string>

#include "host/host.h"
#include "platform/sound_bank.h"
#include "platform/texts.h"

// Null switches tracing off. The hook gets the text only for the length of the call: Release
// passes a temporary string, so a hook that keeps the text must copy it.
void (*g_pfnMusicTrace)(const char* szCall) = nullptr;

namespace {

int g_nMusicObjects = 0;
int g_nComStarted = 0;

void Trace(const char* szCall) {
    if (g_pfnMusicTrace != nullptr)
        g_pfnMusicTrace(szCall);
}

// The machine's ports; a handful at most.
constexpr int kMaxHostPorts = 64;

// Fills pPorts and returns a count from 0 to kMaxHostPorts that callers can use as an index bound.
// *pnDefault comes back either negative, meaning no default, or below that count. If the host
// reported 70 ports with default 66, the count would become 64 and the default -1.
int HostPortList(HostMusicPort* pPorts, int* pnDefault) {
    int nCount = HostMusicPorts(pPorts, kMaxHostPorts, pnDefault);
    if (nCount < 0)
        nCount = 0;
    if (nCount > kMaxHostPorts)
        nCount = kMaxHostPorts;
    // Runs after both clamps, so a default that lies in the cut-off part of the list is dropped
    // too.
    if (*pnDefault >= nCount)
        *pnDefault = -1;
    return nCount;
}

MusicPortCaps CapsOf(const HostMusicPort& port, int nIndex) {
    return MusicPortCaps{port.dwClass, port.dwFlags, nIndex};
}

}  // namespace

int MusicObjectsAlive() {
    return g_nMusicObjects;
}

void MusicComInitialize() {
    Trace("CoInitialize");
    ++g_nComStarted;
}

// The count stops at 0 because ReleaseMusic calls this even when InitMusic gave up before
// MusicComInitialize.
void MusicComUninitialize() {
    Trace("CoUninitialize");
    if (g_nComStarted > 0)
        --g_nComStarted;
}

// ---- CMusicRef ----

CMusicRef::CMusicRef(const char* szName) : m_szName(szName) {
    ++g_nMusicObjects;
}

CMusicRef::~CMusicRef() {
    --g_nMusicObjects;
}

void CMusicRef::Release() {
    // Traced before Drop, which may delete the object and m_szName with it.
    Trace((std::string("Release ") + m_szName).c_str());
    Drop();
}

// Gives up one reference without a trace entry; the performance uses it for the references it
// holds itself. The object may be gone on return, so the caller must not touch it again through
// that reference.
void CMusicRef::Drop() {
    if (--m_nRefs == 0)
        delete this;
}

// ---- CMusicPort ----

CMusicPort::CMusicPort(const MusicPortCaps& caps) : CMusicRef("Port"), m_Caps(caps) {}

HRESULT CMusicPort::GetCaps(MusicPortCaps* pCaps) {
    Trace("GetCaps");
    if (!HostStepSucceeds(HS_MUSIC_PORT_CAPS))
        return E_FAIL;
    *pCaps = m_Caps;
    return S_OK;
}

// ---- CMusicObject ----

CMusicObject::CMusicObject() : CMusicRef("DirectMusic") {}

CMusicObject* CMusicObject::Create() {
    Trace("Create DirectMusic");
    if (!HostStepSucceeds(HS_MUSIC_INSTANCE))
        return nullptr;
    return new CMusicObject();
}

HRESULT CMusicObject::SetDirectSound(BOOL bSoundDevice, HWND /*hWnd*/) {
    Trace("SetDirectSound");
    if (!bSoundDevice || !HostStepSucceeds(HS_MUSIC_SET_SOUND))
        return E_FAIL;
    m_bSoundDevice = TRUE;
    return S_OK;
}

HRESULT CMusicObject::GetDefaultPort(int32_t* pnPort) {
    Trace("GetDefaultPort");
    if (!HostStepSucceeds(HS_MUSIC_DEFAULT_PORT))
        return E_FAIL;
    HostMusicPort aPorts[kMaxHostPorts];
    int nDefault = -1;
    HostPortList(aPorts, &nDefault);
    if (nDefault < 0)
        return E_FAIL;
    *pnPort = nDefault;
    return S_OK;
}

HRESULT CMusicObject::CreatePort(int32_t nPort, const MusicPortParams& params,
                                 CMusicPort** ppPort) {
    Trace("CreatePort");
    *ppPort = nullptr;
    if (!HostStepSucceeds(HS_MUSIC_CREATE_PORT))
        return E_FAIL;
    HostMusicPort aPorts[kMaxHostPorts];
    int nDefault = -1;
    const int nCount = HostPortList(aPorts, &nDefault);
    // A port serves at least one channel group.
    const bool bGroups =
        (params.dwValidParams & DMUS_PORTPARAMS_CHANNELGROUPS) != 0 && params.dwChannelGroups >= 1;
    // The range tests stand before aPorts[nPort] and || stops at the first true one: with 2 ports,
    // nPort 2 is refused before the array is read.
    if (!bGroups || nPort < 0 || nPort >= nCount || !aPorts[nPort].bOpens)
        return E_FAIL;
    *ppPort = new CMusicPort(CapsOf(aPorts[nPort], nPort));
    return S_OK;
}

// Past the end of the list the answer is S_FALSE, which SUCCEEDED counts as success, so callers
// must compare with S_OK before using *pCaps.
HRESULT CMusicObject::EnumPort(int nIndex, MusicPortCaps* pCaps) {
    Trace("EnumPort");
    if (!HostStepSucceeds(HS_MUSIC_ENUM_PORT))
        return E_FAIL;
    HostMusicPort aPorts[kMaxHostPorts];
    int nDefault = -1;
    const int nCount = HostPortList(aPorts, &nDefault);
    if (nIndex < 0 || nIndex >= nCount)
        return S_FALSE;
    *pCaps = CapsOf(aPorts[nIndex], nIndex);
    return S_OK;
}

HRESULT CMusicObject::Activate(BOOL bEnable) {
    Trace(bEnable ? "Activate TRUE" : "Activate FALSE");
    m_bActive = bEnable;
    return S_OK;
}

// ---- CMusicPerformance ----

CMusicPerformance::CMusicPerformance() : CMusicRef("Performance") {}

CMusicPerformance::~CMusicPerformance() {
    DropReferences();
}

CMusicPerformance* CMusicPerformance::Create() {
    Trace("Create Performance");
    if (!HostStepSucceeds(HS_MUSIC_PERFORMANCE))
        return nullptr;
    return new CMusicPerformance();
}

HRESULT CMusicPerformance::Init(CMusicObject** ppMusic) {
    Trace("Init");
    if (!HostStepSucceeds(HS_MUSIC_PERFORMANCE_INIT))
        return E_FAIL;
    // The performance would make a music object of its own if given none; the game always
    // hands it the existing one.
    if (ppMusic == nullptr || *ppMusic == nullptr || m_pMusic != nullptr)
        return E_FAIL;
    m_pMusic = *ppMusic;
    // This reference is paired with the Drop in DropReferences.
    m_pMusic->AddRef();
    return S_OK;
}

HRESULT CMusicPerformance::SetAutoDownload(BOOL bAutoDownload) {
    Trace("SetGlobalParam AutoDownload");
    if (!HostStepSucceeds(HS_MUSIC_AUTODOWNLOAD))
        return E_FAIL;
    m_bAutoDownload = bAutoDownload;
    return S_OK;
}

HRESULT CMusicPerformance::AddPort(CMusicPort* pPort) {
    Trace("AddPort");
    if (pPort == nullptr || m_nPorts == kMaxPorts || !HostStepSucceeds(HS_MUSIC_ADD_PORT)) {
        return E_FAIL;
    }
    pPort->AddRef();
    m_apPorts[m_nPorts++] = pPort;
    return S_OK;
}

// Only a port already given to AddPort is accepted, so AddPort has to come first.
HRESULT CMusicPerformance::AssignPChannelBlock(DWORD /*dwBlock*/, CMusicPort* pPort,
                                               DWORD /*dwGroup*/) {
    Trace("AssignPChannelBlock");
    bool bAdded = false;
    for (int i = 0; i < m_nPorts; ++i)
        bAdded = bAdded || m_apPorts[i] == pPort;
    if (!bAdded || !HostStepSucceeds(HS_MUSIC_ASSIGN_CHANNELS))
        return E_FAIL;
    return S_OK;
}

HRESULT CMusicPerformance::Stop() {
    Trace("Stop");
    return S_OK;
}

HRESULT CMusicPerformance::CloseDown() {
    Trace("CloseDown");
    DropReferences();
    return S_OK;
}

// Reached from CloseDown and again from the destructor. The count and pointer are cleared on the
// way, so the second run finds nothing left to drop.
void CMusicPerformance::DropReferences() {
    while (m_nPorts > 0)
        m_apPorts[--m_nPorts]->Drop();
    if (m_pMusic != nullptr) {
        m_pMusic->Drop();
        m_pMusic = nullptr;
    }
}

// ---- CMusicLoader ----

CMusicLoader::CMusicLoader() : CMusicRef("Loader") {}

CMusicLoader* CMusicLoader::Create() {
    Trace("Create Loader");
    if (!HostStepSucceeds(HS_MUSIC_LOADER))
        return nullptr;
    return new CMusicLoader();
}

// ---- The sound bank's music set-up ----

namespace {

constexpr const char* kMusicCaption = MessageId("Error");

void MusicError(HWND hWnd, const char* szText) {
    HostMessageBox(hWnd, PlayerText(szText), PlayerText(kMusicCaption));
}

bool IsSuitablePort(const MusicPortCaps& caps) {
    return caps.dwClass == DMUS_PC_OUTPUTCLASS && (caps.dwFlags & DMUS_PC_DLS) != 0 &&
           (caps.dwFlags & DMUS_PC_DIRECTSOUND) != 0;
}

// Every port is made for one channel group.
constexpr MusicPortParams kPortParams = {DMUS_PORTPARAMS_CHANNELGROUPS, 1};

}  // namespace

// On failure the objects made so far stay in their members, where ReleaseMusic finds them. Each
// failed creation step shows its own message; a failure while connecting the port returns FALSE
// silently.
BOOL CSoundBank::InitMusic() {
    if (!m_lpDS) {
        MusicError(m_hWnd, MessageId("DMUSIC: DirectSound"));
        return FALSE;
    }
    MusicComInitialize();
    m_lpDMusic = CMusicObject::Create();
    if (m_lpDMusic == nullptr) {
        MusicError(m_hWnd, MessageId("DMUSIC: COM Instance"));
        return FALSE;
    }
    if (FAILED(m_lpDMusic->SetDirectSound(m_lpDS, m_hWnd))) {
        MusicError(m_hWnd, MessageId("DMUSIC: SetDirectSound"));
        return FALSE;
    }
    if (!CreatePerformance()) {
        MusicError(m_hWnd, MessageId("DMUSIC: Performance"));
        return FALSE;
    }
    if (!CreatePort()) {
        MusicError(m_hWnd, MessageId("DMUSIC: SoftWare Synth Port"));
        return FALSE;
    }
    if (!CreateLoader()) {
        MusicError(m_hWnd, MessageId("DMUSIC: Loader"));
        return FALSE;
    }
    // The port search may have found no suitable port: nothing to connect, and no message.
    if (m_lpPerformance == nullptr || m_lpPort == nullptr || m_lpLoader == nullptr)
        return FALSE;
    if (FAILED(m_lpPerformance->AddPort(m_lpPort)))
        return FALSE;
    if (FAILED(m_lpPerformance->AssignPChannelBlock(0, m_lpPort, 1)))
        return FALSE;
    return TRUE;
}

BOOL CSoundBank::CreatePerformance() {
    if (m_lpDMusic == nullptr)
        return FALSE;
    m_lpPerformance = CMusicPerformance::Create();
    if (m_lpPerformance == nullptr)
        return FALSE;
    const HRESULT hrInit = m_lpPerformance->Init(&m_lpDMusic);
    // Instruments are downloaded as they are needed.
    const HRESULT hrParam = m_lpPerformance->SetAutoDownload(TRUE);
    // Both results are checked together, after both calls have run. If Init succeeded, the Release
    // here also gives back its reference to the music object, through the destructor.
    if (FAILED(hrInit) || FAILED(hrParam)) {
        m_lpPerformance->Release();
        m_lpPerformance = nullptr;
        return FALSE;
    }
    return TRUE;
}

// TRUE does not promise a port: when no listed port suits, m_lpPort is left as it was, and
// InitMusic tests it afterwards. FALSE makes InitMusic show the port message.
BOOL CSoundBank::CreatePort() {
    if (m_lpDMusic == nullptr)
        return FALSE;

    // The default port is taken if it suits; an unsuitable default ends the choice.
    int32_t nDefault = -1;
    CMusicPort* pPort = nullptr;
    // A default port that exists but cannot be opened also falls through to the list below.
    if (SUCCEEDED(m_lpDMusic->GetDefaultPort(&nDefault)) &&
        SUCCEEDED(m_lpDMusic->CreatePort(nDefault, kPortParams, &pPort))) {
        MusicPortCaps caps = {};
        if (FAILED(pPort->GetCaps(&caps)) || !IsSuitablePort(caps)) {
            pPort->Release();
            return FALSE;
        }
        m_lpPort = pPort;
        return TRUE;
    }

    // No default port: the first suitable one of the list, if any.
    for (int i = 0;; ++i) {
        MusicPortCaps caps = {};
        // Ends the search on the end of the list and on a failed step alike. With 2 unsuitable
        // ports, i = 2 gets S_FALSE and the search returns TRUE without a port.
        if (m_lpDMusic->EnumPort(i, &caps) != S_OK)
            return TRUE;
        if (!IsSuitablePort(caps))
            continue;
        // The first suitable port decides: if it does not open, later ones are not tried.
        if (FAILED(m_lpDMusic->CreatePort(caps.nPort, kPortParams, &pPort)))
            return FALSE;
        m_lpPort = pPort;
        return TRUE;
    }
}

BOOL CSoundBank::CreateLoader() {
    m_lpLoader = CMusicLoader::Create();
    return m_lpLoader != nullptr ? TRUE : FALSE;
}

// Releasing the port first gives up only the bank's reference; one that was added to the
// performance lives until CloseDown drops the other. The music object goes last, after the
// performance has let go of it. Each pointer is cleared, so a second call skips the objects.
void CSoundBank::ReleaseMusic() {
    if (m_lpDMusic != nullptr)
        m_lpDMusic->Activate(FALSE);
    if (m_lpPort != nullptr) {
        m_lpPort->Release();
        m_lpPort = nullptr;
    }
    if (m_lpPerformance != nullptr) {
        m_lpPerformance->Stop();
        m_lpPerformance->CloseDown();
        m_lpPerformance->Release();
        m_lpPerformance = nullptr;
    }
    if (m_lpLoader != nullptr) {
        m_lpLoader->Release();
        m_lpLoader = nullptr;
    }
    if (m_lpDMusic != nullptr) {
        m_lpDMusic->Release();
        m_lpDMusic = nullptr;
    }
    MusicComUninitialize();
}
