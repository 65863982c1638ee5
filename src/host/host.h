// The seam between the game and the machine it runs on. Two hosts implement it: the SDL host
// (a real window, keyboard, mouse and sound) linked into the game, and the test host (a driven
// clock, scripted input, recorded output) linked into the tests and the headless runner.
#pragma once

#include <cstdint>

#include "host/types.h"

struct SDL_Surface;

// ---- Window and display ---------------------------------------------------------------------

// Creates the game's one window, borderless over the desktop, with the system cursor hidden.
// Returns null when no window can be made.
HWND HostCreateWindow(const char* szTitle);

// Opens the display on the window: full screen (desktop full screen, the picture scaled with its
// aspect kept and crisp pixels) or a window of the given size. FALSE when it cannot.
BOOL HostOpenDisplay(HWND hWnd, int nWidth, int nHeight, BOOL bFullScreen);

// The back buffer's content version. nVersion changes whenever the game changes the buffer's
// pixels: a buffer of the version shown last holds the picture shown last, and a host need not
// look at it again. When nChangedTo is nVersion, the pixels of that version are those of version
// nChangedFrom in every row but rows nFirstRow to nEndRow - 1: a host that shows version
// nChangedFrom need look at those rows only.
struct HostContentVersion {
    uint64_t nVersion = 0;  // first: a reader of a plain uint64_t reads the version
    uint64_t nChangedFrom = 0;
    uint64_t nChangedTo = 0;
    int32_t nFirstRow = 0;
    int32_t nEndRow = 0;
};

// Shows the back buffer as a whole. The buffer is only read, never cleared. Its userdata, when
// not null, points at its HostContentVersion.
void HostPresent(SDL_Surface* pBackBuffer);

// Closes the display and the window; nothing of the host's video side is used afterwards.
void HostCloseDisplay();

// Where the window's client area lies on the desktop, in desktop pixels.
void HostClientRect(HWND hWnd, RECT* prc);

// The desktop's size in pixels.
void HostScreenSize(int* pnWidth, int* pnHeight);

// ---- Window messages ------------------------------------------------------------------------

enum HostMessageType {
    HM_NONE = 0,
    HM_MOVE,     // the window moved
    HM_SIZE,     // the window changed size
    HM_KEYDOWN,  // a key went down; nKey holds its virtual-key code (VK_ESCAPE for Escape)
    HM_DESTROY,  // the window is going away (closed, or the process was asked to quit)
    HM_QUIT,     // the quit message; nExitCode holds its code
    HM_OTHER,    // anything else the game does not handle
};

struct HostMessage {
    int nType;
    int nKey;
    int nExitCode;
};

// TRUE when a message is waiting; takes nothing out of the queue.
BOOL HostPeekMessage();

// Takes the next message (waiting for one if none is queued). Returns FALSE for the quit
// message, which comes only after every message queued before it.
BOOL HostGetMessage(HostMessage* pMsg);

// Queues the quit message with an exit code.
void HostPostQuit(int nExitCode);

// ---- Keyboard -------------------------------------------------------------------------------

// Takes the keyboard for reading; FALSE while the window is not in front.
BOOL HostAcquireKeyboard();

// Fills 256 key states indexed by DirectInput key code, bit 7 set for a key that is down.
// Returns S_OK; DIERR_INPUTLOST on the first read after the window lost the front, or
// DIERR_NOTACQUIRED while the keyboard is not acquired. On failure abKeys is left untouched.
// Refreshes the key states without taking window messages out of the queue.
HRESULT HostReadKeyboard(unsigned char abKeys[256]);

// ---- Who is at the controls -----------------------------------------------------------------

// In a duel two people share the game and each control reaches only the tank whose turn it is
// (with two gamepads, each drives its own tank). The game tells the host how to learn whose turn
// that is; the function answers 0 while either person may act (outside a duel, on the banners),
// 1 or 2 while it is the first or the second tank's turn. Null: always 0.
void HostSetActingSide(int (*pfnActingSide)());
// What that function answers now.
int HostActingSide();

