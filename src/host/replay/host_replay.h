// Recording and playing back at the host seam. Every function of host.h that gives the game
// something back passes its answer through here, in both hosts: while recording, each answer
// is written to the replay file in the order the game asked; while playing back, the file
// answers instead of the machine. The game is deterministic given these answers, so a played
// back game is the recorded one, step for step.
//
// A question the machine answers only when no record does is asked with a function object
// (Ask...): it is not called during playback. An action that takes place whatever the mode
// (opening the display, giving a voice its samples) hands over its own result (Acted...), which
// playback replaces with the recorded one.
#pragma once

#include <string>

#include "host/host.h"
#include "host/replay/replay_file.h"

namespace replay {

// The files of the data folder whose contents the game's play depends on; a replay names them
// with their digests.
extern const char* const kDataFiles[];
extern const int kDataFileCount;

// Starts recording into a new file; the digests are taken of the files in dataDir, the
// settings are those the game plays with.
bool StartRecording(const std::string& path, const std::string& gameVersion,
                    const std::string& dataDir, const std::vector<Setting>& settings,
                    std::string* pError);
// Ends the file with the record's end; answers are no longer recorded. Safe at any time and
// more than once: every way out of the program calls it.
void FinishRecording();
bool Recording();
// Everything recorded so far reaches the file (it is also done about once a second of play).
void FlushRecording();

// Opens a replay to play back. Refused, with a message naming what differs, when the file is
// not a replay, is of another format version, or was recorded with other data. A record made
// by another version of the game plays, with a warning in *pWarning.
bool StartPlayback(const std::string& path, const std::string& gameVersion,
                   const std::string& dataDir, std::string* pError, std::string* pWarning);
bool Playing();
// The settings the recorded game played with.
const std::vector<Setting>& PlaybackSettings();
// Answers given from the file so far.
long long PlayedAnswers();

// The game has ended: playback is over. Empty when the record ends there too; otherwise a
// sentence saying the record goes on (the game did not follow it to its end).
std::string FinishPlayback();

// What happens when playback cannot go on: the record has ended, is cut off or damaged, no
// longer matches the game, or the viewer stopped it. The function gets a sentence saying which.
// The programs end the run there. Without one, the sentence goes to the standard error and the
// process exits with status 0. If the function returns, playback is over and the machine
// answers from then on.
void SetPlaybackEnd(void (*pfnEnd)(const char* szWhy));
// The host's way to stop playback (the viewer pressed Escape or closed the window).
void StopPlayback(const char* szWhy);

// Watchers of the seam, for a trace of the game: called at the start of every keyboard read
// and after every present, in every mode. Null for none.
void SetWatchers(void (*pfnKeyRead)(), void (*pfnPresent)());

// ---- A stream of answers beside the file ---------------------------------------------------

// The network duel's link to the other machine. While it leads, every answer this machine gives
// the game is handed to it as well as to a record being made; while it follows, the answers
// come from it as a replay's do (the machine is not asked), and a record being made keeps them
// too, so either machine's record plays back the whole game.
class AnswerStream {
public:
    virtual ~AnswerStream() {}
    // An answer this machine gave the game while leading.
    virtual void Give(const Answer& answer) = 0;
    // The other machine's next answer, waited for; false when there is none to come (the
    // stream has ended and said why). The answer's values are checked by the caller.
    virtual bool Take(Answer* pAnswer) = 0;
    // The same without taking it.
    virtual bool Peek(Answer* pAnswer) = 0;
    // The game asked what the other machine's answer is not for, or the answer holds a value no
    // machine gives: the two games are no longer the same.
    virtual void Diverged(const std::string& why) = 0;
    // The person here stopped following (Escape, the window's close, the runner's limit).
    virtual void Stopped(const std::string& why) = 0;
    // The machine's clock and calendar as the game is to see them, while leading: both
    // machines' games read one clock.
    virtual DWORD Clock(DWORD nLive) = 0;
    virtual int64_t Calendar(int64_t nLive) = 0;
    // After every present.
    virtual void Presented() {}
};

// Answers go to and come from the stream from now on (null: no stream), leading or following.
// Detaching leaves the file's recording as it was.
void AttachStream(AnswerStream* pStream, bool bLeads);
// Switches between leading and following; the stream calls it at a hand-over.
void StreamLeads(bool bLeads);

// ---- What the hosts call -----------------------------------------------------------------

namespace detail {
enum Mode { MODE_LIVE, MODE_RECORD, MODE_PLAY };
extern Mode g_eMode;
extern void (*g_pfnKeyRead)();
extern AnswerStream* g_pStream;
// Takes the next answer, which must be to nQuestion with between nMin and nMax values; false
// when playback ended instead (the caller then asks the machine).
bool Take(int nQuestion, int nMin, int nMax, Answer* pAnswer);
void Note(const Answer& answer);
// A value the record gave that no host could have: the record is damaged; playback ends.
bool InRange(int64_t n, int64_t nMin, int64_t nMax);
void Damaged();
Answer& Scratch();
}  // namespace detail

HWND ActedWindow(HWND hLive);
// A result of an action (opening the display, giving a voice its samples); nArgument is what
// the game asked about (a voice), checked against the record.
BOOL ActedBool(int nQuestion, BOOL bLive, int nArgument = 0);
BOOL ActedAudio(BOOL bLive, HostAudioFormat* pFormat);
// The audio format a replay's game was given, for a host that opens its device to match;
// false when not playing back or the record does not say.
bool RecordedAudioFormat(HostAudioFormat* pFormat);
// After every present.
void Presented();

bool PlayedBool(int nQuestion, int nArgument, BOOL* pb);
BOOL NotedBool(int nQuestion, int nArgument, BOOL b);
// A yes or no; nArgument is what the game asked about (a voice, a step), checked against the
// record.
template <class Live>
BOOL AskBool(int nQuestion, int nArgument, Live live) {
    BOOL b = FALSE;
    if (detail::g_eMode == detail::MODE_PLAY && PlayedBool(nQuestion, nArgument, &b))
        return b;
    b = live();
    return detail::g_eMode == detail::MODE_RECORD ? NotedBool(nQuestion, nArgument, b) : b;
}

bool PlayedPair(int nQuestion, int* pa, int* pb);
void NotedPair(int nQuestion, int a, int b);
// The desktop's size, the cursor: two numbers the machine fills in.
template <class Live>
void AskPair(int nQuestion, int* pa, int* pb, Live live) {
    if (detail::g_eMode == detail::MODE_PLAY && PlayedPair(nQuestion, pa, pb))
        return;
    live();
    if (detail::g_eMode == detail::MODE_RECORD)
        NotedPair(nQuestion, *pa, *pb);
}

bool PlayedRect(RECT* prc);
void NotedRect(const RECT& rc);
template <class Live>
void AskRect(RECT* prc, Live live) {
    if (detail::g_eMode == detail::MODE_PLAY && PlayedRect(prc))
        return;
    live();
    if (detail::g_eMode == detail::MODE_RECORD)
        NotedRect(*prc);
}

bool PlayedMessage(HostMessage* pMsg, BOOL* pb);
void NotedMessage(const HostMessage& msg, BOOL b);
template <class Live>
BOOL AskMessage(HostMessage* pMsg, Live live) {
    BOOL b = FALSE;
    if (detail::g_eMode == detail::MODE_PLAY && PlayedMessage(pMsg, &b))
        return b;
    b = live();
    if (detail::g_eMode == detail::MODE_RECORD)
        NotedMessage(*pMsg, b);
    return b;
}

bool PlayedKeys(unsigned char abKeys[256], HRESULT* phr);
void NotedKeys(const unsigned char abKeys[256], HRESULT hr);
template <class Live>
HRESULT AskKeys(unsigned char abKeys[256], Live live) {
    if (detail::g_pfnKeyRead != nullptr)
        detail::g_pfnKeyRead();
    HRESULT hr = S_OK;
    if (detail::g_eMode == detail::MODE_PLAY && PlayedKeys(abKeys, &hr))
        return hr;
    hr = live();
    if (detail::g_eMode == detail::MODE_RECORD)
        NotedKeys(abKeys, hr);
    return hr;
}

bool PlayedClock(DWORD* pn);
void NotedClock(DWORD n);
template <class Live>
DWORD AskClock(Live live) {
    DWORD n = 0;
    if (detail::g_eMode == detail::MODE_PLAY && PlayedClock(&n))
        return n;
    n = live();
    if (detail::g_pStream != nullptr)
        n = detail::g_pStream->Clock(n);
    if (detail::g_eMode == detail::MODE_RECORD)
        NotedClock(n);
    return n;
}

bool PlayedCalendar(int64_t* pn);
void NotedCalendar(int64_t n);
template <class Live>
int64_t AskCalendar(Live live) {
    int64_t n = 0;
    if (detail::g_eMode == detail::MODE_PLAY && PlayedCalendar(&n))
        return n;
    n = live();
    if (detail::g_pStream != nullptr)
        n = detail::g_pStream->Calendar(n);
    if (detail::g_eMode == detail::MODE_RECORD)
        NotedCalendar(n);
    return n;
}

bool PlayedMusicPorts(HostMusicPort* pPorts, int nMax, int* pnDefault, int* pnCount);
void NotedMusicPorts(const HostMusicPort* pPorts, int nMax, int nDefault, int nCount);
template <class Live>
int AskMusicPorts(HostMusicPort* pPorts, int nMax, int* pnDefault, Live live) {
    int nCount = 0;
    if (detail::g_eMode == detail::MODE_PLAY && PlayedMusicPorts(pPorts, nMax, pnDefault, &nCount))
        return nCount;
    nCount = live();
    if (detail::g_eMode == detail::MODE_RECORD)
        NotedMusicPorts(pPorts, nMax, pnDefault != nullptr ? *pnDefault : -1, nCount);
    return nCount;
}

}  // namespace replay
