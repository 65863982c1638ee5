// The SDL host's endings, each in a process of its own: the flushes registered with
// HostSdlAtShutdown run once, the last registered first, on a normal exit, on a signal that
// arrives while the game waits, when the main thread is stuck away from the host, and when
// Xlib reports the display lost. The sound is released before the flushes of a signal's ending.
// The sound calls go to the test host, which records whether the device is open.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/host.h"
#include "host/sdl/lifecycle.h"
#include "test_host.h"

// Last: its macros (None, Bool, Status) would otherwise rename parts of GoogleTest.
#include <X11/Xlib.h>

namespace {

void FirstFlush() {
    std::fputs("[first]", stderr);
}
void SecondFlush() {
    std::fprintf(stderr, "[second, sound %s]", testhost::AudioOpen() ? "open" : "closed");
}

// What the program does before it can end: its ending handlers, two flushes (the first one
// offered twice), and an open sound device.
void StartProgram() {
    testhost::Reset();
    HostAudioFormat format = {};
    HostOpenAudio(8, &format);
    HostSdlStartLifecycle();
    HostSdlAtShutdown(FirstFlush);
    HostSdlAtShutdown(SecondFlush);
    HostSdlAtShutdown(FirstFlush);
}

// A wait of the game: it reads the clock (or the keys, or presents) again and again.
[[noreturn]] void WaitForever() {
    for (;;)
        HostSdlNoticeEnding();
}

TEST(HostSdlLifecycleDeathTest, ANormalExitRunsEachFlushOnceTheLastRegisteredFirst) {
    EXPECT_EXIT(
        {
            StartProgram();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^\\[second, sound open\\]\\[first\\]$");
}

TEST(HostSdlLifecycleDeathTest, ASignalDuringAWaitEndsWithStatusZeroAfterReleasingTheSound) {
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(nSignal));
        EXPECT_EXIT(
            {
                StartProgram();
                raise(nSignal);
                WaitForever();
            },
            testing::ExitedWithCode(0), "^\\[second, sound closed\\]\\[first\\]$");
    }
}

TEST(HostSdlLifecycleDeathTest, ASignalPendingWhenAMessageBoxWouldShowEndsAtOnce) {
    EXPECT_EXIT(
        {
            StartProgram();
            raise(SIGTERM);
            HostSdlBeginMessageBox();
            std::fputs("[box shown]", stderr);
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "^\\[second, sound closed\\]\\[first\\]$");
}

TEST(HostSdlLifecycleDeathTest, AMainThreadStuckAwayFromTheHostIsEndedWithinASecondOrSo) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            StartProgram();
            raise(SIGTERM);
            // Blocked where the host is never called (a slow device, a library's own wait).
            sleep(30);
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "^\\[second, sound open\\]\\[first\\]$");
    // Far below the 30 s the main thread sleeps, whatever the machine's load.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(HostSdlLifecycleDeathTest, ALostDisplaySaysSoInOneLineRunsTheFlushesAndFails) {
    EXPECT_EXIT(
        {
            StartProgram();
            // Xlib calls the IO error handler when its connection breaks; it must not return.
            XIOErrorHandler pfnHandler = XSetIOErrorHandler(nullptr);
            XSetIOErrorHandler(pfnHandler);
            pfnHandler(nullptr);
            std::_Exit(3);
        },
        testing::ExitedWithCode(1),
        "^corvale: lost the connection to the display [^\n]*; ending\n"
        "\\[second, sound open\\]\\[first\\]$");
}

}  // namespace
