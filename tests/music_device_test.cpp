// The music set-up of the sound bank: the order of set-up and release, the port choice, and
// each failing step's message or silence, none of which touches the sound effects.
#include "platform/music_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "game_reset.h"
#include "platform/sound_bank.h"
#include "test_host.h"
#include "test_host_music.h"

namespace {

// The log of traced music calls, in the order they were made. Tests clear it between set-up and
// release so that each half can be compared by itself.
std::vector<std::string> g_Calls;

// Captures nothing and writes to a global, so it can be assigned straight to the trace hook. The
// first test's own hook also forwards to it.
void RecordCall(const char* szCall) {
    g_Calls.push_back(szCall);
}

constexpr HostMusicPort kSynth = testhost::kSoftwareSynthPort;
// Each port below falls short of a usable one, {1, 0x81, TRUE}, in a single point: the class, one
// of the two flag bits, or whether it can be created. 0x80 lacks the DLS bit and 0x01 lacks the
// sound device bit, so a case that uses one of them fails for one known reason.
constexpr HostMusicPort kInputPort = {2, 0x81, TRUE};     // not an output port
constexpr HostMusicPort kNoDls = {1, 0x80, TRUE};         // output, no DLS
constexpr HostMusicPort kNotOnSound = {1, 0x01, TRUE};    // DLS, not on the sound device
constexpr HostMusicPort kClosedSynth = {1, 0x81, FALSE};  // suitable, cannot be created

// Compared whole, so an extra, missing or moved call fails. There is no EnumPort because the
// default port is accepted here and no search is needed. The port comes before the loader, which
// is why a refused port leaves no loader either.
const std::vector<std::string> kFullSetUp = {"CoInitialize",   "Create DirectMusic",
                                             "SetDirectSound", "Create Performance",
                                             "Init",           "SetGlobalParam AutoDownload",
                                             "GetDefaultPort", "CreatePort",
                                             "GetCaps",        "Create Loader",
                                             "AddPort",        "AssignPChannelBlock"};

// Not simply the set-up reversed: the port is let go before the performance is stopped and closed,
// and the loader goes after the performance.
const std::vector<std::string> kFullRelease = {
    "Activate FALSE", "Release Port",        "Stop",          "CloseDown", "Release Performance",
    "Release Loader", "Release DirectMusic", "CoUninitialize"};

class MusicDeviceTest : public ::testing::Test {
protected:
    // The hook must be in place before a bank is built, because the whole music set-up runs in the
    // constructor.
    void SetUp() override {
        ResetGame();
        testhost::ResetMusicPorts();
        g_Calls.clear();
        g_pfnMusicTrace = RecordCall;
    }
    // The hook and the port list outlive a test, so both are put back here. A bank local to a test
    // body is destroyed before this runs, so its release is still logged.
    void TearDown() override {
        g_pfnMusicTrace = nullptr;
        testhost::ResetMusicPorts();
    }

    // Keeps the order of showing and returns an empty list if nothing had this caption. The
    // caption tells the music's messages ("Error") from those of the sound effects.
    static std::vector<std::string> Texts(const char* szCaption) {
        std::vector<std::string> v;
        for (const auto& b : testhost::MessageBoxes()) {
            if (b.caption == szCaption)
                v.push_back(b.text);
        }
        return v;
    }

