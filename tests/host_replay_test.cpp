// Recording and playing back at the seam, on the test host: what the host answered is what the
// game gets back, whatever the machine says now; a game that asks something else, a value no
// host gives, or a record made with other data ends the playback with a sentence saying so.
#include "host/replay/host_replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "corvale_version.h"
#include "sim_run.h"
#include "test_host.h"
#include "test_host_music.h"

namespace {

// Drives the host calls through recording and playback against the fake machine and checks that
// the recorded answers return, or that playback stops with a fitting sentence. The fixture gives
// each test its own data folder and record path, and Record() and Play() open the two modes on
// them. Most tests ask the host a few questions while recording, finish the recording, then ask
// again during playback. Modes, watchers and the end callback belong to the process, so TearDown
// closes and clears them. g_Ends collects the reason each playback stopped.
std::vector<std::string> g_Ends;
// Pushing into the vector copies the text, so the sentence can be checked after the pointer given
// to the callback is gone.
void RememberEnd(const char* szWhy) {
    g_Ends.push_back(szWhy);
}

class HostReplayTest : public testing::Test {
protected:
    // The fake machine is reset and the old reasons dropped before the callback goes in, so
    // whatever g_Ends holds later comes from this test.
    void SetUp() override {
        testhost::Reset();
        g_Ends.clear();
        replay::SetPlaybackEnd(RememberEnd);
        // Each test its own files: ctest runs them side by side.
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process id keeps two runs of the same test apart, the test's name two tests of one
        // run.
        m_Dir = testing::TempDir() + "/host_replay_test_" + std::to_string(getpid()) + "_" + name;
        // The folder has to exist before the files are written: an ofstream creates no folders and
        // fails silently without them.
        std::system(("mkdir -p " + m_Dir).c_str());
        // Each file gets its own content ("data 0", "data 1" and so on). The temporary stream
        // closes at the end of its statement, so the files are complete before a digest is taken.
        for (int i = 0; i < replay::kDataFileCount; ++i)
            std::ofstream(m_Dir + "/" + replay::kDataFiles[i]) << "data " << i;
        // The record lies beside the data folder, not in it, which is why TearDown removes it on
        // its own.
        m_Record = m_Dir + ".replay";
    }
    // Both modes are finished even when a failed assertion left one open; otherwise the next test
    // in this process would start in the middle of a recording or playback.
    void TearDown() override {
        replay::FinishRecording();
        replay::FinishPlayback();
        replay::SetPlaybackEnd(nullptr);
        replay::SetWatchers(nullptr, nullptr);
        std::remove(m_Record.c_str());
        std::system(("rm -rf " + m_Dir).c_str());
    }

    // Records as version 1.0 with one setting, which the version test reads back. A failing ASSERT
    // leaves only this helper, not the test that called it.
    void Record() {
        std::string error;
        ASSERT_TRUE(replay::StartRecording(m_Record, "1.0", m_Dir, {{"pan_step", 16}}, &error))
            << error;
    }
    // The default version equals the one Record() writes, so only a test passing another one
    // provokes the version warning. m_Warning is set after the assertion and keeps its old text if
    // the start fails.
    void Play(const std::string& version = "1.0") {
        std::string error;
        std::string warning;
        ASSERT_TRUE(replay::StartPlayback(m_Record, version, m_Dir, &error, &warning)) << error;
        m_Warning = warning;
    }

