/*
 * Plays the machine behind the game's host calls, with all but the music ports kept in one State
 * object. The Live functions work out answers from it, and the Host functions near the end hand
 * those answers to the replay; a few, such as closing and posting a quit, act on the state
 * directly. The testhost functions set what the game will be told and read back what it did. Time
 * is simulated: reads and presents move it, and voices end by it. Hooks run inside the host calls,
 * so a test can act in the middle of a game loop.
 */
#include "test_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "host/pace/frame_pacer.h"
#include "host/pace/poll_pace.h"
#include "host/pace/shown_frame.h"
#include "host/replay/host_replay.h"
#include "platform/texts.h"
#include "test_host_music.h"

namespace {

// The size of State::voices. LiveOpenAudio refuses more, so an index below nVoices stays inside
// the array.
constexpr int kMaxVoices = 64;

// One sound voice without sound: whether it still plays is worked out from its start, its length
// and the clock. bPlaying can be out of date until UpdateVoices runs.
struct Voice {
    std::vector<uint8_t> samples;
    bool bPlaying = false;
    uint32_t nStartMs = 0;
    uint32_t nLengthMs = 0;
    int nPlays = 0;
};

// The SDL host's pacing rules over a simulated clock.
struct PacedClockState {
    // Declared before the three pacers built from it, because members are initialised in the order
    // of their declaration.
    SimPaceClock clock;
    FramePacer frames{clock};
    ClockReadPace milliseconds{clock};
    KeyReadPace keys{clock};
    int64_t nStartNs = 0;
    uint32_t nBaseMs = 0;
    int64_t nPresentCostNs = 3 * kNsPerMs;
    int64_t nKeyReadCostNs = 20000;
    std::vector<int64_t> presentTimes;
};

struct State {
    // Null means the plain clock, moved by nReadTick and nFrameMs; the functions that move time
    // branch on this pointer.
    std::unique_ptr<PacedClockState> paced;
    uint32_t nClock = 0;
    uint32_t nReadTick = 1;
    uint32_t nFrameMs = 16;
    int64_t nCalendarStart = 1000000000;
    std::function<void()> clockReadHook;
    bool bWindowAvailable = true;
    bool bDisplayAvailable = true;

    unsigned char abKeys[256] = {};
    bool bForeground = true;
    bool bAcquired = false;
    // Set when the window leaves the front while the keyboard is acquired. The next read reports
    // the loss once and clears it; acquiring again clears it too.
    bool bLostSinceRead = false;
    std::function<void()> keyReadHook;

    int nCursorX = 320;
    int nCursorY = 240;

    std::deque<HostMessage> queue;
    // A posted quit is kept apart from the queue, so that it can wait until the queue is empty.
    bool bQuitPosted = false;
    int nQuitCode = 0;
    int nLastExitCode = -1;
    int nQuitsPosted = 0;

    std::vector<testhost::MessageBoxRecord> boxes;
    std::vector<std::string> debugTexts;
    std::function<void(const testhost::MessageBoxRecord&)> boxHook;

    bool bWindow = false;
    bool bDisplay = false;
    bool bFullScreen = false;
    int nPresentCount = 0;
    std::vector<uint16_t> present;
    // What the SDL host would have shown: a frame the same as the last shown is skipped, and
    // the window's picture comes back at the next host call after it was lost.
    ShownFrame shown;
    // The window is owed a picture, either because a new frame differs or because the old one was
    // lost.
    bool bPictureWanted = false;
    int nShownCount = 0;
    int nReshowCount = 0;
    std::vector<uint16_t> windowPicture;
    int nPresentWidth = 0;
    int nPresentHeight = 0;
    std::function<void()> presentHook;
    RECT rcClient = {0, 0, 640, 480};
    int nScreenWidth = 640;
    int nScreenHeight = 480;

    bool abFail[HS_COUNT] = {};

