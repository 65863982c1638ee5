// The test host: the game's host services with no window and no hardware. The test drives the
// clock, scripts keys, messages and the cursor, and reads back what the game showed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim_pace_clock.h"

namespace testhost {

struct MessageBoxRecord {
    std::string text;
    std::string caption;
};

// Back to a fresh machine: clock at 0, no keys down, window in front, nothing queued or
// recorded, every designed step succeeding, sound device present, hooks cleared, and the
// messages in the designed language (UseDesignedLanguage).
void Reset();
// The messages as a Korean locale shows them, the designed texts: the build's own catalogue,
// chosen as for LANG=ko_KR.UTF-8 by the game's own rules (ends the program where the build
// has no Korean catalogue). A test host built without the build's locale folder (the
// fuzzers') uses the message ids.
void UseDesignedLanguage();

// ---- Clock ----
// The clock moves by ReadTick on every HostMilliseconds() read and by FrameMs on every
// present, so busy waits always end.
void SetClock(uint32_t nMs);
void AdvanceClock(uint32_t nMs);
uint32_t Clock();
void SetReadTick(uint32_t nMs);           // default 1
void SetFrameMs(uint32_t nMs);            // default 16
void SetCalendarStart(int64_t nSeconds);  // calendar seconds at clock 0 (default 1000000000)
// Called on every HostMilliseconds() read, after the clock moved: the test acts between two
// passes of a busy loop.
void SetClockReadHook(std::function<void()> fn);

// ---- Paced time ----
// Off by default (the clock above, every trace as it always was). On, time runs on a
// simulated nanosecond clock through the SDL host's own pacing rules: a clock read that finds
// the same millisecond as the read before sleeps until the next one, a present waits for its
// moment on the 60-a-second grid, a key read right after another sleeps briefly. Sleeping
// costs no real time. HostMilliseconds then counts from the moment paced time was turned on,
// plus the clock's value at that moment; Clock() follows it.
void UsePacedTime(bool bOn = true);
bool PacedTime();
SimPaceClock& PacedClock();
// What one present costs awake (the upload and the show), default 3 ms; a key read 20 us.
void SetPresentCostNs(int64_t nNs);
void SetKeyReadCostNs(int64_t nNs);
// When each present was shown, in the paced clock's nanoseconds.
const std::vector<int64_t>& PresentTimes();

// ---- Keyboard ----
void SetKey(int nKey, bool bDown);
void ReleaseAllKeys();
bool IsKeyHeld(int nKey);
// The window in front or not: while not, reads fail (the first with "input lost") and
// acquiring fails.
void SetForeground(bool bForeground);
bool IsKeyboardAcquired();
// Called at the start of every keyboard read, before the key states are copied: a scripted
// player presses and releases keys here.
void SetKeyReadHook(std::function<void()> fn);

// ---- Mouse ----
void SetCursor(int x, int y);  // default (320, 240)

// ---- Messages ----
void PushMessage(int nType, int nKey = 0);
size_t QueuedMessages();
int LastExitCode();  // exit code of the last quit taken by HostGetMessage, -1 if none
int QuitsPosted();

// ---- Recorded output ----
const std::vector<MessageBoxRecord>& MessageBoxes();
const std::vector<std::string>& DebugTexts();
void ClearRecords();
bool WindowCreated();
// Whether the window and the display can be made (default: both can).
void SetWindowAvailable(bool bAvailable);
void SetDisplayAvailable(bool bAvailable);
bool DisplayOpen();
bool DisplayFullScreen();
int PresentCount();
// Frames the window really showed, as the SDL host decides: a present the same as the last
// frame shown is skipped (it only keeps the pace), and a window that lost its picture gets it
// back at the next host call (a present, a clock read, a key read), counted as a re-show.
int ShownCount();
int ReshowCount();
// What the window shows now, RGB565 like LastPresent; black after LoseWindowPicture until the
// picture is shown again.
const std::vector<uint16_t>& WindowPicture();
// The window system lost the window's picture (it was uncovered, resized, its render target
// lost).
void LoseWindowPicture();
// Pixels of the last present, RGB565, width x height row by row.
const std::vector<uint16_t>& LastPresent();
int PresentWidth();
int PresentHeight();
uint16_t PresentedPixel(int x, int y);
// What HostClientRect and HostScreenSize report (default: 0, 0, 640, 480 and 640 x 480).
void SetClientRect(const RECT& rc);
void SetScreenSize(int nWidth, int nHeight);
// Called after every present (the clock has already moved by FrameMs).
void SetPresentHook(std::function<void()> fn);
// Called for every message box, after it was recorded.
void SetMessageBoxHook(std::function<void(const MessageBoxRecord&)> fn);

// ---- Designed steps ----
void FailStep(int nStep, bool bFail = true);

// ---- Sound ----
void SetAudioAvailable(bool bAvailable);
bool AudioOpen();
HostAudioFormat AudioFormat();
// Samples given to a voice, and how often it was started.
const std::vector<uint8_t>& VoiceSamples(int nVoice);
int VoicePlayCount(int nVoice);
int VoiceCount();

}  // namespace testhost
