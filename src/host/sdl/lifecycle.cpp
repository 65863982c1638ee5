// The SDL host's endings: the flushes that run on every way out, the requests to end that come
// from outside (SIGTERM, SIGINT, SIGHUP) and the loss of the X display.
//
// The game's waits (the logo, the banners) handle no window messages, so a request to end is
// first queued as the window's close request, which the main loop turns into QuitGame as
// always; if the game is still inside a wait a moment later, the host ends the program itself
// from its next clock, key or present call. A message box blocks inside SDL, which waits for the
// helper process that shows it: the watcher thread closes that helper, and the ending goes on
// when the box returns.
//
// A lost X connection is found by Xlib (its IO error handler, called on the next request) or by
// the watcher thread (the socket hangs up while the game sits in a wait). Either way the program
// says so in one line, runs the flushes and leaves at once with a failure status: nothing calls
// into the dead connection again, and nothing waits for it.
#include "host/sdl/lifecycle.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "host/host.h"

namespace {

// How long the main loop has to take a queued close request before the host ends the program
// from inside a wait: the loop takes it within one step, a wait never does.
constexpr int64_t kQuitGraceMs = 150;
// How long the watcher lets the main thread find its way out before it ends the program itself
// (the main thread is then stuck somewhere the host is not called).
constexpr int64_t kTakeOverMs = 700;
// After this nothing is waited for any more, not even an ending already under way.
constexpr int64_t kLastResortMs = 2000;
// The watcher's look at the clock while something is pending.
constexpr int kWatchTickMs = 50;

constexpr int kLostDisplayStatus = 1;
constexpr int kRequestedStatus = 0;

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// ---- Flushes ----------------------------------------------------------------------------------

constexpr int kMaxFlushes = 32;
void (*g_apfnFlushes[kMaxFlushes])() = {};
std::atomic<int> g_nFlushes{0};
std::atomic<bool> g_bFlushesClaimed{false};
std::atomic<bool> g_bFlushesDone{false};

// Runs the flushes, the last registered first, unless another ending already has. TRUE when
// this call ran them.
bool RunFlushesOnce() {
    if (g_bFlushesClaimed.exchange(true))
        return false;
    for (int i = g_nFlushes.load() - 1; i >= 0; --i)
        g_apfnFlushes[i]();
    g_bFlushesDone.store(true);
    return true;
}

void FlushAtExit() {
    RunFlushesOnce();
}

// ---- Shared state -----------------------------------------------------------------------------

// Everything below is plain data or lock-free atomics: the signal handler, the watcher thread
// and the ending itself read it at any moment, static destruction included.
pid_t g_nOwnerPid = 0;  // a process SDL forks (the message box) is not the game
std::atomic<bool> g_bStarted{false};
int g_aWakePipe[2] = {-1, -1};

std::atomic<int> g_nSignal{0};
std::atomic<int64_t> g_nSignalAtMs{0};
std::atomic<bool> g_bQuitQueued{false};

std::atomic<int> g_nDisplayFd{-1};
std::atomic<bool> g_bDisplayLost{false};
std::atomic<int64_t> g_nLostAtMs{0};
std::atomic<bool> g_bLostSaid{false};
std::atomic<bool> g_bDisplayClosed{false};
char g_szDisplayName[128] = "";

std::atomic<bool> g_bMessageBoxShown{false};

thread_local bool t_bOnWatcher = false;

int64_t MonotonicMs() {
    timespec ts = {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WakeWatcher() {
    if (g_aWakePipe[1] >= 0) {
        const char c = 'w';
        // A full pipe already wakes the watcher.
        ssize_t nIgnored = write(g_aWakePipe[1], &c, 1);
        (void)nIgnored;
    }
}

// Pauses the calling thread for good: another thread is ending the program.
[[noreturn]] void Park() {
    for (;;)
        pause();
}

// ---- Lost display -----------------------------------------------------------------------------

void NoteDisplayLost() {
    if (!g_bDisplayLost.exchange(true)) {
        g_nLostAtMs.store(MonotonicMs());
        WakeWatcher();
    }
}

// The socket to the X server has hung up (or is broken); looks without reading from it.
bool SocketHungUp(int fd) {
    if (fd < 0)
        return false;
    pollfd pfd = {fd, POLLRDHUP, 0};
    if (poll(&pfd, 1, 0) <= 0)
        return false;
    return (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

[[noreturn]] void EndLostDisplay() {
    NoteDisplayLost();
    if (!g_bLostSaid.exchange(true)) {
        char szLine[256];
        const int n = std::snprintf(szLine, sizeof szLine,
                                    "corvale: lost the connection to the display %s; ending\n",
                                    g_szDisplayName[0] != '\0' ? g_szDisplayName : "");
        if (n > 0) {
            // One write, so the line is never cut by another thread's output.
            ssize_t nIgnored = write(STDERR_FILENO, szLine, static_cast<size_t>(n));
            (void)nIgnored;
        }
    }
    if (!RunFlushesOnce() && !g_bFlushesDone.load()) {
        // Another thread is in the flushes. The main thread leaves the ending to the watcher;
        // the watcher waits for the main thread's flushes as long as it may.
        if (!t_bOnWatcher)
            Park();
        while (!g_bFlushesDone.load() && MonotonicMs() - g_nLostAtMs.load() < kLastResortMs)
            usleep(kWatchTickMs * 1000);
    }
    _exit(kLostDisplayStatus);
}

// Xlib calls this when the connection is gone; it must never return into Xlib, whose default
// handler would exit through the static destructors and so into the dead connection again.
int OnXIoError(Display* pDisplay) {
    if (getpid() != g_nOwnerPid)
        _exit(kLostDisplayStatus);  // SDL's message-box helper: it has nothing to save
    if (g_szDisplayName[0] == '\0' && pDisplay != nullptr) {
        std::snprintf(g_szDisplayName, sizeof g_szDisplayName, "%s", DisplayString(pDisplay));
    }
    EndLostDisplay();
}

// ---- Requests to end ----------------------------------------------------------------------

void OnEndingSignal(int nSignal) {
    if (getpid() != g_nOwnerPid) {
        // SDL's message-box helper inherited this handler: it simply ends.
        signal(nSignal, SIG_DFL);
        raise(nSignal);
        return;
    }
    const int nSavedErrno = errno;
    int nNone = 0;
    if (g_nSignal.load() == 0) {
        g_nSignalAtMs.store(MonotonicMs());
        g_nSignal.compare_exchange_strong(nNone, nSignal);
    }
    WakeWatcher();
    errno = nSavedErrno;
}

// Ends the program on the main thread the way quitting does: the sound released, the flushes
// run, then exit with the static objects destroyed and the display closed last.
[[noreturn]] void EndOnRequest() {
    if (g_bFlushesClaimed.load())
        Park();  // the watcher has taken the ending over
    HostCloseAudio();
    if (!RunFlushesOnce())
        Park();
    std::exit(kRequestedStatus);
}

// Ends the processes SDL forked to show a message box; the box then returns at once.
void CloseMessageBoxes() {
    DIR* pDir = opendir("/proc");
    if (pDir == nullptr)
        return;
    while (dirent* pEntry = readdir(pDir)) {
        char* pEnd = nullptr;
        const long nPid = std::strtol(pEntry->d_name, &pEnd, 10);
        if (nPid <= 0 || *pEnd != '\0')
            continue;
        char szPath[64];
        std::snprintf(szPath, sizeof szPath, "/proc/%ld/stat", nPid);
        FILE* pFile = std::fopen(szPath, "r");
        if (pFile == nullptr)
            continue;
        char szStat[512];
        const size_t nRead = std::fread(szStat, 1, sizeof szStat - 1, pFile);
        std::fclose(pFile);
        szStat[nRead] = '\0';
        // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
        const char* pAfterName = std::strrchr(szStat, ')');
        char cState = 0;
        long nParent = 0;
        if (pAfterName != nullptr &&
            std::sscanf(pAfterName + 1, " %c %ld", &cState, &nParent) == 2 &&
            nParent == static_cast<long>(g_nOwnerPid)) {
            kill(static_cast<pid_t>(nPid), SIGKILL);
        }
    }
    closedir(pDir);
}

// ---- The watcher thread ---------------------------------------------------------------------

void Watch() {
    t_bOnWatcher = true;
    // Signals go to the game's own threads; this one only reacts to what they note.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    for (;;) {
        pollfd aFds[2] = {{g_aWakePipe[0], POLLIN, 0}, {-1, 0, 0}};
        const int fd = g_nDisplayFd.load();
        nfds_t nFds = 1;
        if (fd >= 0 && !g_bDisplayLost.load()) {
            aFds[1] = pollfd{fd, POLLRDHUP, 0};
            nFds = 2;
        }
        const bool bPending = g_nSignal.load() != 0 || g_bDisplayLost.load();
        const int nReady = poll(aFds, nFds, bPending ? kWatchTickMs : -1);
        if (nReady > 0 && (aFds[0].revents & POLLIN) != 0) {
            char aBytes[64];
            while (read(g_aWakePipe[0], aBytes, sizeof aBytes) > 0) {
            }
        }
        if (nFds == 2 && fd == g_nDisplayFd.load()) {
            int nExpected = fd;
            if ((aFds[1].revents & POLLNVAL) != 0)
                g_nDisplayFd.compare_exchange_strong(nExpected, -1);
            else if ((aFds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
                NoteDisplayLost();
        }

        const int64_t nNow = MonotonicMs();
        const bool bSignal = g_nSignal.load() != 0;
        const bool bLost = g_bDisplayLost.load();
        if (bSignal && g_bMessageBoxShown.load())
            CloseMessageBoxes();
        if (g_bDisplayClosed.load())
            continue;  // the ending has passed everything that could hold it up
        if (bLost && nNow - g_nLostAtMs.load() >= kTakeOverMs)
            EndLostDisplay();
        if (bSignal && nNow - g_nSignalAtMs.load() >= kTakeOverMs && RunFlushesOnce())
            _exit(kRequestedStatus);
        if (bSignal && nNow - g_nSignalAtMs.load() >= kLastResortMs)
            _exit(kRequestedStatus);
    }
}

}  // namespace

// ---- For the whole program --------------------------------------------------------------------

void HostSdlAtShutdown(void (*pfnFlush)()) {
    if (pfnFlush == nullptr || g_bFlushesClaimed.load())
        return;
    const int nCount = g_nFlushes.load();
    for (int i = 0; i < nCount; ++i) {
        if (g_apfnFlushes[i] == pfnFlush)
            return;
    }
    if (nCount >= kMaxFlushes) {
        std::fprintf(stderr, "corvale: too many shutdown flushes; one is not registered\n");
        return;
    }
    g_apfnFlushes[nCount] = pfnFlush;
    g_nFlushes.store(nCount + 1);
    // Registered again each time, so that a normal exit runs the flushes before the static
    // objects made before this registration are destroyed.
    std::atexit(FlushAtExit);
}

// ---- For the other parts of the SDL host ----------------------------------------------------

void HostSdlStartLifecycle() {
    if (g_bStarted.exchange(true))
        return;
    g_nOwnerPid = getpid();
    if (pipe2(g_aWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_aWakePipe[0] = -1;
        g_aWakePipe[1] = -1;
    }
    // SDL would turn SIGTERM and SIGINT into its quit event only when the main loop reads it;
    // these handlers reach the waits too.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int nSignal : kEndingSignals)
        sigaction(nSignal, &action, nullptr);
    XSetIOErrorHandler(OnXIoError);
    if (g_aWakePipe[0] >= 0)
        std::thread(Watch).detach();
}

void HostSdlWatchDisplay(SDL_Window* pWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (pWindow == nullptr || !SDL_GetWindowWMInfo(pWindow, &info) ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
        return;
    }
    Display* pDisplay = info.info.x11.display;
    std::snprintf(g_szDisplayName, sizeof g_szDisplayName, "%s", DisplayString(pDisplay));
    g_nDisplayFd.store(ConnectionNumber(pDisplay));
    WakeWatcher();
}

void HostSdlForgetDisplay() {
    g_nDisplayFd.store(-1);
    WakeWatcher();
}

void HostSdlDisplayClosed() {
    g_bDisplayClosed.store(true);
}

void HostSdlEndIfDisplayLost() {
    if (g_bDisplayLost.load() || SocketHungUp(g_nDisplayFd.load()))
        EndLostDisplay();
}

void HostSdlNoticeEnding() {
    if (g_bDisplayLost.load(std::memory_order_relaxed))
        EndLostDisplay();
    if (g_nSignal.load(std::memory_order_relaxed) == 0 || g_bFlushesClaimed.load())
        return;
    if (!g_bQuitQueued.exchange(true)) {
        // The main loop takes this as the window's close request, as it would SDL's own.
        SDL_Event ev = {};
        ev.type = SDL_QUIT;
        SDL_PushEvent(&ev);
    }
    if (MonotonicMs() - g_nSignalAtMs.load() >= kQuitGraceMs)
        EndOnRequest();
}

void HostSdlBeginMessageBox() {
    HostSdlStartLifecycle();
    g_bMessageBoxShown.store(true);
    HostSdlEndIfAsked();
}

void HostSdlEndMessageBox() {
    g_bMessageBoxShown.store(false);
    HostSdlEndIfAsked();
}

void HostSdlEndIfAsked() {
    HostSdlEndIfDisplayLost();
    if (g_nSignal.load() != 0 && !g_bFlushesClaimed.load())
        EndOnRequest();
}
