// The SDL host's pace: presents on a 60-a-second grid, and busy waits that sleep instead of
// spinning. The rules themselves are in host/pace/, free of SDL.
#pragma once

#include <cstdint>

// Waits until the next frame is due on the 60-a-second grid (see FramePacer) and returns the
// moment, in nanoseconds of the monotonic clock. Every present passes here, and only here.
int64_t HostSdlPaceFrame();

// Milliseconds since the program started; a read in the same millisecond as the read before
// it first sleeps until the next one (see ClockReadPace).
int64_t HostSdlPacedMilliseconds();

// Called right before a key-state read: a read right after another first sleeps briefly
// (see KeyReadPace).
void HostSdlPaceKeyRead();

// Pumps the window's events into SDL's queue and key states.
void HostSdlPumpEvents();
// The same, unless the events were pumped less than a millisecond ago: the battle's key read
// comes right after the message loop's pump of the same frame, and the X connection would be
// asked again for what it could not have yet.
void HostSdlPumpEventsUnlessJustPumped();

// Keeps vsync only where the display refreshes at least 59 times a second; called when the
// window may have moved to another display.
void HostSdlFitVsyncToDisplay();

// Off, presents are shown as soon as they come: benchmarks measure what a present costs.
void HostSdlSetPacing(bool bPaced);
