// Gamepads as keys (host/sdl/gamepad.cpp), driven with SDL's virtual joysticks on the dummy
// video driver.
#include <gtest/gtest.h>

#include <vector>

#include "host/host.h"
#include "host/sdl/gamepad.h"
#include "sdl_host_fixture.h"

namespace {

constexpr unsigned char kDikEscape = 0x01;
constexpr unsigned char kDikReturn = 0x1C;
constexpr unsigned char kDikSpace = 0x39;
constexpr unsigned char kDikUp = 0xC8;
constexpr unsigned char kDikLeft = 0xCB;
constexpr unsigned char kDikRight = 0xCD;
constexpr unsigned char kDikDown = 0xD0;

constexpr int kVkSpace = 0x20;
constexpr int kVkReturn = 0x0D;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;

TEST(GamepadMapping, ButtonsStandForTheGamesKeys) {
    struct Case {
        SDL_GameControllerButton nButton;
        unsigned char nDik;
        int nVk;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kDikUp, kVkUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDikDown, kVkDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kDikLeft, kVkLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kDikRight, kVkRight},
        {SDL_CONTROLLER_BUTTON_A, kDikSpace, kVkSpace},
        {SDL_CONTROLLER_BUTTON_START, kDikReturn, kVkReturn},
        {SDL_CONTROLLER_BUTTON_BACK, kDikEscape, VK_ESCAPE},
        // The other buttons stand for nothing.
        {SDL_CONTROLLER_BUTTON_B, 0, 0},
        {SDL_CONTROLLER_BUTTON_X, 0, 0},
        {SDL_CONTROLLER_BUTTON_Y, 0, 0},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0, 0},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, 0},
        {SDL_CONTROLLER_BUTTON_INVALID, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostSdlGamepadButtonKey(c.nButton), c.nDik) << c.nButton;
        EXPECT_EQ(HostSdlGamepadButtonVirtualKey(c.nButton), c.nVk) << c.nButton;
    }
}

TEST(GamepadMapping, StickPointsPastHalfAndComesBackBelowThreeEighths) {
    struct Case {
        int nValue, nWas, nNow;
    };
    const Case cases[] = {
        {0, 0, 0},       {16383, 0, 0},   {16384, 0, 1},  {32767, 0, 1}, {-16384, 0, -1},
        {-32768, 0, -1}, {-16383, 0, 0},  {12288, 1, 1},  {12287, 1, 0}, {-12288, -1, -1},
        {-12287, -1, 0}, {-20000, 1, -1}, {20000, -1, 1}, {14000, 0, 0},  // inside the band from
                                                                          // centre: still centred
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostSdlStickDirection(c.nValue, c.nWas), c.nNow) << c.nValue << " was " << c.nWas;
}

// A virtual controller as SDL builds one: its buttons and axes in SDL's own order.
class VirtualPad {
public:
    VirtualPad() {
        nDevice_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                             SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        if (nDevice_ >= 0) {
            nId_ = SDL_JoystickGetDeviceInstanceID(nDevice_);
            pJoystick_ = SDL_JoystickOpen(nDevice_);
        }
    }
    ~VirtualPad() { Unplug(); }
    bool Plugged() const { return pJoystick_ != nullptr; }
    void Button(SDL_GameControllerButton n, bool bDown) {
        SDL_JoystickSetVirtualButton(pJoystick_, n, bDown ? 1 : 0);
    }
    void Axis(SDL_GameControllerAxis n, Sint16 nValue) {
        SDL_JoystickSetVirtualAxis(pJoystick_, n, nValue);
    }
    void Unplug() {
        if (pJoystick_ == nullptr)
            return;
        SDL_JoystickClose(pJoystick_);
        pJoystick_ = nullptr;
        // Device numbers shift as others come and go; the instance stays.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == nId_) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }

private:
    int nDevice_ = -1;
    SDL_JoystickID nId_ = -1;
    SDL_Joystick* pJoystick_ = nullptr;
};

class Gamepads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UseDummyDrivers();
        // The dummy driver gives no window the focus, and SDL drops a controller's input for
        // a program in the background; a real window in front gets it either way.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        s_hWnd = HostCreateWindow("Corvale");
        ASSERT_NE(s_hWnd, nullptr);
    }
    static void TearDownTestSuite() { HostCloseDisplay(); }

    // What the game does every frame: a key read, which pumps SDL's events and notices
    // controllers plugged in and pulled out (the dummy driver gives no focus, so the read
    // itself answers that the keyboard is not acquired).
    static void Settle() {
        unsigned char abKeys[256] = {};
        HostReadKeyboard(abKeys);
    }
    static std::vector<unsigned char> KeysDown() {
        Settle();
        unsigned char abKeys[256] = {};
        HostSdlGamepadKeys(abKeys);
        std::vector<unsigned char> down;
        for (int i = 0; i < 256; ++i) {
            if (abKeys[i] & 0x80)
                down.push_back(static_cast<unsigned char>(i));
        }
        return down;
    }
    // The virtual keys of every key-down message queued since the last call.
    static std::vector<int> KeyDownMessages() {
        std::vector<int> keys;
        while (HostPeekMessage()) {
            HostMessage msg = {HM_NONE, 0, 0};
            if (HostGetMessage(&msg) && msg.nType == HM_KEYDOWN)
                keys.push_back(msg.nKey);
        }
        return keys;
    }

    static inline HWND s_hWnd = nullptr;
};

