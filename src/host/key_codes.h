// DirectInput key codes: the index of a key in the 256-byte key snapshot the host fills
// (HostReadKeys). The game reads them through CKeyboard; the host's gamepads press them.
#pragma once

constexpr int DIK_ESCAPE = 1;
constexpr int DIK_RETURN = 28;
constexpr int DIK_SPACE = 57;
constexpr int DIK_UP = 200;
constexpr int DIK_LEFT = 203;
constexpr int DIK_RIGHT = 205;
constexpr int DIK_DOWN = 208;
