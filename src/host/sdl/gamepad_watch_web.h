// How long the page watches for gamepads. A browser learns of a gamepad only while a page
// listens for one (the first button pressed on it shows it to the page), and while any page
// listens the browser polls every gamepad 250 times a second: in an idle turn on this kind of
// machine that was 2 to 3 % of a core, the browser's own thread, for a player who has none.
// So the page listens (SDL's joystick layer does) until the player has shown how they play:
// once the keyboard or touch screen has been pressed kKeysBeforeStopping times with no gamepad
// seen, the page stops listening; one seen before that is kept, and played as natively. A
// gamepad plugged in after that is seen when the page is opened again.
#pragma once

// Counts the page's key presses and touches from now on; the page stops listening for gamepads
// as above. Called once, before the game's window is made.
void HostSdlWebWatchGamepadsForAWhile();
