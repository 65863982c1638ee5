// The SDL host's gamepads, read as the keys they stand for.
#include "host/sdl/gamepad.h"

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "host/host.h"
#include "host/key_codes.h"
#include "host/types.h"

namespace {

// Virtual-key codes of the messages, as the keyboard's own key-downs carry them.
constexpr int kVkSpace = 0x20;
constexpr int kVkReturn = 0x0D;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;

struct ButtonKey {
    SDL_GameControllerButton nButton;
    unsigned char nDik;
    int nVk;
};

constexpr ButtonKey kButtonKeys[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, DIK_UP, kVkUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, DIK_DOWN, kVkDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, DIK_LEFT, kVkLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, DIK_RIGHT, kVkRight},
    {SDL_CONTROLLER_BUTTON_A, DIK_SPACE, kVkSpace},  // the south face button
    {SDL_CONTROLLER_BUTTON_START, DIK_RETURN, kVkReturn},
    {SDL_CONTROLLER_BUTTON_BACK, DIK_ESCAPE, VK_ESCAPE},
};

// The left stick's two axes and the arrows at their ends (negative end first).
struct StickKeys {
    SDL_GameControllerAxis nAxis;
    unsigned char nNegativeDik;
    unsigned char nPositiveDik;
    int nNegativeVk;
    int nPositiveVk;
};

constexpr StickKeys kStickKeys[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, DIK_LEFT, DIK_RIGHT, kVkLeft, kVkRight},
    {SDL_CONTROLLER_AXIS_LEFTY, DIK_UP, DIK_DOWN, kVkUp, kVkDown},  // y grows downwards
};
constexpr int kStickAxes = sizeof kStickKeys / sizeof kStickKeys[0];

// A stick counts as pushed over beyond half its travel, and as back only below three eighths.
constexpr int kStickPushed = 16384;
constexpr int kStickReleased = 12288;

struct Pad {
    SDL_GameController* pController;
    SDL_JoystickID nId;
    int anSnapshotStick[kStickAxes];  // where the stick pointed at the last snapshot
    int anMessageStick[kStickAxes];   // where it pointed at the last message
};

std::vector<Pad>* g_pPads = nullptr;  // on the heap: usable during static destruction
bool g_bStarted = false;
std::atomic<bool> g_bDevicesChanged{true};

Pad* FindPad(SDL_JoystickID nId) {
    if (g_pPads == nullptr)
        return nullptr;
    for (Pad& pad : *g_pPads) {
        if (pad.nId == nId)
            return &pad;
    }
    return nullptr;
}

}  // namespace

unsigned char HostSdlGamepadButtonKey(int nButton) {
    for (const ButtonKey& key : kButtonKeys) {
        if (key.nButton == nButton)
            return key.nDik;
    }
    return 0;
}

int HostSdlGamepadButtonVirtualKey(int nButton) {
    for (const ButtonKey& key : kButtonKeys) {
        if (key.nButton == nButton)
            return key.nVk;
    }
    return 0;
}

int HostSdlStickDirection(int nValue, int nWas) {
    if (nWas > 0 && nValue >= kStickReleased)
        return 1;
    if (nWas < 0 && nValue <= -kStickReleased)
        return -1;
    if (nValue >= kStickPushed)
        return 1;
    if (nValue <= -kStickPushed)
        return -1;
    return 0;
}

void HostSdlOpenGamepads() {
    if (g_bStarted)
        return;
    // SDL reads its mapping database, and SDL_GAMECONTROLLERCONFIG, as the layer starts.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "corvale: no gamepads: %s\n", SDL_GetError());
        return;
    }
    if (g_pPads == nullptr)
        g_pPads = new std::vector<Pad>;
    g_bStarted = true;
    g_bDevicesChanged = true;
    HostSdlSyncGamepads();
}

void HostSdlCloseGamepads() {
    if (!g_bStarted)
        return;
    for (Pad& pad : *g_pPads)
        SDL_GameControllerClose(pad.pController);
    g_pPads->clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_bStarted = false;
}