    std::string m_Dir;
    std::string m_Record;
    std::string m_Warning;
};

// A little of everything a game asks, in a game's order.
struct Asked {
    HWND hWnd = nullptr;
    BOOL bDisplay = FALSE;
    // Three readings, so that a clock answer repeated or skipped in playback shows up as a
    // difference.
    DWORD anClock[3] = {};
    int64_t nCalendar = 0;
    BOOL bPeek = FALSE;
    HostMessage msg = {};
    BOOL bGot = FALSE;
    BOOL bAcquired = FALSE;
    HRESULT hrKeys = 0;
    unsigned char abKeys[256] = {};
    int nCursorX = 0;
    int nCursorY = 0;
    RECT rcClient = {};
    int nScreenW = 0;
    int nScreenH = 0;
    BOOL bAudio = FALSE;
    HostAudioFormat format = {};
    BOOL bVoice = FALSE;
    BOOL bPlaying = FALSE;
    BOOL bStep = FALSE;
    int nPorts = 0;
    int nDefault = 0;
    HostMusicPort port = {};
};

// The order of these calls is the order of the answers in the record. Recording and playback both
// go through this one function, so a call added or moved here stays in step on both sides.
Asked AskEverything() {
    Asked a;
    a.hWnd = HostCreateWindow("test");
    a.bDisplay = HostOpenDisplay(a.hWnd, 640, 480, TRUE);
    for (DWORD& n : a.anClock)
        n = HostMilliseconds();
    a.nCalendar = HostCalendarSeconds();
    a.bPeek = HostPeekMessage();
    a.bGot = HostGetMessage(&a.msg);
    a.bAcquired = HostAcquireKeyboard();
    a.hrKeys = HostReadKeyboard(a.abKeys);
    HostCursorPos(&a.nCursorX, &a.nCursorY);
    HostClientRect(a.hWnd, &a.rcClient);
    HostScreenSize(&a.nScreenW, &a.nScreenH);
    a.bAudio = HostOpenAudio(8, &a.format);
    const uint8_t abSamples[400] = {};
    a.bVoice = HostSetVoice(3, abSamples, sizeof abSamples);
    HostPlayVoice(3);
    a.bPlaying = HostIsVoicePlaying(3);
    a.bStep = HostStepSucceeds(HS_MUSIC_LOADER);
    // Room is offered for one port, since Asked keeps just one; the default's index comes back
    // separately.
    a.nPorts = HostMusicPorts(&a.port, 1, &a.nDefault);
    return a;
}

// Window handles are compared only as null or not null, because each run makes its own window and
// the value itself may differ.
void ExpectSame(const Asked& a, const Asked& b) {
    EXPECT_EQ(a.hWnd != nullptr, b.hWnd != nullptr);
    EXPECT_EQ(a.bDisplay, b.bDisplay);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.anClock[i], b.anClock[i]) << i;
    EXPECT_EQ(a.nCalendar, b.nCalendar);
    EXPECT_EQ(a.bPeek, b.bPeek);
    EXPECT_EQ(a.bGot, b.bGot);
    EXPECT_EQ(a.msg.nType, b.msg.nType);
    EXPECT_EQ(a.msg.nKey, b.msg.nKey);
    EXPECT_EQ(a.bAcquired, b.bAcquired);
    EXPECT_EQ(a.hrKeys, b.hrKeys);
    // Built from two pointers, the strings take in all 256 bytes; built from one pointer, they
    // would stop at the first key that is up.
    EXPECT_EQ(std::string(a.abKeys, a.abKeys + 256), std::string(b.abKeys, b.abKeys + 256));
    EXPECT_EQ(a.nCursorX, b.nCursorX);
    EXPECT_EQ(a.nCursorY, b.nCursorY);
    EXPECT_EQ(a.rcClient.left, b.rcClient.left);
    EXPECT_EQ(a.rcClient.bottom, b.rcClient.bottom);
    EXPECT_EQ(a.nScreenW, b.nScreenW);
    EXPECT_EQ(a.nScreenH, b.nScreenH);
    EXPECT_EQ(a.bAudio, b.bAudio);
    EXPECT_EQ(a.format.nFrequency, b.format.nFrequency);
    EXPECT_EQ(a.format.wFormat, b.format.wFormat);
    EXPECT_EQ(a.format.nChannels, b.format.nChannels);
    EXPECT_EQ(a.bVoice, b.bVoice);
    EXPECT_EQ(a.bPlaying, b.bPlaying);
    EXPECT_EQ(a.bStep, b.bStep);
    EXPECT_EQ(a.nPorts, b.nPorts);
    EXPECT_EQ(a.nDefault, b.nDefault);
    EXPECT_EQ(a.port.dwFlags, b.port.dwFlags);
}

