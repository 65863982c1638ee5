// Shows frames on a steady 60-a-second grid, whatever the display's refresh or vsync does.
// Every rule of the game that counts frames (the camera's pans, the shell's steps, the logo's
// wipes) then runs at its designed speed on any screen.
#pragma once

#include <cstdint>

#include "host/pace/pace_clock.h"

class FramePacer {
public:
    static constexpr int64_t kFramesPerSecond = 60;
    // What is left of the wait below this is spun on the clock, not slept: a sleep may wake a
    // little late, a spin this short costs little.
    static constexpr int64_t kSpinNs = 100000;

    explicit FramePacer(PaceClock& clock) : m_clock(clock) {}

    // Waits until the next frame is due and returns the moment it is shown. Deadlines lie on
    // a fixed grid, so small delays do not drift the pace; a frame that comes when its
    // deadline is more than a whole period past starts a new grid at once instead of being
    // made up by a burst of frames. The first frame starts the first grid.
    int64_t WaitForFrame();

    // Forgets the grid: the next frame is shown at once and starts a new one.
    void Restart() { m_bOnGrid = false; }

    // How many grids were started, the first one included.
    int64_t GridsStarted() const { return m_nGrids; }

    // The period of the grid, rounded to whole nanoseconds (the grid itself is exact).
    static constexpr int64_t PeriodNs() { return kNsPerSecond / kFramesPerSecond; }

private:
    // The deadline of frame nFrame of the current grid, without rounding drift.
    int64_t Deadline(int64_t nFrame) const {
        return m_nOrigin + nFrame * kNsPerSecond / kFramesPerSecond;
    }
    int64_t StartGrid(int64_t nNow);

    PaceClock& m_clock;
    bool m_bOnGrid = false;
    int64_t m_nOrigin = 0;
    int64_t m_nNext = 0;  // grid index of the next frame
    int64_t m_nGrids = 0;
};