    bool bAudioAvailable = true;
    bool bAudioOpen = false;
    int nVoices = 0;
    HostAudioFormat format = {22050, AUDIO_S16LSB, 1};
    Voice voices[kMaxVoices];
};

// Built on first use, so the globals of other files may call the host before main starts.
State& S() {
    static State* s = new State;  // never destroyed: globals may use the host at exit
    return *s;
}

// Paced, the millisecond clock follows the simulated time.
void SyncPacedClock() {
    State& s = S();
    // Whole milliseconds since paced time began, rounded down, on top of the clock's value at that
    // moment: with a base of 500 and 3900000 ns gone by, nClock becomes 503.
    if (s.paced)
        s.nClock = s.paced->nBaseMs +
                   static_cast<uint32_t>((s.paced->clock.Peek() - s.paced->nStartNs) / kNsPerMs);
}

// Shows the kept frame again if the window lost its picture, as the SDL host does in its own
// calls during the game's waits.
void ShowWantedPicture() {
    State& s = S();
    // With no frame kept yet the request stays set, and the first present meets it.
    if (!s.bPictureWanted || s.shown.Empty())
        return;
    s.bPictureWanted = false;
    // Reads the pixels as one unbroken run, which relies on LivePresent keeping its frames with a
    // pitch of exactly two bytes a pixel.
    const uint16_t* p = reinterpret_cast<const uint16_t*>(s.shown.Pixels());
    s.windowPicture.assign(p, p + static_cast<size_t>(s.shown.Width()) * s.shown.Height());
    ++s.nShownCount;
    ++s.nReshowCount;
}

// Ends the voices whose time is up. The unsigned difference stays right when the clock wraps: a
// start at 0xFFFFFFF0 and a clock of 0x10 give 32 ms.
void UpdateVoices() {
    State& s = S();
    for (int i = 0; i < s.nVoices; ++i) {
        Voice& v = s.voices[i];
        if (v.bPlaying && s.nClock - v.nStartMs >= v.nLengthMs)
            v.bPlaying = false;
    }
}

// Rounds up, so that a short sound still lasts a moment: at 22050 Hz, 16-bit mono, 100 bytes are
// 50 frames or 2.27 ms, which gives 3. An incomplete last frame is dropped, and the 64-bit product
// cannot overflow for long sounds.
uint32_t LengthMs(uint32_t nBytes) {
    const HostAudioFormat& f = S().format;
    const uint32_t nFrameBytes = (SDL_AUDIO_BITSIZE(f.wFormat) / 8) * f.nChannels;
    if (nFrameBytes == 0 || f.nFrequency <= 0)
        return 0;
    const uint64_t nFrames = nBytes / nFrameBytes;
    return static_cast<uint32_t>((nFrames * 1000 + f.nFrequency - 1) / f.nFrequency);
}

}  // namespace

// ---- The host services -----------------------------------------------------------------------

static HWND LiveCreateWindow() {
    if (!S().bWindowAvailable)
        return nullptr;
    S().bWindow = true;
    // Callers need only a handle that is not null; the host functions here ignore the handles
    // passed to them.
    return reinterpret_cast<HWND>(&S());
}

static BOOL LiveOpenDisplay(BOOL bFullScreen) {
    if (!S().bDisplayAvailable)
        return FALSE;
    S().bDisplay = true;
    S().bFullScreen = bFullScreen != 0;
    return TRUE;
}

