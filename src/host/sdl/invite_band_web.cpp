// In a page the invite code is shown by the page itself (web/duel.js), beside its link and the
// button that copies it: the canvas has no window of its own to spare.
#include "host/sdl/invite_band.h"

bool HostSdlShowInvite(const std::string&) {
    return true;
}

void HostSdlCloseInvite() {}