using Keys = std::vector<unsigned char>;
using Messages = std::vector<int>;

TEST_F(Gamepads, ButtonsAndStickFeedTheSnapshotAndTheMessages) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
    EXPECT_EQ(KeysDown(), Keys{});
    KeyDownMessages();

    // Each mapped button alone: its key in the snapshot, one key-down message.
    const struct {
        SDL_GameControllerButton nButton;
        unsigned char nDik;
        int nVk;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kDikUp, kVkUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDikDown, kVkDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kDikLeft, kVkLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kDikRight, kVkRight},
        {SDL_CONTROLLER_BUTTON_A, kDikSpace, kVkSpace},
        {SDL_CONTROLLER_BUTTON_START, kDikReturn, kVkReturn},
        {SDL_CONTROLLER_BUTTON_BACK, kDikEscape, VK_ESCAPE},
    };
    for (const auto& b : buttons) {
        pad.Button(b.nButton, true);
        EXPECT_EQ(KeysDown(), Keys{b.nDik}) << b.nButton;
        // Held over many reads: down in every one, but one message only.
        EXPECT_EQ(KeysDown(), Keys{b.nDik}) << b.nButton;
        EXPECT_EQ(KeyDownMessages(), Messages{b.nVk}) << b.nButton;
        pad.Button(b.nButton, false);
        EXPECT_EQ(KeysDown(), Keys{}) << b.nButton;
        EXPECT_EQ(KeyDownMessages(), Messages{}) << b.nButton;
    }
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(KeysDown(), Keys{});
    EXPECT_EQ(KeyDownMessages(), Messages{});
    pad.Button(SDL_CONTROLLER_BUTTON_B, false);

    // The left stick: past half its travel an arrow, held with a button; y grows downwards.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(KeysDown(), (Keys{kDikSpace, kDikLeft, kDikDown}));
    EXPECT_EQ(KeyDownMessages(), (Messages{kVkLeft, kVkDown, kVkSpace}));
    // Eased back into the band, it still points; further back it is centred.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -14000);
    EXPECT_EQ(KeysDown(), (Keys{kDikSpace, kDikLeft, kDikDown}));
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -4000);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(KeysDown(), Keys{kDikUp});
    EXPECT_EQ(KeyDownMessages(), Messages{kVkUp});
    // The right stick and the triggers stand for nothing.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 30000);
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_EQ(KeysDown(), Keys{});
    EXPECT_EQ(KeyDownMessages(), Messages{});
}

TEST_F(Gamepads, PluggedInAndPulledOutWhileRunning) {
    {
        VirtualPad first;
        ASSERT_TRUE(first.Plugged());
        first.Button(SDL_CONTROLLER_BUTTON_START, true);
        EXPECT_EQ(KeysDown(), Keys{kDikReturn});

        // A second controller joins the first.
        VirtualPad second;
        ASSERT_TRUE(second.Plugged());
        second.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
        EXPECT_EQ(KeysDown(), (Keys{kDikReturn, kDikRight}));

        // Pulled out with a button held: its key goes up, the other stays.
        first.Unplug();
        EXPECT_EQ(KeysDown(), Keys{kDikRight});
        KeyDownMessages();
    }
    // Both gone: nothing is down, and a new one is picked up.
    EXPECT_EQ(KeysDown(), Keys{});
    VirtualPad again;
    ASSERT_TRUE(again.Plugged());
    EXPECT_EQ(KeysDown(), Keys{});
    again.Button(SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(KeysDown(), Keys{kDikEscape});
    EXPECT_EQ(KeyDownMessages(), Messages{VK_ESCAPE});
}

// In a duel two controllers belong to the two tanks, the first plugged in to the first: each
// counts only in its own tank's turn, both count on the banners, and a lone one always counts.
int g_nActingSide = 0;

TEST_F(Gamepads, InADuelEachOfTwoDrivesItsOwnTankInItsTurn) {
    HostSetActingSide([] { return g_nActingSide; });
    {
        VirtualPad first;
        VirtualPad second;
        ASSERT_TRUE(first.Plugged());
        ASSERT_TRUE(second.Plugged());
        first.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
        second.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
        const struct {
            int nSide;
            Keys keys;
        } cases[] = {
            {1, Keys{kDikRight}},
            {2, Keys{kDikLeft}},
            {0, Keys{kDikLeft, kDikRight}},
        };
        for (const auto& c : cases) {
            g_nActingSide = c.nSide;
            EXPECT_EQ(KeysDown(), c.keys) << "side " << c.nSide;
        }
        // The second's stick, pushed while the first acts, counts from its next turn.
        g_nActingSide = 1;
        second.Axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
        EXPECT_EQ(KeysDown(), Keys{kDikRight});
        g_nActingSide = 2;
        EXPECT_EQ(KeysDown(), (Keys{kDikUp, kDikLeft}));
        second.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);

        // With the first pulled out, the lone second works in both turns.
        first.Unplug();
        for (int nSide : {1, 2}) {
            g_nActingSide = nSide;
            EXPECT_EQ(KeysDown(), Keys{kDikLeft}) << "side " << nSide;
        }
        KeyDownMessages();
    }
    g_nActingSide = 0;
    HostSetActingSide(nullptr);
    EXPECT_EQ(KeysDown(), Keys{});
}

}  // namespace