// Copies the back buffer, decides whether the window would show it, moves the time on and calls
// the hook, in that order. A null surface or one that is not 16-bit still counts as a present and
// takes its time, but leaves the last picture as it was.
static void LivePresent(SDL_Surface* pBack) {
    State& s = S();
    if (pBack != nullptr && pBack->format->BytesPerPixel == 2) {
        s.nPresentWidth = pBack->w;
        s.nPresentHeight = pBack->h;
        s.present.resize(static_cast<size_t>(pBack->w) * pBack->h);
        SDL_LockSurface(pBack);
        for (int y = 0; y < pBack->h; ++y) {
            // Row by row, because a surface's pitch may be wider than its pixels, while the copy
            // has no padding.
            std::memcpy(&s.present[static_cast<size_t>(y) * pBack->w],
                        static_cast<const uint8_t*>(pBack->pixels) + y * pBack->pitch,
                        static_cast<size_t>(pBack->w) * 2);
        }
        SDL_UnlockSurface(pBack);
    }
    ++s.nPresentCount;
    if (pBack != nullptr && pBack->format->BytesPerPixel == 2) {
        const int nPitch = s.nPresentWidth * 2;
        // A frame equal to the kept one is shown only if the window had lost its picture;
        // otherwise just the count and the clock move.
        if (s.shown.Differs(s.present.data(), nPitch, s.nPresentWidth, s.nPresentHeight, 2)) {
            s.shown.Keep(s.present.data(), nPitch, s.nPresentWidth, s.nPresentHeight, 2);
            s.bPictureWanted = true;
        }
        if (s.bPictureWanted) {
            s.bPictureWanted = false;
            s.windowPicture = s.present;
            ++s.nShownCount;
        }
    }
    if (s.paced) {
        // The moment is recorded before the cost of the present is spent, so the times show when
        // the wait ended and not when the work was done.
        s.paced->presentTimes.push_back(s.paced->frames.WaitForFrame());
        s.paced->clock.Spend(s.paced->nPresentCostNs);
        SyncPacedClock();
    } else {
        s.nClock += s.nFrameMs;
    }
    // Last, so the hook sees this present's picture, counts and clock.
    if (s.presentHook)
        s.presentHook();
}

// The full-screen flag and the recorded pictures stay, so a test can still read them after the
// game has closed its display.
void HostCloseDisplay() {
    S().bDisplay = false;
    S().bWindow = false;
}

static void LiveClientRect(RECT* prc) {
    *prc = S().rcClient;
}

static void LiveScreenSize(int* pnWidth, int* pnHeight) {
    *pnWidth = S().nScreenWidth;
    *pnHeight = S().nScreenHeight;
}

static BOOL LivePeekMessage() {
    return !S().queue.empty() || S().bQuitPosted;
}

// Gives out the queued messages first, even those pushed after the quit was posted, then the quit,
// once. FALSE is returned for the quit alone.
static BOOL LiveGetMessage(HostMessage* pMsg) {
    State& s = S();
    if (!s.queue.empty()) {
        *pMsg = s.queue.front();
        s.queue.pop_front();
        return TRUE;
    }
    if (s.bQuitPosted) {
        s.bQuitPosted = false;
        *pMsg = HostMessage{HM_QUIT, 0, s.nQuitCode};
        s.nLastExitCode = s.nQuitCode;
        return FALSE;
    }
    // A real host would wait here; with nothing scripted that would never end.
    *pMsg = HostMessage{HM_NONE, 0, 0};
    return TRUE;
}

// A second post before the quit is taken replaces its code: posting 1 and then 2 delivers one quit
// with code 2, while nQuitsPosted is 2.
void HostPostQuit(int nExitCode) {
    S().bQuitPosted = true;
    S().nQuitCode = nExitCode;
    ++S().nQuitsPosted;
}

static BOOL LiveAcquireKeyboard() {
    State& s = S();
    if (!s.bForeground)
        return FALSE;
    s.bAcquired = true;
    s.bLostSinceRead = false;
    return TRUE;
}

// The order matters: time passes first, then the hook acts, and only then is the keyboard's state
// looked at. A key pressed or a window sent back by the hook therefore counts in this very read.
// When the read fails, abKeys is left untouched.
static HRESULT LiveReadKeyboard(unsigned char abKeys[256]) {
    State& s = S();
    ShowWantedPicture();
    if (s.paced) {
        s.paced->keys.BeforeRead();
        s.paced->clock.Spend(s.paced->nKeyReadCostNs);
        SyncPacedClock();
    }
    if (s.keyReadHook)
        s.keyReadHook();
    // The first read after the loss says so; later ones say not acquired until the game acquires
    // the keyboard again.
    if (s.bLostSinceRead) {
        s.bLostSinceRead = false;
        return DIERR_INPUTLOST;
    }
    if (!s.bAcquired)
        return DIERR_NOTACQUIRED;
    std::memcpy(abKeys, s.abKeys, 256);
    return S_OK;
}

