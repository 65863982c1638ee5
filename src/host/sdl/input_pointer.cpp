// Where the game is told the pointer is (input_pointer.h).
#include "host/sdl/input_pointer.h"

#include <SDL.h>

#include <algorithm>

namespace {

// The game scrolls while the cursor is left of or above 20, right of 620 or below 460 (for
// its 640 x 480 screen): a kept point stays this far inside every edge.
constexpr int kStillMargin = 20;

}  // namespace

void PointerRule::Place(const PointerSeen& seen, bool bFullScreen, int nWidth, int nHeight, int* px,
                        int* py) {
    const bool bOnPicture = *px >= 0 && *py >= 0 && *px < nWidth && *py < nHeight;
    const bool bOver =
        bOnPicture && (seen.bTouch ? seen.nFingers > 0 : seen.bMouseInWindow && seen.bMouseMoved);
    if (bOver) {
        bKept_ = true;
        nKeptX_ = *px;
        nKeptY_ = *py;
    }
    if (bFullScreen || bOver)
        return;
    if (!bKept_) {
        *px = nWidth / 2;
        *py = nHeight / 2;
        return;
    }
    const int nRight = std::max(kStillMargin, nWidth - kStillMargin);
    const int nBottom = std::max(kStillMargin, nHeight - kStillMargin);
    *px = std::clamp(nKeptX_, kStillMargin, nRight);
    *py = std::clamp(nKeptY_, kStillMargin, nBottom);
}

void HostSdlWatchPointerEvent(const SDL_Event& ev, PointerSeen* pSeen) {
    switch (ev.type) {
        case SDL_MOUSEMOTION:
            pSeen->bTouch = ev.motion.which == SDL_TOUCH_MOUSEID;
            if (!pSeen->bTouch)
                pSeen->bMouseMoved = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            pSeen->bTouch = ev.button.which == SDL_TOUCH_MOUSEID;
            break;
        case SDL_FINGERDOWN:
            pSeen->bTouch = true;
            ++pSeen->nFingers;
            break;
        case SDL_FINGERUP:
            pSeen->nFingers = std::max(0, pSeen->nFingers - 1);
            break;
        default:
            break;
    }
}
