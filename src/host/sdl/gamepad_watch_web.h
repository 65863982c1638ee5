// How the page watches for gamepads. A browser shows a gamepad to a page only while the page
// listens for one (the first button pressed on it shows it), and while a page listens the
// browser polls every gamepad 250 times a second: in an idle turn on this kind of machine that
// was 2 to 3 % of a core, the browser's own thread, for a player who has none. So while no
// gamepad is open the page listens one second in every four (SDL's joystick layer does not
// listen meanwhile): a button pressed on a gamepad is seen within a few seconds, and SDL's layer
// is then started anew with it, to play as natively. Once the keyboard or the touch screen has
// been pressed kPressesBeforeStopping times with no gamepad seen, the page stops listening: a
// gamepad is then seen when the page is opened again.
#pragma once

// Starts the watch above; called once, before the game's window and its gamepad layer are made.
void HostSdlWebWatchGamepadsNowAndThen();