static void LiveCursorPos(int* px, int* py) {
    *px = S().nCursorX;
    *py = S().nCursorY;
}

// Unpaced, the caller gets the time before the tick: at 100 with a tick of 1 it reads 100, and the
// hook already sees 101. Paced, the read itself may sleep, and nClock takes the value returned.
// The answer is held in a local, so a hook that moves the clock affects only later reads.
static DWORD LiveMilliseconds() {
    State& s = S();
    ShowWantedPicture();
    if (s.paced) {
        const uint32_t nNow =
            s.paced->nBaseMs + static_cast<uint32_t>(s.paced->milliseconds.Read());
        s.nClock = nNow;
        if (s.clockReadHook)
            s.clockReadHook();
        return nNow;
    }
    const uint32_t nNow = s.nClock;
    s.nClock += s.nReadTick;
    if (s.clockReadHook)
        s.clockReadHook();
    return nNow;
}

static int64_t LiveCalendarSeconds() {
    return S().nCalendarStart + S().nClock / 1000;
}

void HostMessageBox(HWND, const char* szText, const char* szCaption) {
    State& s = S();
    s.boxes.push_back({szText ? szText : "", szCaption ? szCaption : ""});
    // The hook gets a reference into the list, which holds only until another box is recorded or
    // the records are cleared.
    if (s.boxHook)
        s.boxHook(s.boxes.back());
}

void HostDebugText(const char* szText) {
    S().debugTexts.push_back(szText ? szText : "");
}

static BOOL LiveOpenAudio(int nVoices, HostAudioFormat* pFormat) {
    State& s = S();
    if (!s.bAudioAvailable || nVoices < 0 || nVoices > kMaxVoices)
        return FALSE;
    s.bAudioOpen = true;
    s.nVoices = nVoices;
    // Clears the whole array and not just the voices asked for, so play counts start from zero at
    // every opening.
    for (Voice& v : s.voices)
        v = Voice();
    *pFormat = s.format;
    return TRUE;
}

// Samples go but play counts stay until the next opening. With nVoices at 0, later voice calls are
// turned away by their range checks.
void HostCloseAudio() {
    State& s = S();
    s.bAudioOpen = false;
    for (Voice& v : s.voices) {
        v.bPlaying = false;
        v.samples.clear();
    }
    s.nVoices = 0;
}

static BOOL LiveSetVoice(int nVoice, const uint8_t* pSamples, uint32_t nBytes) {
    State& s = S();
    if (!s.bAudioOpen || nVoice < 0 || nVoice >= s.nVoices)
        return FALSE;
    Voice& v = s.voices[nVoice];
    // The host keeps its own copy, so the caller may free its buffer. New samples stop the voice,
    // but its play count goes on.
    v.samples.assign(pSamples, pSamples + nBytes);
    v.bPlaying = false;
    v.nLengthMs = LengthMs(nBytes);
    return TRUE;
}

void HostPlayVoice(int nVoice) {
    State& s = S();
    if (!s.bAudioOpen || nVoice < 0 || nVoice >= s.nVoices)
        return;
    Voice& v = s.voices[nVoice];
    // An empty voice never plays, yet the call is still counted. Playing a voice that is already
    // sounding starts it again from the beginning.
    v.bPlaying = v.nLengthMs > 0;
    v.nStartMs = s.nClock;
    ++v.nPlays;
}

void HostStopVoice(int nVoice) {
    State& s = S();
    if (nVoice < 0 || nVoice >= s.nVoices)
        return;
    s.voices[nVoice].bPlaying = false;
}

