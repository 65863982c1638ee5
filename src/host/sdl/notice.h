// A line for the person over the game's last frame, in the window only: the duel over the
// network says there that it waits for the other person, or that the other person left. The
// game's picture is kept as it was; the next frame shown puts it back whole.
#pragma once

#include <string>

// While the duel waits on the other machine (called about every 10 ms): the window's events
// are looked at, Alt+Enter and F12 work as ever, and with bNotice "waiting for the other
// person" is shown over the last frame. bTakeEvents: the game is not reading the window's
// events meanwhile (it follows the other machine), so they are taken here. False when the
// person leaves: the window was closed, or Escape pressed while the other person acts.
bool HostSdlWaitOnOther(bool bNotice, bool bTakeEvents);
// The last frame again, without the notice.
void HostSdlClearNotice();
// Shows szText over the last frame and keeps the window alive for nMs, or until a key is
// pressed or the window closed.
void HostSdlHoldNotice(const char* szText, int nMs);
// The bold sans face the notices are written in (fontconfig's choice), or empty.
std::string HostSdlNoticeFontFile();
