// Where the game is told the pointer is (host/sdl/input_pointer.h): in a window the view
// scrolls only while the pointer is over the picture; full screen the point is the pointer's.
#include <SDL.h>
#include <gtest/gtest.h>

#include "host/sdl/input_pointer.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

struct Read {
    PointerSeen seen;
    bool bFullScreen;
    int nX, nY;          // the pointer in the picture's pixels
    int nWantX, nWantY;  // what the game gets
};

PointerSeen Mouse(bool bIn) {
    PointerSeen s;
    s.bMouseInWindow = bIn;
    s.bMouseMoved = true;
    return s;
}
PointerSeen Finger(int nFingers) {
    PointerSeen s;
    s.bMouseInWindow = true;
    s.bTouch = true;
    s.nFingers = nFingers;
    return s;
}

// Each sequence is read in order by one rule, as the game reads the cursor frame by frame.
void Play(const char* szWhat, const std::vector<Read>& reads) {
    PointerRule rule;
    for (size_t i = 0; i < reads.size(); ++i) {
        const Read& r = reads[i];
        int x = r.nX;
        int y = r.nY;
        rule.Place(r.seen, r.bFullScreen, kW, kH, &x, &y);
        EXPECT_EQ(x, r.nWantX) << szWhat << ", read " << i;
        EXPECT_EQ(y, r.nWantY) << szWhat << ", read " << i;
    }
}

TEST(PointerRule, InAWindowOnlyThePointerOverThePictureScrolls) {
    // Never over the picture: the middle, whatever the pointer's point says.
    Play("never over",
         {{Mouse(false), false, -300, -40, 320, 240}, {Mouse(false), false, 0, 0, 320, 240}});
    // Over the picture, at its edges too: as it is (the game scrolls there).
    Play("over", {{Mouse(true), false, 0, 0, 0, 0},
                  {Mouse(true), false, 639, 479, 639, 479},
                  {Mouse(true), false, 300, 200, 300, 200}});
    // Out through the left edge: the last point, pulled in to where nothing scrolls.
    Play("out left", {{Mouse(true), false, 3, 100, 3, 100},
                      {Mouse(false), false, -50, 100, 20, 100},
                      {Mouse(false), false, -50, 100, 20, 100}});
    Play("out of a corner",
         {{Mouse(true), false, 639, 479, 639, 479}, {Mouse(false), false, 700, 500, 620, 460}});
    // SDL may still call the window the mouse's focus while the point lies in the letterbox
    // or just past the edge: that is off the picture.
    Play("letterbox", {{Mouse(true), false, 100, 200, 100, 200},
                       {Mouse(true), false, -8, 200, 100, 200},
                       {Mouse(true), false, 100, 480, 100, 200}});
    // Back over it: as it is again.
    Play("back", {{Mouse(false), false, -5, 5, 320, 240}, {Mouse(true), false, 5, 5, 5, 5}});
}

TEST(PointerRule, AFingerCountsOnlyWhileItIsDown) {
    Play("drag to the edge and lift", {{Finger(1), false, 200, 200, 200, 200},
                                       {Finger(1), false, 635, 10, 635, 10},
                                       {Finger(0), false, 635, 10, 620, 20},
                                       {Finger(0), false, 635, 10, 620, 20}});
    Play("a tap's point stays, pulled in", {{Finger(0), false, 5, 300, 320, 240},
                                            {Finger(1), false, 5, 300, 5, 300},
                                            {Finger(0), false, 5, 300, 20, 300}});
}

TEST(PointerRule, FullScreenThePointIsThePointers) {
    Play("full screen", {{Mouse(false), true, -5, 700, -5, 700},
                         {Mouse(true), true, 0, 0, 0, 0},
                         {Finger(0), true, 639, 479, 639, 479}});
    // Back in a window the last point over the picture is kept.
    Play("full screen, then a window",
         {{Mouse(true), true, 2, 2, 2, 2}, {Mouse(false), false, -1, -1, 20, 20}});
}

TEST(PointerWatch, TheLastKindAndTheFingersDown) {
    PointerSeen seen;
    SDL_Event ev = {};
    auto feed = [&](Uint32 nType, Uint32 nWhich) {
        ev = {};
        ev.type = nType;
        if (nType == SDL_MOUSEMOTION)
            ev.motion.which = nWhich;
        else if (nType == SDL_MOUSEBUTTONDOWN || nType == SDL_MOUSEBUTTONUP)
            ev.button.which = nWhich;
        HostSdlWatchPointerEvent(ev, &seen);
    };
    feed(SDL_MOUSEMOTION, SDL_TOUCH_MOUSEID);
    EXPECT_FALSE(seen.bMouseMoved);  // a finger is no mouse
    feed(SDL_MOUSEMOTION, 0);
    EXPECT_FALSE(seen.bTouch);
    EXPECT_TRUE(seen.bMouseMoved);
    feed(SDL_FINGERDOWN, 0);
    feed(SDL_MOUSEMOTION, SDL_TOUCH_MOUSEID);
    feed(SDL_FINGERDOWN, 0);
    EXPECT_TRUE(seen.bTouch);
    EXPECT_EQ(seen.nFingers, 2);
    feed(SDL_FINGERUP, 0);
    feed(SDL_FINGERUP, 0);
    feed(SDL_FINGERUP, 0);  // one more than went down: never below none
    EXPECT_EQ(seen.nFingers, 0);
    feed(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID);
    EXPECT_TRUE(seen.bTouch);
    feed(SDL_MOUSEBUTTONUP, 0);
    EXPECT_FALSE(seen.bTouch);
    feed(SDL_KEYDOWN, 0);
    EXPECT_FALSE(seen.bTouch);
}

}  // namespace