static BOOL LiveIsVoicePlaying(int nVoice) {
    State& s = S();
    if (!s.bAudioOpen || nVoice < 0 || nVoice >= s.nVoices)
        return FALSE;
    UpdateVoices();
    return s.voices[nVoice].bPlaying ? TRUE : FALSE;
}

static BOOL LiveStepSucceeds(int nStep) {
    if (nStep < 0 || nStep >= HS_COUNT)
        return FALSE;
    return S().abFail[nStep] ? FALSE : TRUE;
}

// ---- The seam: every answer passes the replay, recorded or played back ---------------------

HWND HostCreateWindow(const char*) {
    // The Acted calls receive an answer already worked out, so the Live function has run by then.
    // The Ask calls receive a function instead, and leave it to the replay to call it.
    return replay::ActedWindow(LiveCreateWindow());
}
BOOL HostOpenDisplay(HWND, int, int, BOOL bFullScreen) {
    return replay::ActedBool(replay::Q_OPEN_DISPLAY, LiveOpenDisplay(bFullScreen));
}
void HostPresent(SDL_Surface* pBack) {
    LivePresent(pBack);
    replay::Presented();
}
void HostClientRect(HWND, RECT* prc) {
    replay::AskRect(prc, [&] { LiveClientRect(prc); });
}
void HostScreenSize(int* pnWidth, int* pnHeight) {
    replay::AskPair(replay::Q_SCREEN_SIZE, pnWidth, pnHeight,
                    [&] { LiveScreenSize(pnWidth, pnHeight); });
}
BOOL HostPeekMessage() {
    return replay::AskBool(replay::Q_PEEK_MESSAGE, 0, LivePeekMessage);
}
BOOL HostGetMessage(HostMessage* pMsg) {
    return replay::AskMessage(pMsg, [&] { return LiveGetMessage(pMsg); });
}
BOOL HostAcquireKeyboard() {
    return replay::AskBool(replay::Q_ACQUIRE_KEYBOARD, 0, LiveAcquireKeyboard);
}
HRESULT HostReadKeyboard(unsigned char abKeys[256]) {
    return replay::AskKeys(abKeys, [&] { return LiveReadKeyboard(abKeys); });
}
void HostCursorPos(int* px, int* py) {
    replay::AskPair(replay::Q_CURSOR, px, py, [&] { LiveCursorPos(px, py); });
}
DWORD HostMilliseconds() {
    return replay::AskClock(LiveMilliseconds);
}
int64_t HostCalendarSeconds() {
    return replay::AskCalendar(LiveCalendarSeconds);
}
BOOL HostOpenAudio(int nVoices, HostAudioFormat* pFormat) {
    return replay::ActedAudio(LiveOpenAudio(nVoices, pFormat), pFormat);
}
BOOL HostSetVoice(int nVoice, const uint8_t* pSamples, uint32_t nBytes) {
    return replay::ActedBool(replay::Q_SET_VOICE, LiveSetVoice(nVoice, pSamples, nBytes), nVoice);
}
BOOL HostIsVoicePlaying(int nVoice) {
    return replay::AskBool(replay::Q_VOICE_PLAYING, nVoice,
                           [&] { return LiveIsVoicePlaying(nVoice); });
}
BOOL HostStepSucceeds(int nStep) {
    return replay::AskBool(replay::Q_STEP, nStep, [&] { return LiveStepSucceeds(nStep); });
}

// ---- What the tests drive and read ---------------------------------------------------------