// ---- Mouse ----------------------------------------------------------------------------------

// The cursor in back-buffer pixels; it may lie outside the picture (in the letterbox).
void HostCursorPos(int* px, int* py);

// ---- Time -----------------------------------------------------------------------------------

// Milliseconds since the program started; wraps after 2^32.
DWORD HostMilliseconds();

// The calendar time in whole seconds, as time(NULL) gives it.
int64_t HostCalendarSeconds();

// ---- Messages for the player and the developer ---------------------------------------------

// Shows a message box with an OK button and returns when it was confirmed.
void HostMessageBox(HWND hOwner, const char* szText, const char* szCaption);

// Text for the developer; the player never sees it.
void HostDebugText(const char* szText);

// ---- Sound ----------------------------------------------------------------------------------

// The sample format the mixer plays: frequency in Hz, an SDL audio format value, channels.
struct HostAudioFormat {
    int nFrequency;
    uint16_t wFormat;
    int nChannels;
};

// Opens the sound device with nVoices independent voices. FALSE when there is no device.
BOOL HostOpenAudio(int nVoices, HostAudioFormat* pFormat);

// Stops every voice, forgets their samples and closes the device.
void HostCloseAudio();

// Gives voice nVoice a copy of samples in the device's format (replacing what it held).
BOOL HostSetVoice(int nVoice, const uint8_t* pSamples, uint32_t nBytes);

// Plays a voice once from its first sample (restarting it if it is playing).
void HostPlayVoice(int nVoice);
void HostStopVoice(int nVoice);
BOOL HostIsVoicePlaying(int nVoice);

// ---- Designed steps without a counterpart here ------------------------------------------------

// Some set-up steps of the original design (the keyboard's device set-up, the sound device's
// cooperative level, the music objects) have no real counterpart on Linux. They ask the host
// whether they succeed: the SDL host always says yes, the test host can refuse any of them.
enum HostStep {
    HS_INPUT_CREATE = 0,        // the input object
    HS_KEYBOARD_DEVICE,         // the keyboard device
    HS_KEYBOARD_FORMAT,         // the keyboard's data format
    HS_KEYBOARD_COOPERATIVE,    // the keyboard's cooperative level
    HS_SOUND_COOPERATIVE,       // the sound device's cooperative level
    HS_MUSIC_INSTANCE,          // the music object
    HS_MUSIC_SET_SOUND,         // handing the sound device to the music object
    HS_MUSIC_PERFORMANCE,       // creating the performance
    HS_MUSIC_PERFORMANCE_INIT,  // initialising the performance
    HS_MUSIC_AUTODOWNLOAD,      // the performance's automatic instrument download
    HS_MUSIC_DEFAULT_PORT,      // finding the default port
    HS_MUSIC_CREATE_PORT,       // creating a port
    HS_MUSIC_PORT_CAPS,         // reading a port's capabilities
    HS_MUSIC_ENUM_PORT,         // enumerating the ports
    HS_MUSIC_LOADER,            // creating the loader
    HS_MUSIC_ADD_PORT,          // adding the port to the performance
    HS_MUSIC_ASSIGN_CHANNELS,   // assigning the channel block
    HS_COUNT
};

BOOL HostStepSucceeds(int nStep);

// The synthesizer ports the music object offers, as the machine reports them. Nothing plays
// music, so the SDL host reports one software synthesizer: an output port that plays DLS
// instruments through the sound device.
struct HostMusicPort {
    uint32_t dwClass;  // 1: an output port
    uint32_t dwFlags;  // 0x1: plays DLS instruments; 0x80: connected to the sound device
    BOOL bOpens;       // FALSE: the port is listed but cannot be created
};

// Copies up to nMax ports, in the order they are enumerated, and returns how many there are.
// *pnDefault gets the index of the default port, -1 when there is none.
int HostMusicPorts(HostMusicPort* pPorts, int nMax, int* pnDefault);
