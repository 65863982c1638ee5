#include "platform/keyboard.h"

#include "host/host.h"
#include "platform/texts.h"

namespace {

constexpr const char* kInputCaption = MessageId("FAILED");

void ShowFailure(HWND hWnd, const char* szText) {
    HostMessageBox(hWnd, PlayerText(szText), PlayerText(kInputCaption));
}

}  // namespace

HRESULT CInput::Create(HWND hWnd, HINSTANCE /*hInstance*/) {
    if (IsCreated()) {
        ShowFailure(hWnd, MessageId("The input object is already created"));
        return E_FAIL;
    }
    if (!HostStepSucceeds(HS_INPUT_CREATE)) {
        ShowFailure(hWnd, MessageId("DirectInputCreateEx FAILED"));
        return E_FAIL;
    }
    m_lpDI = TRUE;
    return S_OK;
}

void CInput::Release() {
    m_lpDI = FALSE;
}

HRESULT CKeyboard::Create(HWND hWnd, CInput* pInput) {
    // Without an input object there is nothing to open the device on; the keyboard is left
    // as it was.
    if (pInput == nullptr || !pInput->IsCreated()) {
        ShowFailure(hWnd, MessageId("CreateDeviceEx FAILED"));
        return E_FAIL;
    }
    if (!HostStepSucceeds(HS_KEYBOARD_DEVICE)) {
        m_lpDIDevice = FALSE;
        ShowFailure(hWnd, MessageId("CreateDeviceEx FAILED"));
        return E_FAIL;
    }
    m_lpDIDevice = TRUE;
    if (!HostStepSucceeds(HS_KEYBOARD_FORMAT)) {
        ShowFailure(hWnd, MessageId("SetDataFormat FAILED"));
        Release();
        return E_FAIL;
    }
    if (!HostStepSucceeds(HS_KEYBOARD_COOPERATIVE)) {
        ShowFailure(hWnd, MessageId("SetCooperativeLevel FAILED"));
        Release();
        return E_FAIL;
    }
    // A keyboard that cannot be taken now (window not in front) is taken by a later Update.
    HostAcquireKeyboard();
    return S_OK;
}

void CKeyboard::Update() {
    if (!m_lpDIDevice)
        return;
    // On a failed read the snapshot keeps its last values. Any failure, not only a lost
    // input, tries to take the keyboard again, so one badly timed focus change cannot leave
    // the keyboard dead for the rest of the run.
    if (FAILED(HostReadKeyboard(m_abKeys)))
        HostAcquireKeyboard();
}

void CKeyboard::Release() {
    m_lpDIDevice = FALSE;
}