namespace testhost {

// Assigns into the same State object, so its address, which serves as the window handle, does not
// change. Paced time and all hooks go with the old contents; the music ports live in another file
// and need their own reset.
void Reset() {
    State& s = S();
    s = State();
    ResetMusicPorts();
    UseDesignedLanguage();
}

void UseDesignedLanguage() {
#ifdef CORVALE_TEST_LOCALE_DIR
    // As a player whose LANG is ko_KR.UTF-8 and nothing else says otherwise.
    const texts::Environment korean = [](const char* szName) -> const char* {
        // Answers for LANG alone, so the settings of the machine running the tests cannot change
        // the language.
        return std::strcmp(szName, "LANG") == 0 ? "ko_KR.UTF-8" : nullptr;
    };
    const texts::LanguageInUse inUse = texts::UsePlayerLanguage({CORVALE_TEST_LOCALE_DIR}, korean);
    // Stops at once, since tests that compare texts would otherwise fail one by one for a reason
    // hard to see.
    if (inUse.sName.empty()) {
        std::fprintf(stderr, "test host: no Korean catalogue in %s%s%s\n", CORVALE_TEST_LOCALE_DIR,
                     inUse.sError.empty() ? "" : ": ", inUse.sError.c_str());
        std::abort();
    }
#else
    texts::UseMessageIds();
#endif
}

void SetClock(uint32_t nMs) {
    // In paced time this lasts only until the next paced step works the clock out again. Set it
    // before turning paced time on, and it becomes the base.
    S().nClock = nMs;
}
void AdvanceClock(uint32_t nMs) {
    State& s = S();
    if (s.paced) {
        // Counted as time awake, not as sleep.
        s.paced->clock.Spend(static_cast<int64_t>(nMs) * kNsPerMs);
        SyncPacedClock();
        return;
    }
    s.nClock += nMs;
}
uint32_t Clock() {
    return S().nClock;
}
void SetReadTick(uint32_t nMs) {
    S().nReadTick = nMs;
}
void SetFrameMs(uint32_t nMs) {
    S().nFrameMs = nMs;
}
void SetCalendarStart(int64_t nSeconds) {
    S().nCalendarStart = nSeconds;
}
void SetClockReadHook(std::function<void()> fn) {
    S().clockReadHook = std::move(fn);
}

// Turning it on twice keeps the running clock and its records. Turning it off drops them and
// leaves nClock at its last value.
void UsePacedTime(bool bOn) {
    State& s = S();
    if (!bOn) {
        s.paced.reset();
        return;
    }
    if (s.paced)
        return;
    s.paced = std::make_unique<PacedClockState>();
    s.paced->nStartNs = s.paced->clock.Peek();
    s.paced->nBaseMs = s.nClock;
}
bool PacedTime() {
    return S().paced != nullptr;
}
SimPaceClock& PacedClock() {
    // Asking for the clock turns paced time on, as the two cost setters below do. The reference is
    // good until paced time is turned off or the host is reset.
    UsePacedTime(true);
    return S().paced->clock;
}
void SetPresentCostNs(int64_t nNs) {
    UsePacedTime(true);
    S().paced->nPresentCostNs = nNs;
}
void SetKeyReadCostNs(int64_t nNs) {
    UsePacedTime(true);
    S().paced->nKeyReadCostNs = nNs;
}
const std::vector<int64_t>& PresentTimes() {
    static const std::vector<int64_t> kNone;
    return S().paced ? S().paced->presentTimes : kNone;
}

void SetKey(int nKey, bool bDown) {
    // The high bit marks a key as down, as in DirectInput's key states. The mask keeps any number
    // inside the table.
    S().abKeys[nKey & 0xFF] = bDown ? 0x80 : 0;
}
void ReleaseAllKeys() {
    std::memset(S().abKeys, 0, sizeof S().abKeys);
}
bool IsKeyHeld(int nKey) {
    return (S().abKeys[nKey & 0xFF] & 0x80) != 0;
}

// Coming back to the front does not acquire the keyboard again; the game has to do that itself.
// Without an acquired keyboard there is nothing to lose, so no loss is reported.
void SetForeground(bool bForeground) {
    State& s = S();
    if (s.bForeground && !bForeground && s.bAcquired) {
        s.bAcquired = false;
        s.bLostSinceRead = true;
    }
    s.bForeground = bForeground;
}

bool IsKeyboardAcquired() {
    return S().bAcquired;
}
void SetKeyReadHook(std::function<void()> fn) {
    S().keyReadHook = std::move(fn);
}

void SetCursor(int x, int y) {
    S().nCursorX = x;
    S().nCursorY = y;
}

void PushMessage(int nType, int nKey) {
    S().queue.push_back(HostMessage{nType, nKey, 0});
}
size_t QueuedMessages() {
    return S().queue.size();
}
int LastExitCode() {
    return S().nLastExitCode;
}
int QuitsPosted() {
    return S().nQuitsPosted;
}

const std::vector<MessageBoxRecord>& MessageBoxes() {
    return S().boxes;
}
const std::vector<std::string>& DebugTexts() {
    return S().debugTexts;
}

// Clears only the boxes and the debug texts; counts and pictures stay.
void ClearRecords() {
    S().boxes.clear();
    S().debugTexts.clear();
}

bool WindowCreated() {
    return S().bWindow;
}
void SetWindowAvailable(bool bAvailable) {
    S().bWindowAvailable = bAvailable;
}
void SetDisplayAvailable(bool bAvailable) {
    S().bDisplayAvailable = bAvailable;
}
bool DisplayOpen() {
    return S().bDisplay;
}
bool DisplayFullScreen() {
    return S().bFullScreen;
}
int PresentCount() {
    return S().nPresentCount;
}
const std::vector<uint16_t>& LastPresent() {
    return S().present;
}
int PresentWidth() {
    return S().nPresentWidth;
}
int PresentHeight() {
    return S().nPresentHeight;
}

int ShownCount() {
    return S().nShownCount;
}
int ReshowCount() {
    return S().nReshowCount;
}
const std::vector<uint16_t>& WindowPicture() {
    return S().windowPicture;
}
void LoseWindowPicture() {
    State& s = S();
    // Blackened in place, so the picture keeps its size until it is shown again.
    std::fill(s.windowPicture.begin(), s.windowPicture.end(), uint16_t{0});
    s.bPictureWanted = true;
}

uint16_t PresentedPixel(int x, int y) {
    const State& s = S();
    // Outside the picture the answer is 0, the same as a black pixel; before the first present
    // that is every position.
    if (x < 0 || y < 0 || x >= s.nPresentWidth || y >= s.nPresentHeight)
        return 0;
    return s.present[static_cast<size_t>(y) * s.nPresentWidth + x];
}

void SetClientRect(const RECT& rc) {
    S().rcClient = rc;
}

void SetScreenSize(int nWidth, int nHeight) {
    S().nScreenWidth = nWidth;
    S().nScreenHeight = nHeight;
}

void SetPresentHook(std::function<void()> fn) {
    S().presentHook = std::move(fn);
}
void SetMessageBoxHook(std::function<void(const MessageBoxRecord&)> fn) {
    S().boxHook = std::move(fn);
}

void FailStep(int nStep, bool bFail) {
    if (nStep >= 0 && nStep < HS_COUNT)
        S().abFail[nStep] = bFail;
}

void SetAudioAvailable(bool bAvailable) {
    S().bAudioAvailable = bAvailable;
}
bool AudioOpen() {
    return S().bAudioOpen;
}
HostAudioFormat AudioFormat() {
    return S().format;
}

const std::vector<uint8_t>& VoiceSamples(int nVoice) {
    static const std::vector<uint8_t> kNone;
    // Checked against the whole array and not nVoices, so asking about a voice that is not open is
    // allowed.
    if (nVoice < 0 || nVoice >= kMaxVoices)
        return kNone;
    return S().voices[nVoice].samples;
}

int VoicePlayCount(int nVoice) {
    if (nVoice < 0 || nVoice >= kMaxVoices)
        return 0;
    return S().voices[nVoice].nPlays;
}

int VoiceCount() {
    return S().nVoices;
}

}  // namespace testhost