    // Matches the whole call name, and says nothing about how often or in what order it was made.
    static bool Called(const char* szCall) {
        for (const std::string& s : g_Calls) {
            if (s == szCall)
                return true;
        }
        return false;
    }
};

TEST_F(MusicDeviceTest, SetUpAndReleaseRunInTheirOrder) {
    CSoundBank* pBank = new CSoundBank(nullptr);
    EXPECT_EQ(g_Calls, kFullSetUp);
    EXPECT_NE(pBank->m_lpDMusic, nullptr);
    EXPECT_NE(pBank->m_lpPerformance, nullptr);
    EXPECT_NE(pBank->m_lpPort, nullptr);
    EXPECT_NE(pBank->m_lpLoader, nullptr);
    EXPECT_TRUE(testhost::MessageBoxes().empty());

    // The effects side goes first: the sound device is closed before the music is released.
    g_Calls.clear();
    // Starts as true so that a release that traces nothing fails the check below.
    bool bAudioOpenAtRelease = true;
    // The hook's lambda has no captures, so it reaches the local flag through this static pointer.
    static bool* s_pbAudio = nullptr;
    s_pbAudio = &bAudioOpenAtRelease;
    // The log was just cleared, so it is empty only at the first release call. The audio state is
    // sampled at that moment and later calls leave it alone.
    g_pfnMusicTrace = [](const char* szCall) {
        if (g_Calls.empty())
            *s_pbAudio = testhost::AudioOpen();
        RecordCall(szCall);
    };
    delete pBank;
    EXPECT_FALSE(bAudioOpenAtRelease);
    EXPECT_EQ(g_Calls, kFullRelease);
    EXPECT_EQ(MusicObjectsAlive(), 0);
}

struct MusicFailure {
    const char* szName;
    int nFailStep;                     // HS_COUNT: none
    std::vector<HostMusicPort> ports;  // empty: the machine's one software synthesizer
    // Index into ports, or -1 for no default port. An empty list with 0 selects the standard
    // ports, while an empty list with -1 really means a machine without ports.
    int nDefaultPort;
    const char* szText;  // the message, null for a silent end
    // Which of the bank's four pointers must be set after the set-up. A performance that fails in
    // its initialisation or automatic download is expected to be null too.
    bool bMusic, bPerformance, bPort, bLoader;
};

// An unsuitable default port ends the set-up with a message. A missing one, or one that cannot be
// created, starts a search. With {kSynth, kClosedSynth} and default 1, creation fails and the
// search takes port 0, so everything is made. With {kClosedSynth, kSynth} and default 0, the
// search meets the closed port first, and its failure ends the set-up although port 1 would do. A
// search that finds nothing is silent and the loader is still made.
const MusicFailure kFailures[] = {
    {"music object not created",
     HS_MUSIC_INSTANCE,
     {},
     0,
     "DMUSIC: COM Instance",
     false,
     false,
     false,
     false},
    {"sound device refused",
     HS_MUSIC_SET_SOUND,
     {},
     0,
     "DMUSIC: SetDirectSound",
     true,
     false,
     false,
     false},
    {"performance not created",
     HS_MUSIC_PERFORMANCE,
     {},
     0,
     "DMUSIC: Performance",
     true,
     false,
     false,
     false},
    {"performance not initialised",
     HS_MUSIC_PERFORMANCE_INIT,
     {},
     0,
     "DMUSIC: Performance",
     true,
     false,
     false,
     false},
    {"automatic download refused",
     HS_MUSIC_AUTODOWNLOAD,
     {},
     0,
     "DMUSIC: Performance",
     true,
     false,
     false,
     false},
    {"default port's capabilities unreadable",
     HS_MUSIC_PORT_CAPS,
     {},
     0,
     "DMUSIC: SoftWare Synth Port",
     true,
     true,
     false,
     false},
    {"default port not an output port",
     HS_COUNT,
     {kInputPort, kSynth},
     0,
     "DMUSIC: SoftWare Synth Port",
     true,
     true,
     false,
     false},
    {"default port without DLS",
     HS_COUNT,
     {kNoDls, kSynth},
     0,
     "DMUSIC: SoftWare Synth Port",
     true,
     true,
     false,
     false},
    {"default port not on the sound device",
     HS_COUNT,
     {kNotOnSound, kSynth},
     0,
     "DMUSIC: SoftWare Synth Port",
     true,
     true,
     false,
     false},
    {"no default port, a suitable one listed",
     HS_MUSIC_DEFAULT_PORT,
     {kInputPort, kNoDls, kSynth},
     0,
     nullptr,
     true,
     true,
     true,
     true},
    {"machine without a default port",
     HS_COUNT,
     {kNoDls, kSynth},
     -1,
     nullptr,
     true,
     true,
     true,
     true},
    {"default port cannot be created, another listed first",
     HS_COUNT,
     {kSynth, kClosedSynth},
     1,
     nullptr,
     true,
     true,
     true,
     true},
    {"default port cannot be created and the search meets it first",
     HS_COUNT,
     {kClosedSynth, kSynth},
     0,
     "DMUSIC: SoftWare Synth Port",
     true,
     true,
     false,
     false},
    {"no default port, none suitable",
     HS_MUSIC_DEFAULT_PORT,
     {kInputPort, kNoDls, kNotOnSound},
     0,
     nullptr,
     true,
     true,
     false,
     true},
    {"no ports at all", HS_COUNT, std::vector<HostMusicPort>{}, -1, nullptr, true, true, false,
     true},
    {"the suitable port cannot be created",
     HS_COUNT,
     {kClosedSynth},
     0,
     "DMUSIC: SoftWare Synth Port",
     true,
     true,
     false,
     false},
    {"no port can be created",
     HS_MUSIC_CREATE_PORT,
     {},
     0,
     "DMUSIC: SoftWare Synth Port",
     true,
     true,
     false,
     false},
    {"ports cannot be listed",
     HS_MUSIC_ENUM_PORT,
     {kClosedSynth, kSynth},
     0,
     nullptr,
     true,
     true,
     false,
     true},
    {"loader not created", HS_MUSIC_LOADER, {}, 0, "DMUSIC: Loader", true, true, true, false},
    {"port not added", HS_MUSIC_ADD_PORT, {}, 0, nullptr, true, true, true, true},
    {"channels not assigned", HS_MUSIC_ASSIGN_CHANNELS, {}, 0, nullptr, true, true, true, true},
};

TEST_F(MusicDeviceTest, EachFailureEndsTheSetUpWithItsMessageOrSilently) {
    for (const MusicFailure& c : kFailures) {
        SCOPED_TRACE(c.szName);
        // SetUp runs once for the whole table, so each case clears the failing step and the
        // messages of the one before.
        ResetGame();
        g_Calls.clear();
        if (c.nFailStep != HS_COUNT)
            testhost::FailStep(c.nFailStep);
        // Both conditions are needed: the row without any ports also has an empty list, but its
        // default is -1.
        if (c.ports.empty() && c.nDefaultPort == 0) {
            testhost::ResetMusicPorts();
        } else {
            testhost::SetMusicPorts(c.ports, c.nDefaultPort);
        }

        CSoundBank* pBank = new CSoundBank(nullptr);
        EXPECT_EQ(Texts("Error"),
                  c.szText ? std::vector<std::string>{c.szText} : std::vector<std::string>{});
        // Counts messages under every caption, so a stray one from the sound effects fails the
        // case as well.
        EXPECT_EQ(testhost::MessageBoxes().size(), c.szText ? 1u : 0u);
        EXPECT_EQ(pBank->m_lpDMusic != nullptr, c.bMusic);
        EXPECT_EQ(pBank->m_lpPerformance != nullptr, c.bPerformance);
        EXPECT_EQ(pBank->m_lpPort != nullptr, c.bPort);
        EXPECT_EQ(pBank->m_lpLoader != nullptr, c.bLoader);

        // The sound effects are untouched.
        EXPECT_TRUE(pBank->m_lpDS);
        EXPECT_TRUE(testhost::AudioOpen());
        // Playing a real file after the failed music set-up shows that the effects work, not
        // merely that their device exists.
        pBank->SetSlotCount(8);
        pBank->LoadWav((std::string(CORVALE_DATA_DIR) + "/1.wav").c_str(), 1);
        pBank->Play(1);
        EXPECT_EQ(pBank->IsPlaying(1), 1);

        // Whatever was made is released, in the designed order.
        g_Calls.clear();
        delete pBank;
        EXPECT_EQ(MusicObjectsAlive(), 0);
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(g_Calls.empty());
        EXPECT_EQ(g_Calls.back(), "CoUninitialize");
        // Depends on the music object and not on the port: it is expected even in the rows where
        // no port was made.
        EXPECT_EQ(Called("Activate FALSE"), c.bMusic);
        EXPECT_EQ(Called("CloseDown"), c.bPerformance);
    }
}

TEST_F(MusicDeviceTest, AnUnsuitableDefaultPortEndsTheChoiceWithoutSearching) {
    testhost::SetMusicPorts({kNoDls, kSynth}, 0);
    // The bank lives until the end of the test, so the port release checked below was made by the
    // set-up and not by the destructor.
    CSoundBank bank(nullptr);
    EXPECT_FALSE(Called("EnumPort"));
    EXPECT_TRUE(Called("Release Port"));  // the default port is let go at once
    EXPECT_EQ(bank.m_lpPort, nullptr);
}

TEST_F(MusicDeviceTest, TheSearchTakesTheFirstSuitablePort) {
    testhost::FailStep(HS_MUSIC_DEFAULT_PORT);
    // Two equal synthesizers follow an unsuitable port, so only the index in the capabilities
    // tells which was taken.
    testhost::SetMusicPorts({kInputPort, kSynth, kSynth}, 0);
    CSoundBank bank(nullptr);
    ASSERT_NE(bank.m_lpPort, nullptr);
    MusicPortCaps caps = {};
    ASSERT_EQ(bank.m_lpPort->GetCaps(&caps), S_OK);
    EXPECT_EQ(caps.nPort, 1);
    int nEnums = 0;
    for (const std::string& s : g_Calls)
        nEnums += s == "EnumPort" ? 1 : 0;
    // Port 0 is looked at and passed over, port 1 is taken, and port 2 is never asked for.
    EXPECT_EQ(nEnums, 2);
}

TEST_F(MusicDeviceTest, WithoutASoundDeviceNoMusicObjectIsMade) {
    testhost::SetAudioAvailable(false);
    CSoundBank* pBank = new CSoundBank(nullptr);
    // Two messages for one cause: the effects side reports the missing device, then the music
    // reports that it has no DirectSound to work with.
    EXPECT_EQ(Texts("다이렉트 사운드"), std::vector<std::string>{"객체 생성 실패"});
    EXPECT_EQ(Texts("Error"), std::vector<std::string>{"DMUSIC: DirectSound"});
    EXPECT_TRUE(g_Calls.empty());  // the component library is not even started
    EXPECT_EQ(pBank->m_lpDMusic, nullptr);
    delete pBank;
    EXPECT_EQ(g_Calls, std::vector<std::string>{"CoUninitialize"});
}

// For the music, a refused cooperative level ends like a missing device: the same "Error" text and
// no music object. Only the effects side's message differs.
TEST_F(MusicDeviceTest, ARefusedSoundCooperativeLevelLeavesNoMusicEither) {
    testhost::FailStep(HS_SOUND_COOPERATIVE);
    CSoundBank bank(nullptr);
    EXPECT_EQ(Texts("다이렉트 사운드"), std::vector<std::string>{"모드 설정 실패"});
    EXPECT_EQ(Texts("Error"), std::vector<std::string>{"DMUSIC: DirectSound"});
    EXPECT_EQ(bank.m_lpDMusic, nullptr);
}

}  // namespace
