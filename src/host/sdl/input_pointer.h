// Where the game is told the pointer is. The game scrolls its view while the cursor lies near
// an edge of the screen; a window is not the screen, so in a window (or a page) the pointer
// counts only while it is over the picture: a mouse inside the window, or a finger down on it.
// Off the picture the game is given the last point the pointer had on it, pulled in from the
// edges that scroll, or the picture's middle before the pointer was ever on it. Full screen the
// window is the screen and the game gets the point as it is.
#pragma once

union SDL_Event;

// What the host has seen of the pointer, from SDL's events.
struct PointerSeen {
    bool bMouseInWindow = false;  // the mouse's focus is the game's window
    bool bMouseMoved = false;     // a mouse has moved since the host watched (SDL gives a
                                  // page's canvas the focus before the mouse was ever on it)
    bool bTouch = false;          // the pointer last moved by a finger (SDL's touch mouse)
    int nFingers = 0;             // fingers down on the window
};

// The point the game gets, kept between reads.
class PointerRule {
public:
    // (*px, *py) is the pointer in the picture's pixels (the picture nWidth x nHeight); it
    // becomes the point the game is given.
    void Place(const PointerSeen& seen, bool bFullScreen, int nWidth, int nHeight, int* px,
               int* py);

private:
    bool bKept_ = false;
    int nKeptX_ = 0;
    int nKeptY_ = 0;
};

// Follows the pointer's events: the kind that moved it last and the fingers down. Every event
// is seen as it is queued.
void HostSdlWatchPointerEvent(const SDL_Event& ev, PointerSeen* pSeen);
