/*
 * Stands between the game and the host's answers: each is passed through live, noted into a
 * record, or replaced by one taken from a record or another machine's stream. g_eMode picks the
 * case. The Noted functions fill one shared scratch Answer and hand it to Note; the Played
 * functions fetch into the same Answer with Take, which checks the question and the number of
 * values, and then write their outputs. When an answer does not fit, playback ends or the stream
 * is told, and the caller gets false. Questions must come in the recorded order, as answers are
 * matched by position.
 */
#include "host/replay/host_replay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/text/printable.h"

namespace replay {

// Digests of these files go into a record's header; StartPlayback refuses a record whose digests
// differ from those of the files at hand.
const char* const kDataFiles[] = {
    "1.wav",       "2.wav",       "3.wav",       "4.wav",       "5.wav",       "6.wav",
    "7.wav",       "Back.bmp",    "ETC.Spr",     "Player.Spr",  "dum.Spr",     "logo.bmp",
    "Stage01.bmp", "Stage02.bmp", "Stage03.bmp", "Stage04.bmp", "Stage05.bmp",
};
const int kDataFileCount = sizeof kDataFiles / sizeof kDataFiles[0];

namespace detail {
// With a stream attached, the mode follows who leads: MODE_RECORD on the leading side, MODE_PLAY
// on the following one, whether or not a record file is open.
Mode g_eMode = MODE_LIVE;
void (*g_pfnKeyRead)() = nullptr;
AnswerStream* g_pStream = nullptr;
}  // namespace detail

namespace {

using detail::g_eMode;
using detail::g_pStream;

// A record is flushed to its file about once a second of the game's clock.
constexpr DWORD kFlushIntervalMs = 1000;

// What the hosts can answer, so that a damaged record cannot hand the game a value no machine
// would: coordinates and sizes on any desktop, the sample formats SDL knows.
constexpr int64_t kMaxCoordinate = 1 << 20;
// Bounds the ports in one answer: 2 + 3 * 64 = 194 values, which fits in the 257 of kMaxValues.
constexpr int kMaxMusicPorts = 64;
constexpr int kMinFrequency = 1000;
constexpr int kMaxFrequency = 384000;
constexpr int kMaxChannels = 8;
constexpr uint16_t kSampleFormats[] = {0x0008, 0x8008, 0x0010, 0x8010, 0x1010,
                                       0x9010, 0x8020, 0x9020, 0x8120, 0x9120};

std::unique_ptr<Writer> g_pWriter;
std::unique_ptr<Reader> g_pReader;
DWORD g_nLastFlushMs = 0;
void (*g_pfnEnd)(const char*) = nullptr;
void (*g_pfnPresent)() = nullptr;

std::vector<DataDigest> DigestData(const std::string& dataDir) {
    std::vector<DataDigest> data;
    for (int i = 0; i < kDataFileCount; ++i)
        data.push_back(DigestFile(dataDir, kDataFiles[i]));
    return data;
}

// Prepares the shared scratch answer for noting. Values from its last use remain in it, so the
// caller must set all nCount of them, and must be done with the reference before the next Make or
// Take.
Answer& Make(int nQuestion, int nCount) {
    Answer& a = detail::Scratch();
    a.nQuestion = nQuestion;
    a.nCount = nCount;
    return a;
}

// Has a meaning only while g_pStream is set: true when this machine's answers go to the stream,
// false when it takes them from there.
bool g_bStreamLeads = false;

bool Following() {
    return g_pStream != nullptr && !g_bStreamLeads;
}

// Ends playback once: the mode leaves MODE_PLAY before the handler runs, so questions asked from
// within it are answered live and a second call returns at once. Without a handler the program
// exits. A follower only reports to its stream, and its mode stays as it is.
void EndPlayback(const std::string& why) {
    if (g_eMode != detail::MODE_PLAY)
        return;
    if (Following()) {
        g_pStream->Diverged(why);
        return;
    }
    g_eMode = detail::MODE_LIVE;
    if (g_pfnEnd != nullptr) {
        g_pfnEnd(why.c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(0);
}

// Answers taken from the stream since it was attached, including one that then fails its checks.
long long g_nStreamTaken = 0;

long long AnswersTaken() {
    if (Following())
        return g_nStreamTaken;
    return g_pReader != nullptr ? g_pReader->Answers() : 0;
}

std::string AfterAnswers() {
    const long long n = AnswersTaken();
    return std::to_string(n) + (n == 1 ? " answer" : " answers");
}

BOOL AsBool(int64_t n) {
    return n != 0 ? TRUE : FALSE;
}

}  // namespace

namespace detail {

Answer& Scratch() {
    static Answer* pAnswer = new Answer;  // kept: the hosts may answer during static destruction
    return *pAnswer;
}

// The next answer from the other machine, kept in the record as if this machine had given it.
bool TakeStreamed(int nQuestion, int nMin, int nMax, Answer* pAnswer) {
    if (!g_pStream->Take(pAnswer))
        return false;
    ++g_nStreamTaken;
    if (pAnswer->nQuestion != nQuestion) {
        g_pStream->Diverged(std::string("the game asks for ") + QuestionName(nQuestion) +
                            ", the other side answered " + QuestionName(pAnswer->nQuestion));
        return false;
    }
    if (pAnswer->nCount < nMin || pAnswer->nCount > nMax) {
        Damaged();
        return false;
    }
    if (g_pWriter != nullptr) {
        g_pWriter->Write(*pAnswer);
        // Losing the record does not disturb the game: the writer is dropped, while the streamed
        // answer is still returned and the mode stays MODE_PLAY.
        if (!g_pWriter->Healthy()) {
            std::fprintf(stderr, "the record could not be written on: it stops here\n");
            g_pWriter->Finish();
            g_pWriter.reset();
        } else if (pAnswer->nQuestion == Q_CLOCK && pAnswer->nCount == 1) {
            // Streamed clock answers time the flush of a follower's record, as NotedClock does on
            // a machine that notes its own.
            const DWORD n = static_cast<DWORD>(pAnswer->anValue[0]);
            if (n - g_nLastFlushMs >= kFlushIntervalMs) {
                g_nLastFlushMs = n;
                g_pWriter->Flush();
            }
        }
    }
    return true;
}

// Accepts the next answer only if it is for nQuestion and has nMin to nMax values. On false the
// scratch answer may already be overwritten, so callers must not use its contents. Value ranges
// are left to the caller, which knows what each value means.
bool Take(int nQuestion, int nMin, int nMax, Answer* pAnswer) {
    if (Following())
        return TakeStreamed(nQuestion, nMin, nMax, pAnswer);
    if (g_pReader == nullptr)
        return false;
    const Reader::Result result = g_pReader->Read(pAnswer);
    switch (result) {
        case Reader::READ_OK:
            break;
        case Reader::READ_END:
            EndPlayback("the replay is over: the record ends after " + AfterAnswers());
            return false;
        case Reader::READ_CUT:
            EndPlayback("the replay stops: the record is cut off after " + AfterAnswers());
            return false;
        case Reader::READ_DAMAGED:
            EndPlayback("the replay stops: the record is damaged after " + AfterAnswers());
            return false;
    }
    if (pAnswer->nQuestion != nQuestion) {
        EndPlayback("the replay stops: the record no longer matches the game at answer " +
                    std::to_string(g_pReader->Answers()) + " (the game asks for " +
                    QuestionName(nQuestion) + ", the record holds " +
                    QuestionName(pAnswer->nQuestion) + ")");
        return false;
    }
    if (pAnswer->nCount < nMin || pAnswer->nCount > nMax) {
        Damaged();
        return false;
    }
    return true;
}

// The stream is served first and does not depend on a writer, so a leading machine gives its
// answers even when it keeps no record.
void Note(const Answer& answer) {
    if (g_pStream != nullptr && g_bStreamLeads)
        g_pStream->Give(answer);
    if (g_pWriter == nullptr)
        return;
    g_pWriter->Write(answer);
    if (!g_pWriter->Healthy()) {
        std::fprintf(stderr, "the record could not be written on: it stops here\n");
        // Without a stream this also puts the mode back to live, so later questions are no longer
        // noted.
        FinishRecording();
    }
}

bool InRange(int64_t n, int64_t nMin, int64_t nMax) {
    return n >= nMin && n <= nMax;
}

// Reports a bad value in the answer just taken. A follower's message names the question found in
// the scratch answer, so call this before that is filled again.
void Damaged() {
    if (Following()) {
        g_pStream->Diverged(std::string("the other side's answer to ") +
                            QuestionName(Scratch().nQuestion) + " holds a value no machine gives");
        return;
    }
    const long long n = g_pReader != nullptr ? g_pReader->Answers() : 0;
    EndPlayback("the replay stops: the record is damaged at answer " + std::to_string(n));
}

}  // namespace detail

using detail::Note;
using detail::Take;

// ---- Recording -----------------------------------------------------------------------------

bool StartRecording(const std::string& path, const std::string& gameVersion,
                    const std::string& dataDir, const std::vector<Setting>& settings,
                    std::string* pError) {
    // An earlier record is closed first, and stays closed even if the new one cannot be opened.
    FinishRecording();
    Header header;
    header.gameVersion = gameVersion;
    header.settings = settings;
    header.data = DigestData(dataDir);
    std::unique_ptr<Writer> pWriter(new Writer);
    if (!pWriter->Open(path, header, pError))
        return false;
    // Installed only once the header is written and the file is open, so a failed start leaves no
    // half-made writer behind.
    g_pWriter = std::move(pWriter);
    g_nLastFlushMs = 0;
    // With a stream attached the mode already says who leads and must not change: a follower that
    // also keeps a record has to go on taking answers.
    if (g_pStream == nullptr)
        g_eMode = detail::MODE_RECORD;
    return true;
}

// Does nothing without a writer, so it may be called again. The mode changes only if it was set
// for this record alone; a leading stream still needs MODE_RECORD.
void FinishRecording() {
    if (g_pWriter == nullptr)
        return;
    g_pWriter->Finish();
    g_pWriter.reset();
    if (g_eMode == detail::MODE_RECORD && g_pStream == nullptr)
        g_eMode = detail::MODE_LIVE;
}

// Tells the mode, not whether a file is open: true for a machine that leads a stream without a
// record, false for a follower that keeps one.
bool Recording() {
    return g_eMode == detail::MODE_RECORD;
}

void FlushRecording() {
    if (g_pWriter != nullptr)
        g_pWriter->Flush();
}

// ---- Playing back --------------------------------------------------------------------------

bool StartPlayback(const std::string& path, const std::string& gameVersion,
                   const std::string& dataDir, std::string* pError, std::string* pWarning) {
    std::unique_ptr<Reader> pReader(new Reader);
    std::string error;
    if (!pReader->Open(path, &error)) {
        *pError = path + ": " + error;
        return false;
    }
    // Other data files refuse the playback, while another game version only sets a warning. The
    // header belongs to pReader, which must live as long as this reference is used.
    const Header& header = pReader->GetHeader();
    const std::string differences = CompareData(header.data, DigestData(dataDir));
    if (!differences.empty()) {
        *pError = path + " was recorded with other data files: " + differences;
        return false;
    }
    pWarning->clear();
    if (header.gameVersion != gameVersion) {
        *pWarning = path + " was recorded by Corvale " +
                    (header.gameVersion.empty() ? "of an unknown version"
                                                : text::Printable(header.gameVersion)) +
                    ", this is " + gameVersion + ": it may not play back the same";
    }
    // Reached only after every check has passed, so a refused record leaves the current reader and
    // mode untouched.
    g_pReader = std::move(pReader);
    g_eMode = detail::MODE_PLAY;
    return true;
}

bool Playing() {
    return g_eMode == detail::MODE_PLAY;
}

// The reference points into the reader and ends when another StartPlayback replaces it. The reader
// is kept after playback ends, so the settings can still be read then.
const std::vector<Setting>& PlaybackSettings() {
    static const std::vector<Setting> kNone;
    return g_pReader != nullptr ? g_pReader->GetHeader().settings : kNone;
}

// Counts answers of the record alone; those taken from a stream are counted in g_nStreamTaken.
long long PlayedAnswers() {
    return g_pReader != nullptr ? g_pReader->Answers() : 0;
}

// Returns a message only if the game stopped while its record still had a readable answer. If
// playback has already ended, the mode is no longer MODE_PLAY and the result is empty.
std::string FinishPlayback() {
    if (g_eMode != detail::MODE_PLAY || g_pReader == nullptr)
        return "";
    g_eMode = detail::MODE_LIVE;
    Answer& a = detail::Scratch();
    const long long nPlayed = g_pReader->Answers();
    // Peek fills the scratch answer, so nothing held there survives this call.
    const Reader::Result result = g_pReader->Peek(&a);
    if (result == Reader::READ_OK) {
        return "the game ended after " + std::to_string(nPlayed) +
               " answers of its record, before the record's end";
    }
    return "";
}

void SetPlaybackEnd(void (*pfnEnd)(const char*)) {
    g_pfnEnd = pfnEnd;
}

// A follower passes a stop on as Stopped, not as Diverged, so the stream can tell a wanted end
// from a mismatch. A null reason gets a default text.
void StopPlayback(const char* szWhy) {
    if (Following() && g_eMode == detail::MODE_PLAY) {
        g_pStream->Stopped(szWhy != nullptr ? szWhy : "stopped");
        return;
    }
    EndPlayback(szWhy != nullptr ? szWhy : "the replay was stopped");
}

// The stream is not owned: it must stay alive until it is detached with a null pointer. Detaching
// returns to recording if a writer is still open, else to live.
void AttachStream(AnswerStream* pStream, bool bLeads) {
    g_pStream = pStream;
    g_bStreamLeads = bLeads;
    if (pStream != nullptr) {
        g_nStreamTaken = 0;
        g_eMode = bLeads ? detail::MODE_RECORD : detail::MODE_PLAY;
    } else {
        g_eMode = g_pWriter != nullptr ? detail::MODE_RECORD : detail::MODE_LIVE;
    }
}

// Changes sides while the stream stays attached; unlike AttachStream it keeps the count of answers
// taken.
void StreamLeads(bool bLeads) {
    if (g_pStream == nullptr)
        return;
    g_bStreamLeads = bLeads;
    g_eMode = bLeads ? detail::MODE_RECORD : detail::MODE_PLAY;
}

void SetWatchers(void (*pfnKeyRead)(), void (*pfnPresent)()) {
    detail::g_pfnKeyRead = pfnKeyRead;
    g_pfnPresent = pfnPresent;
}

// ---- The answers ---------------------------------------------------------------------------

HWND ActedWindow(HWND hLive) {
    // Only whether a window was made is recorded, since a handle has no meaning in another run.
    if (g_eMode == detail::MODE_RECORD) {
        Answer& a = Make(Q_CREATE_WINDOW, 1);
        a.anValue[0] = hLive != nullptr ? 1 : 0;
        Note(a);
    } else if (g_eMode == detail::MODE_PLAY) {
        Answer& a = detail::Scratch();
        if (Take(Q_CREATE_WINDOW, 1, 1, &a)) {
            // A recorded failure is replayed as one, even if this machine did make a window.
            if (a.anValue[0] == 0)
                return nullptr;
            // The game only hands the window back to the host; without a real one here the
            // host has nothing to show, and the game still plays as recorded.
            static char s_StandIn;
            return hLive != nullptr ? hLive : reinterpret_cast<HWND>(&s_StandIn);
        }
    }
    return hLive;
}

// The live result is computed by the caller in every mode; in playback it is used only when the
// record gives no fitting answer.
BOOL ActedBool(int nQuestion, BOOL bLive, int nArgument) {
    if (g_eMode == detail::MODE_PLAY) {
        BOOL b = FALSE;
        if (PlayedBool(nQuestion, nArgument, &b))
            return b;
        return bLive;
    }
    if (g_eMode == detail::MODE_RECORD)
        return NotedBool(nQuestion, nArgument, bLive);
    return bLive;
}

bool PlayedBool(int nQuestion, int nArgument, BOOL* pb) {
    Answer& a = detail::Scratch();
    if (!Take(nQuestion, 2, 2, &a))
        return false;
    // The argument is stored beside the result to catch a game that asks the same question about
    // something else: asking about 3 where the record holds 5 ends the playback.
    if (a.anValue[0] != nArgument) {
        EndPlayback("the replay stops: the record no longer matches the game at answer " +
                    std::to_string(AnswersTaken()) + " (the game asks about " +
                    QuestionName(nQuestion) + " " + std::to_string(nArgument) +
                    ", the record about " + std::to_string(a.anValue[0]) + ")");
        return false;
    }
    *pb = AsBool(a.anValue[1]);
    return true;
}

// Any nonzero b is recorded as 1 and so plays back as TRUE; the caller gets its own b back
// unchanged.
BOOL NotedBool(int nQuestion, int nArgument, BOOL b) {
    Answer& a = Make(nQuestion, 2);
    a.anValue[0] = nArgument;
    a.anValue[1] = b != 0 ? 1 : 0;
    Note(a);
    return b;
}

// pFormat is read when recording and written when playing. A failed open is noted as the single
// value 0, and in playback it leaves pFormat alone.
BOOL ActedAudio(BOOL bLive, HostAudioFormat* pFormat) {
    if (g_eMode == detail::MODE_RECORD) {
        Answer& a = Make(Q_OPEN_AUDIO, bLive ? 4 : 1);
        a.anValue[0] = bLive ? 1 : 0;
        if (bLive) {
            a.anValue[1] = pFormat->nFrequency;
            a.anValue[2] = pFormat->wFormat;
            a.anValue[3] = pFormat->nChannels;
        }
        Note(a);
        return bLive;
    }
    if (g_eMode != detail::MODE_PLAY)
        return bLive;
    Answer& a = detail::Scratch();
    if (!Take(Q_OPEN_AUDIO, 1, 4, &a))
        return bLive;
    if (a.anValue[0] == 0)
        return FALSE;
    bool bKnownFormat = false;
    for (uint16_t wFormat : kSampleFormats)
        bKnownFormat = bKnownFormat || a.anValue[2] == wFormat;
    // Take lets 1 to 4 values through, but an opened device needs all four, so a count of 2 or 3
    // is damage too. pFormat is written only after this test.
    if (a.nCount != 4 || !detail::InRange(a.anValue[1], kMinFrequency, kMaxFrequency) ||
        !bKnownFormat || !detail::InRange(a.anValue[3], 1, kMaxChannels)) {
        detail::Damaged();
        return bLive;
    }
    *pFormat = HostAudioFormat{static_cast<int>(a.anValue[1]), static_cast<uint16_t>(a.anValue[2]),
                               static_cast<int>(a.anValue[3])};
    return TRUE;
}

// Looks ahead with Peek to learn the recorded format before the device question is asked;
// ActedAudio still has to take that answer. An unfit answer only gives false here, and is reported
// when ActedAudio takes it.
bool RecordedAudioFormat(HostAudioFormat* pFormat) {
    if (g_eMode != detail::MODE_PLAY || (g_pReader == nullptr && !Following()))
        return false;
    Answer& a = detail::Scratch();
    const bool bNext = Following() ? g_pStream->Peek(&a) : g_pReader->Peek(&a) == Reader::READ_OK;
    if (!bNext || a.nQuestion != Q_OPEN_AUDIO || a.nCount != 4 || a.anValue[0] == 0)
        return false;
    bool bKnownFormat = false;
    for (uint16_t wFormat : kSampleFormats)
        bKnownFormat = bKnownFormat || a.anValue[2] == wFormat;
    if (!detail::InRange(a.anValue[1], kMinFrequency, kMaxFrequency) || !bKnownFormat ||
        !detail::InRange(a.anValue[3], 1, kMaxChannels))
        return false;
    *pFormat = HostAudioFormat{static_cast<int>(a.anValue[1]), static_cast<uint16_t>(a.anValue[2]),
                               static_cast<int>(a.anValue[3])};
    return true;
}

// Presenting gives the game nothing back, so no answer is noted; the watcher runs before the
// stream is told.
void Presented() {
    if (g_pfnPresent != nullptr)
        g_pfnPresent();
    if (g_pStream != nullptr)
        g_pStream->Presented();
}

bool PlayedPair(int nQuestion, int* pa, int* pb) {
    Answer& a = detail::Scratch();
    if (!Take(nQuestion, 2, 2, &a))
        return false;
    // Both values are checked before either output is written, so on false the caller's variables
    // are unchanged.
    if (!detail::InRange(a.anValue[0], -kMaxCoordinate, kMaxCoordinate) ||
        !detail::InRange(a.anValue[1], -kMaxCoordinate, kMaxCoordinate)) {
        detail::Damaged();
        return false;
    }
    *pa = static_cast<int>(a.anValue[0]);
    *pb = static_cast<int>(a.anValue[1]);
    return true;
}

void NotedPair(int nQuestion, int a, int b) {
    Answer& r = Make(nQuestion, 2);
    r.anValue[0] = a;
    r.anValue[1] = b;
    Note(r);
}

bool PlayedRect(RECT* prc) {
    Answer& a = detail::Scratch();
    if (!Take(Q_CLIENT_RECT, 4, 4, &a))
        return false;
    for (int i = 0; i < 4; ++i) {
        if (!detail::InRange(a.anValue[i], -kMaxCoordinate, kMaxCoordinate)) {
            detail::Damaged();
            return false;
        }
    }
    *prc = RECT{static_cast<int32_t>(a.anValue[0]), static_cast<int32_t>(a.anValue[1]),
                static_cast<int32_t>(a.anValue[2]), static_cast<int32_t>(a.anValue[3])};
    return true;
}

// The order left, top, right, bottom is part of the record's format: PlayedRect reads the values
// back by position.
void NotedRect(const RECT& rc) {
    Answer& a = Make(Q_CLIENT_RECT, 4);
    a.anValue[0] = rc.left;
    a.anValue[1] = rc.top;
    a.anValue[2] = rc.right;
    a.anValue[3] = rc.bottom;
    Note(a);
}

bool PlayedMessage(HostMessage* pMsg, BOOL* pb) {
    Answer& a = detail::Scratch();
    if (!Take(Q_GET_MESSAGE, 4, 4, &a))
        return false;
    // The result in value 0 needs no range, as anything but 0 becomes TRUE.
    if (!detail::InRange(a.anValue[1], HM_NONE, HM_OTHER) ||
        !detail::InRange(a.anValue[2], 0, 0xFF) ||
        !detail::InRange(a.anValue[3], INT32_MIN, INT32_MAX)) {
        detail::Damaged();
        return false;
    }
    *pb = AsBool(a.anValue[0]);
    *pMsg = HostMessage{static_cast<int>(a.anValue[1]), static_cast<int>(a.anValue[2]),
                        static_cast<int>(a.anValue[3])};
    return true;
}

void NotedMessage(const HostMessage& msg, BOOL b) {
    Answer& a = Make(Q_GET_MESSAGE, 4);
    a.anValue[0] = b != 0 ? 1 : 0;
    a.anValue[1] = msg.nType;
    a.anValue[2] = msg.nKey;
    a.anValue[3] = msg.nExitCode;
    Note(a);
}

bool PlayedKeys(unsigned char abKeys[256], HRESULT* phr) {
    Answer& a = detail::Scratch();
    if (!Take(Q_READ_KEYBOARD, 1, kMaxValues, &a))
        return false;
    const bool bRead = a.anValue[0] == S_OK;
    // A successful read must hold 257 values: the result, then key k at index k + 1. Any other
    // result must stand alone.
    if (!detail::InRange(a.anValue[0], INT32_MIN, INT32_MAX) ||
        a.nCount != (bRead ? kMaxValues : 1)) {
        detail::Damaged();
        return false;
    }
    // All states are checked before the first is copied, so a damaged answer never leaves abKeys
    // half replaced.
    for (int i = 1; i < a.nCount; ++i) {
        if (!detail::InRange(a.anValue[i], 0, 0xFF)) {
            detail::Damaged();
            return false;
        }
    }
    // A failed read leaves the key states as they were.
    for (int i = 1; i < a.nCount; ++i)
        abKeys[i - 1] = static_cast<unsigned char>(a.anValue[i]);
    *phr = static_cast<HRESULT>(a.anValue[0]);
    return true;
}

void NotedKeys(const unsigned char abKeys[256], HRESULT hr) {
    // After a failed read the key states are not recorded, which keeps that answer to one value.
    Answer& a = Make(Q_READ_KEYBOARD, hr == S_OK ? kMaxValues : 1);
    a.anValue[0] = hr;
    for (int i = 1; i < a.nCount; ++i)
        a.anValue[i] = abKeys[i - 1];
    Note(a);
}

bool PlayedClock(DWORD* pn) {
    Answer& a = detail::Scratch();
    if (!Take(Q_CLOCK, 1, 1, &a))
        return false;
    if (!detail::InRange(a.anValue[0], 0, UINT32_MAX)) {
        detail::Damaged();
        return false;
    }
    *pn = static_cast<DWORD>(a.anValue[0]);
    return true;
}

void NotedClock(DWORD n) {
    Answer& a = Make(Q_CLOCK, 1);
    a.anValue[0] = n;
    Note(a);
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x000002E8 is
    // 1000 ms, which flushes.
    if (n - g_nLastFlushMs >= kFlushIntervalMs) {
        g_nLastFlushMs = n;
        FlushRecording();
    }
}

// Any 64-bit value is accepted, so only a wrong question or count can fail here.
bool PlayedCalendar(int64_t* pn) {
    Answer& a = detail::Scratch();
    if (!Take(Q_CALENDAR, 1, 1, &a))
        return false;
    *pn = a.anValue[0];
    return true;
}

void NotedCalendar(int64_t n) {
    Answer& a = Make(Q_CALENDAR, 1);
    a.anValue[0] = n;
    Note(a);
}

// How many ports a record holds: those the game was given, up to a bound.
int PortsGiven(const HostMusicPort* pPorts, int nMax, int64_t nCount) {
    // Recording and playback both derive the number of ports from this, so the game must pass the
    // same nMax both times. With 100 ports and room for 80, 64 are held.
    if (pPorts == nullptr || nMax <= 0 || nCount <= 0)
        return 0;
    int64_t n = nCount < nMax ? nCount : nMax;
    return static_cast<int>(n < kMaxMusicPorts ? n : kMaxMusicPorts);
}

bool PlayedMusicPorts(HostMusicPort* pPorts, int nMax, int* pnDefault, int* pnCount) {
    Answer& a = detail::Scratch();
    if (!Take(Q_MUSIC_PORTS, 2, 2 + 3 * kMaxMusicPorts, &a))
        return false;
    const int64_t nCount = a.anValue[0];
    const int nGiven = PortsGiven(pPorts, nMax, nCount);
    // The count must match exactly: two ports make 2 + 3 * 2 = 8 values, the second port's at 5, 6
    // and 7. The loop below does not run once a check has failed.
    bool bSound = detail::InRange(nCount, 0, 1 << 16) &&
                  detail::InRange(a.anValue[1], -1, 1 << 16) && a.nCount == 2 + 3 * nGiven;
    for (int i = 0; bSound && i < nGiven; ++i) {
        bSound = detail::InRange(a.anValue[2 + 3 * i], 0, UINT32_MAX) &&
                 detail::InRange(a.anValue[3 + 3 * i], 0, UINT32_MAX);
    }
    if (!bSound) {
        detail::Damaged();
        return false;
    }
    if (pnDefault != nullptr)
        *pnDefault = static_cast<int>(a.anValue[1]);
    for (int i = 0; i < nGiven; ++i) {
        pPorts[i] = HostMusicPort{static_cast<uint32_t>(a.anValue[2 + 3 * i]),
                                  static_cast<uint32_t>(a.anValue[3 + 3 * i]),
                                  AsBool(a.anValue[4 + 3 * i])};
    }
    *pnCount = static_cast<int>(nCount);
    return true;
}

void NotedMusicPorts(const HostMusicPort* pPorts, int nMax, int nDefault, int nCount) {
    const int nGiven = PortsGiven(pPorts, nMax, nCount);
    Answer& a = Make(Q_MUSIC_PORTS, 2 + 3 * nGiven);
    // The full count is noted even when fewer ports follow, so playback returns the same number to
    // the game.
    a.anValue[0] = nCount;
    a.anValue[1] = nDefault;
    for (int i = 0; i < nGiven; ++i) {
        a.anValue[2 + 3 * i] = pPorts[i].dwClass;
        a.anValue[3 + 3 * i] = pPorts[i].dwFlags;
        a.anValue[4 + 3 * i] = pPorts[i].bOpens != 0 ? 1 : 0;
    }
    Note(a);
}

}  // namespace replay