// Sets up one machine and records it, then swaps in a machine that differs in clock, cursor, port
// list and more, and expects the first one's answers from the playback.
TEST_F(HostReplayTest, PlaybackGivesTheRecordedAnswersWhateverTheMachineSays) {
    testhost::SetClock(5000);
    testhost::SetCalendarStart(1234567);
    testhost::SetKey(0x39, true);
    // A negative coordinate checks that the sign survives the trip through the record.
    testhost::SetCursor(-3, 700);
    testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
    testhost::SetClientRect(RECT{10, 20, 650, 500});
    testhost::SetScreenSize(1920, 1080);
    testhost::SetMusicPorts({testhost::kSoftwareSynthPort}, 0);
    Record();
    const Asked recorded = AskEverything();
    replay::FinishRecording();
    // These two checks make sure the recording caught real input, so the later comparison is not
    // between two empty results.
    EXPECT_EQ(recorded.msg.nKey, VK_ESCAPE);
    EXPECT_EQ(recorded.abKeys[0x39], 0x80);

    // Another machine altogether: nothing of it reaches the game.
    testhost::Reset();
    // The check near the end expects exactly 99, which holds because the three clock answers
    // played back leave this machine's clock alone.
    testhost::SetClock(99);
    testhost::SetCursor(1, 1);
    testhost::FailStep(HS_MUSIC_LOADER);
    testhost::SetForeground(false);
    testhost::SetMusicPorts({}, -1);
    Play();
    EXPECT_TRUE(m_Warning.empty()) << m_Warning;
    const Asked played = AskEverything();
    ExpectSame(recorded, played);
    EXPECT_TRUE(g_Ends.empty()) << g_Ends[0];
    // Actions still take place: the display opened, the voice was given its samples.
    EXPECT_TRUE(testhost::DisplayOpen());
    // The reset between the runs dropped the play counted while recording, so this single one was
    // made during playback.
    EXPECT_EQ(testhost::VoicePlayCount(3), 1);
    // The game asking on past the record's end ends the playback; the machine answers again.
    EXPECT_EQ(HostMilliseconds(), 99u);
    ASSERT_EQ(g_Ends.size(), 1u);
    EXPECT_NE(g_Ends[0].find("the record ends after"), std::string::npos) << g_Ends[0];
    EXPECT_FALSE(replay::Playing());
}

// Covers both ways to stray from a record: the same question with another argument (voice 5
// instead of 2), and a different question altogether.
TEST_F(HostReplayTest, AGameThatAsksSomethingElseStopsThePlayback) {
    Record();
    HostMilliseconds();
    HostIsVoicePlaying(2);
    HostPeekMessage();
    replay::FinishRecording();

    Play();
    HostMilliseconds();
    HostIsVoicePlaying(5);  // another voice than the recorded game asked about
    // Answers are counted from 1: the clock was answer 1 and still matched, the voice is answer 2.
    ASSERT_EQ(g_Ends.size(), 1u);
    EXPECT_NE(g_Ends[0].find("no longer matches the game at answer 2"), std::string::npos)
        << g_Ends[0];

    // The record can be played again from its start after a playback that broke off. The list is
    // emptied first so that the size check below counts this second end alone.
    g_Ends.clear();
    Play();
    HostMilliseconds();
    int x = 0;
    int y = 0;
    HostCursorPos(&x, &y);  // not the voice question the record holds
    ASSERT_EQ(g_Ends.size(), 1u);
    EXPECT_NE(g_Ends[0].find("the game asks for the cursor, the record holds a voice's state"),
              std::string::npos)
        << g_Ends[0];
}

TEST_F(HostReplayTest, TheGameEndingBeforeItsRecordIsSaid) {
    Record();
    HostMilliseconds();
    HostMilliseconds();
    replay::FinishRecording();
    Play();
    HostMilliseconds();
    // One of two answers has been used, so finishing here returns the sentence as its result.
    EXPECT_NE(replay::FinishPlayback().find("before the record's end"), std::string::npos);
    Play();
    HostMilliseconds();
    HostMilliseconds();
    // With both answers used up, the game and its record end together and the result is empty.
    EXPECT_EQ(replay::FinishPlayback(), "");
}