void HostSdlWatchGamepadEvent(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            g_bDevicesChanged = true;
            break;
        default:
            break;
    }
}

void HostSdlSyncGamepads() {
    if (!g_bStarted || !g_bDevicesChanged.exchange(false))
        return;
    std::vector<Pad>& pads = *g_pPads;
    for (size_t i = 0; i < pads.size();) {
        if (SDL_GameControllerGetAttached(pads[i].pController)) {
            ++i;
            continue;
        }
        SDL_GameControllerClose(pads[i].pController);
        pads.erase(pads.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const int nDevices = SDL_NumJoysticks();
    for (int nDevice = 0; nDevice < nDevices; ++nDevice) {
        if (!SDL_IsGameController(nDevice) ||
            FindPad(SDL_JoystickGetDeviceInstanceID(nDevice)) != nullptr) {
            continue;
        }
        SDL_GameController* pController = SDL_GameControllerOpen(nDevice);
        if (pController == nullptr)
            continue;
        SDL_Joystick* pJoystick = SDL_GameControllerGetJoystick(pController);
        pads.push_back(Pad{pController, SDL_JoystickInstanceID(pJoystick), {0, 0}, {0, 0}});
    }
}

void HostSdlGamepadKeys(unsigned char abKeys[256]) {
    if (!g_bStarted)
        return;
    // In a duel's turn, with two controllers or more, the first plugged in drives the first
    // tank and the second the second, each only in its own tank's turn. A lone controller, and
    // every controller on the banners, stands for the keys as the keyboard does.
    const int nSide = HostActingSide();
    const bool bOwnTurns = nSide > 0 && g_pPads->size() >= 2;
    for (size_t i = 0; i < g_pPads->size(); ++i) {
        if (bOwnTurns && i + 1 != static_cast<size_t>(nSide))
            continue;
        Pad& pad = (*g_pPads)[i];
        for (const ButtonKey& key : kButtonKeys) {
            if (SDL_GameControllerGetButton(pad.pController, key.nButton))
                abKeys[key.nDik] = 0x80;
        }
        for (int i = 0; i < kStickAxes; ++i) {
            const StickKeys& stick = kStickKeys[i];
            const int nValue = SDL_GameControllerGetAxis(pad.pController, stick.nAxis);
            pad.anSnapshotStick[i] = HostSdlStickDirection(nValue, pad.anSnapshotStick[i]);
            if (pad.anSnapshotStick[i] < 0)
                abKeys[stick.nNegativeDik] = 0x80;
            else if (pad.anSnapshotStick[i] > 0)
                abKeys[stick.nPositiveDik] = 0x80;
        }
    }
}

bool HostSdlGamepadMessage(const SDL_Event& ev, int* pnVirtualKey) {
    if (ev.type == SDL_CONTROLLERBUTTONDOWN) {
        const int nVk = HostSdlGamepadButtonVirtualKey(ev.cbutton.button);
        if (nVk == 0)
            return false;
        *pnVirtualKey = nVk;
        return true;
    }
    if (ev.type != SDL_CONTROLLERAXISMOTION)
        return false;
    Pad* pPad = FindPad(ev.caxis.which);
    if (pPad == nullptr)
        return false;
    for (int i = 0; i < kStickAxes; ++i) {
        const StickKeys& stick = kStickKeys[i];
        if (ev.caxis.axis != stick.nAxis)
            continue;
        const int nWas = pPad->anMessageStick[i];
        const int nNow = HostSdlStickDirection(ev.caxis.value, nWas);
        pPad->anMessageStick[i] = nNow;
        // A key-down as the stick reaches a side, like a key going down; none on the way back.
        if (nNow == 0 || nNow == nWas)
            return false;
        *pnVirtualKey = nNow < 0 ? stick.nNegativeVk : stick.nPositiveVk;
        return true;
    }
    return false;
}