// Each case is a record with a valid header and a single bad answer. The start therefore succeeds,
// and the damage comes to light when the game asks the matching question.
TEST_F(HostReplayTest, ValuesNoHostGivesAreTakenForDamage) {
    // A record written by hand: a cursor a million screens away, then a sound device of
    // 3 channels at 5 Hz.
    replay::Header header;
    header.gameVersion = "1.0";
    // The digests have to match the fixture's folder, or the start would refuse the record for its
    // data before an answer is looked at.
    for (int i = 0; i < replay::kDataFileCount; ++i)
        header.data.push_back(replay::DigestFile(m_Dir, replay::kDataFiles[i]));
    // An answer is its question, the number of values and the values. The cursor's 1 << 40 needs
    // the int64_t, as it does not fit in 32 bits; the keys case holds a lone 0 and no key states.
    const struct {
        const char* szName;
        replay::Answer answer;
    } kCases[] = {
        {"cursor", {replay::Q_CURSOR, 2, {5, int64_t{1} << 40}}},
        {"audio", {replay::Q_OPEN_AUDIO, 4, {1, 5, 0x8010, 3}}},
        {"message", {replay::Q_GET_MESSAGE, 4, {1, 99, 0, 0}}},
        {"keys", {replay::Q_READ_KEYBOARD, 1, {0}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szName);
        {
            // The writer goes out of scope at the end of this block, so the file is no longer
            // being written when Play() opens it.
            replay::Writer w;
            std::string error;
            ASSERT_TRUE(w.Open(m_Record, header, &error)) << error;
            w.Write(c.answer);
        }
        // Emptied for each case, so that exactly one end can be demanded of every one.
        g_Ends.clear();
        Play();
        int x = 0;
        int y = 0;
        HostAudioFormat format = {};
        HostMessage msg = {};
        unsigned char abKeys[256] = {};
        switch (c.answer.nQuestion) {
            case replay::Q_CURSOR:
                HostCursorPos(&x, &y);
                break;
            case replay::Q_OPEN_AUDIO:
                HostOpenAudio(8, &format);
                // The damaged frequency must not reach the game, even in the call that uncovers
                // it.
                EXPECT_NE(format.nFrequency, 5);
                break;
            case replay::Q_GET_MESSAGE:
                HostGetMessage(&msg);
                EXPECT_NE(msg.nType, 99);
                break;
            default:
                HostReadKeyboard(abKeys);
                break;
        }
        ASSERT_EQ(g_Ends.size(), 1u);
        EXPECT_NE(g_Ends[0].find("damaged at answer 1"), std::string::npos) << g_Ends[0];
    }
}

// Changes one data file and removes another after recording, so the refusal has to tell the two
// apart and name both.
TEST_F(HostReplayTest, ARecordOfOtherDataIsRefusedNamingTheFiles) {
    Record();
    HostMilliseconds();
    replay::FinishRecording();

    // Opening the stream truncates the file, so the new text replaces the old content and changes
    // the digest.
    std::ofstream(m_Dir + "/Stage03.bmp") << "another stage";
    std::remove((m_Dir + "/2.wav").c_str());
    std::string error;
    std::string warning;
    // StartPlayback is called directly because Play() asserts that the start succeeds.
    EXPECT_FALSE(replay::StartPlayback(m_Record, "1.0", m_Dir, &error, &warning));
    EXPECT_NE(error.find("recorded with other data files"), std::string::npos) << error;
    EXPECT_NE(error.find("Stage03.bmp differs"), std::string::npos) << error;
    EXPECT_NE(error.find("2.wav is missing here"), std::string::npos) << error;
    // An untouched file must stay out of the message, which lists only those that stand in the
    // way.
    EXPECT_EQ(error.find("Stage01.bmp"), std::string::npos) << error;
    EXPECT_FALSE(replay::Playing());
}

// Another version is no ground for refusal, unlike other data: the playback starts and the
// difference is only reported.
TEST_F(HostReplayTest, ARecordOfAnotherVersionPlaysWithAWarningAndItsSettings) {
    Record();
    HostMilliseconds();
    replay::FinishRecording();
    Play("2.0");
    EXPECT_NE(m_Warning.find("recorded by Corvale 1.0, this is 2.0"), std::string::npos)
        << m_Warning;
    EXPECT_TRUE(replay::Playing());
    // The settings the game played with come back for the game to play with again.
    ASSERT_EQ(replay::PlaybackSettings().size(), 1u);
    EXPECT_EQ(replay::PlaybackSettings()[0].name, "pan_step");
    EXPECT_EQ(replay::PlaybackSettings()[0].nValue, 16);
}

// The watchers capture nothing, so they count in globals.
int g_nKeyWatches = 0;
int g_nPresentWatches = 0;

TEST_F(HostReplayTest, WatchersSeeEveryKeyReadAndPresentInEveryMode) {
    g_nKeyWatches = 0;
    g_nPresentWatches = 0;
    replay::SetWatchers([] { ++g_nKeyWatches; }, [] { ++g_nPresentWatches; });
    unsigned char abKeys[256] = {};
    // One key read and one present in each of three states, with neither mode on, while recording
    // and in playback, make the 3 expected of each counter.
    HostReadKeyboard(abKeys);
    HostPresent(nullptr);
    Record();
    HostReadKeyboard(abKeys);
    HostPresent(nullptr);
    replay::FinishRecording();
    Play();
    HostReadKeyboard(abKeys);
    HostPresent(nullptr);
    EXPECT_EQ(g_nKeyWatches, 3);
    EXPECT_EQ(g_nPresentWatches, 3);
    EXPECT_TRUE(g_Ends.empty());
}

// A missing parent folder makes the write fail whatever rights the user running the test has.
TEST_F(HostReplayTest, AnUnwritableRecordIsSaidBeforeTheGameStarts) {
    std::string error;
    EXPECT_FALSE(
        replay::StartRecording(m_Dir + "/no/such/folder/x.replay", "1.0", m_Dir, {}, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(replay::Recording());
    EXPECT_FALSE(replay::StartPlayback(m_Dir + "/none.replay", "1.0", m_Dir, &error, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// A record is a file anyone may share: whatever bytes it holds for its data files' names, its
// version or a setting's name reach the terminal escaped (an ESC as \x1b, a byte of broken
// UTF-8 as \xNN), never as they stand. The runner prints what the game's window prints.
TEST_F(HostReplayTest, TextFromACraftedRecordIsPrintedEscaped) {
    // The game's own data, digested as a record of this machine holds it.
    std::vector<replay::DataDigest> data;
    // The runner is started on the game's real data, so the digests come from there and not from
    // the fixture's folder.
    for (int i = 0; i < replay::kDataFileCount; ++i)
        data.push_back(replay::DigestFile(CORVALE_DATA_DIR, replay::kDataFiles[i]));
    // Only the names change in the copy; the other two cases use the unchanged list, so their
    // records are not turned away for their data.
    std::vector<replay::DataDigest> renamed = data;
    // The literal is split because a hex escape takes in every hex digit that follows: "\xd32"
    // would be read as one number.
    renamed[0].name =
        "Stage\xd3"
        "2.bmp";
    // ESC ] 0; up to BEL sets a terminal's title and ESC [2J clears its screen, so printing this
    // name raw would have a visible effect.
    renamed[1].name = "\x1b]0;owned\x07\x1b[2J.wav";
    struct Case {
        const char* szWhat;
        std::string version;
        std::vector<replay::DataDigest> data;
        std::vector<replay::Setting> settings;
        std::vector<std::string> said;  // each printed as it stands
    };
    const Case cases[] = {
        {"file names",
         CORVALE_VERSION,
         renamed,
         {},
         {"Stage\\xd32.bmp is missing here", "\\x1b]0;owned\\x07\\x1b[2J.wav is missing here"}},
        {"version",
         "1\xb4"
         "0.0\x1b[31m",
         data,
         {},
         {"recorded by Corvale 1\\xb40.0\\x1b[31m, this is"}},
        {"setting",
         CORVALE_VERSION,
         data,
         {{"pan\x1b[2J\xff", 1}},
         {"does not know: pan\\x1b[2J\\xff = 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        replay::Header header;
        header.gameVersion = c.version;
        header.data = c.data;
        header.settings = c.settings;
        replay::Writer writer;
        std::string error;
        ASSERT_TRUE(writer.Open(m_Record, header, &error)) << error;
        // No answers are written: the texts under test are all in the header.
        writer.Finish();

        const SimRun run = RunSim("--replay " + m_Record, true);
        for (const std::string& said : c.said)
            EXPECT_NE(run.text.find(said), std::string::npos) << run.text;
        // Looks for the raw bytes themselves, since escaped text could be printed in one place and
        // the raw text in another. The mask in the message is for a signed char, where \xd3 would
        // show as -45 instead of 211.
        for (const char cRaw : {'\x1b', '\x07', '\xd3', '\xb4', '\xff'})
            EXPECT_EQ(run.text.find(cRaw), std::string::npos)
                << "byte " << (static_cast<int>(cRaw) & 0xFF) << " in: " << run.text;
    }
}

}  // namespace
