// The program's start-up, window procedure, quitting and main loop, run whole on the test host
// in an empty folder: every data file is missing, each failure shows its message and the game
// goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/game.h"
#include "app/globals.h"
#include "game_reset.h"
#include "test_host.h"

namespace {

constexpr int kUnknownMode = 99;

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGame();
        char szCwd[PATH_MAX];
        ASSERT_NE(getcwd(szCwd, sizeof szCwd), nullptr);
        m_cwd = szCwd;
        char szTemplate[] = "/tmp/corvale-loop-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_dir = szTemplate;
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
    }
    void TearDown() override {
        ResetGame();
        ASSERT_EQ(chdir(m_cwd.c_str()), 0);
        rmdir(m_dir.c_str());
    }

    int RunGame() {
        static char module;
        return WinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, nullptr, 10);
    }

    // Calls fn at the start of the nFrame-th keyboard read (1 is the first) and counts reads.
    void OnKeyRead(int nFrame, std::function<void()> fn) { m_keyActions.emplace_back(nFrame, fn); }
    void InstallKeyHook() {
        testhost::SetKeyReadHook([this] {
            ++m_nKeyReads;
            for (auto& a : m_keyActions) {
                if (a.first == m_nKeyReads)
                    a.second();
            }
        });
    }

    std::string m_cwd;
    std::string m_dir;
    int m_nKeyReads = 0;
    std::vector<std::pair<int, std::function<void()>>> m_keyActions;
};

TEST_F(MainLoopTest, StartUpRunsEveryStepInOrderAndEscapeWaitsForTheLogoToEnd) {
    // Escape is already queued: it is only handled by the main loop's first pass, after the
    // logo, and before any step, so the stage set-up never runs.
    testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
    bool bCheckedDuringLogo = false;
    testhost::SetPresentHook([&] {
        if (bCheckedDuringLogo)
            return;
        bCheckedDuringLogo = true;
        EXPECT_EQ(testhost::QueuedMessages(), 1u);
        EXPECT_NE(g_pSoundBank, nullptr);
        EXPECT_TRUE(g_Input.IsCreated());
        EXPECT_TRUE(g_Keyboard.m_lpDIDevice);
        EXPECT_TRUE(testhost::DisplayFullScreen());
    });
    InstallKeyHook();

    EXPECT_EQ(RunGame(), 0);
    EXPECT_TRUE(bCheckedDuringLogo);
    EXPECT_EQ(testhost::LastExitCode(), 0);
    EXPECT_EQ(testhost::QuitsPosted(), 1);
    EXPECT_EQ(g_pSoundBank, nullptr);
    EXPECT_EQ(g_nGameMode, GM_STAGE_CLEAR);
    EXPECT_EQ(m_nKeyReads, 0);
    // The logo's two wipes were shown: 160 + 480 steps and the first black picture.
    EXPECT_GE(testhost::PresentCount(), 641);

    // Each missing file was reported by its own part, in the start-up order.
    std::vector<std::pair<std::string, std::string>> expected;
    // The first missing sound leaves the game without sound: one message for all eight.
    expected.emplace_back("다이렉트 사운드", "WAV 화일을 읽을수 없음");
    expected.emplace_back("Corvale", "그림 읽기 실패");  // Back.bmp
    for (int i = 0; i < 3; ++i)
        expected.emplace_back("Corvale", "Sprite File Open Error");
    expected.emplace_back("Corvale", "그림 읽기 실패");  // logo.bmp
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& box : testhost::MessageBoxes())
        shown.emplace_back(box.caption, box.text);
    EXPECT_EQ(shown, expected);
}

// Without the logo the start-up is the same up to the logo, which neither loads its picture nor
// shows, plays or waits for anything; the main loop then starts as ever.
TEST_F(MainLoopTest, NoLogoSkipsTheIntroAndNothingElse) {
    g_bNoLogo = TRUE;
    testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
    InstallKeyHook();

    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(testhost::LastExitCode(), 0);
    EXPECT_EQ(testhost::QuitsPosted(), 1);
    EXPECT_EQ(g_nGameMode, GM_STAGE_CLEAR);
    EXPECT_EQ(testhost::PresentCount(), 0) << "no wipe was shown";
    EXPECT_LT(testhost::Clock(), 3000u) << "no 3-second hold";
    EXPECT_TRUE(testhost::DisplayOpen());
    EXPECT_TRUE(g_Keyboard.m_lpDIDevice);

    std::vector<std::pair<std::string, std::string>> expected;
    expected.emplace_back("다이렉트 사운드", "WAV 화일을 읽을수 없음");
    expected.emplace_back("Corvale", "그림 읽기 실패");  // Back.bmp
    for (int i = 0; i < 3; ++i)
        expected.emplace_back("Corvale", "Sprite File Open Error");
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& box : testhost::MessageBoxes())
        shown.emplace_back(box.caption, box.text);
    EXPECT_EQ(shown, expected) << "logo.bmp is not even looked for";
}

TEST_F(MainLoopTest, AnUnknownModeRunsNothingAndEscapeStillEnds) {
    // The first battle frame switches to a mode the loop does not know.
    InstallKeyHook();
    int nPresentsAtSwitch = -1;
    OnKeyRead(1, [&] { g_nGameMode = kUnknownMode; });
    int nReadsAfterSwitch = 0;
    int nPresentsSettled = -1;
    testhost::SetClockReadHook([&] {
        if (g_nGameMode != kUnknownMode)
            return;
        ++nReadsAfterSwitch;
        // By now the frame that switched has long ended; 2 s of polling follow.
        if (nReadsAfterSwitch == 200) {
            nPresentsSettled = testhost::PresentCount();
            nPresentsAtSwitch = m_nKeyReads;
        }
        if (nReadsAfterSwitch == 2200)
            testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
    });

    EXPECT_EQ(RunGame(), 0);
    EXPECT_GE(nReadsAfterSwitch, 2200);
    EXPECT_EQ(testhost::PresentCount(), nPresentsSettled) << "a step ran in the unknown mode";
    EXPECT_EQ(m_nKeyReads, nPresentsAtSwitch);
    EXPECT_EQ(m_nKeyReads, 1);
    EXPECT_EQ(testhost::QuitsPosted(), 1);
    EXPECT_EQ(g_pSoundBank, nullptr);
}

TEST_F(MainLoopTest, AModeOutsideTheTableFromTheStartRunsNothing) {
    g_nGameMode = -1;
    InstallKeyHook();
    int nPresentsAfterLogo = -1;
    int nReads = 0;
    // The logo holds 3 s of the driven clock; the loop polls well past that, then Escape.
    testhost::SetClockReadHook([&] {
        if (++nReads == 20000) {
            nPresentsAfterLogo = testhost::PresentCount();
        } else if (nReads == 22000) {
            testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
        }
    });
    EXPECT_EQ(RunGame(), 0);
    EXPECT_GE(nReads, 22000);
    EXPECT_EQ(testhost::PresentCount(), nPresentsAfterLogo);
    EXPECT_EQ(m_nKeyReads, 0);
    EXPECT_EQ(g_nGameMode, -1);
}

TEST_F(MainLoopTest, ABurstOfMessagesIsDrainedBeforeTheNextStep) {
    InstallKeyHook();
    testhost::SetScreenSize(1024, 768);
    size_t nQueuedAtFrame3 = 99;
    OnKeyRead(2, [] {
        for (int i = 0; i < 40; ++i) {
            testhost::PushMessage(HM_OTHER);
            testhost::PushMessage(i % 2 ? HM_MOVE : HM_SIZE);
            testhost::PushMessage(HM_KEYDOWN, 'A');
        }
    });
    OnKeyRead(3, [&] {
        nQueuedAtFrame3 = testhost::QueuedMessages();
        testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
    });
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(nQueuedAtFrame3, 0u);
    EXPECT_EQ(m_nKeyReads, 3);  // the Escape was handled before a fourth step
    // The moves and resizes reached the display: full screen, so the bounds are the screen.
    EXPECT_EQ(CDisplay::m_rcScreen.right, 1024);
    EXPECT_EQ(CDisplay::m_rcScreen.bottom, 768);
}

TEST_F(MainLoopTest, StepsStartMoreThanFiveMillisecondsApart) {
    // Presents take no time here, so only the loop's own pace spaces the steps.
    testhost::SetFrameMs(0);
    std::vector<float> starts;     // the loop timer's reading that let each step run
    std::vector<uint32_t> clocks;  // the driven clock at each step's keyboard read
    testhost::SetKeyReadHook([&] {
        starts.push_back(g_LoopTimer.m_fLast[0]);
        clocks.push_back(testhost::Clock());
        if (starts.size() == 200)
            testhost::PushMessage(HM_DESTROY);
    });
    EXPECT_EQ(RunGame(), 0);
    ASSERT_EQ(starts.size(), 200u);
    uint32_t nLongest = 0;
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GT(starts[i] - starts[i - 1], 0.005f) << "step " << i;
        nLongest = std::max(nLongest, clocks[i] - clocks[i - 1]);
    }
    // The loop polls without sleeping, so the next step follows as soon as it may.
    EXPECT_LE(nLongest, 30u);
}

TEST_F(MainLoopTest, WindowDestructionEndsTheProgram) {
    InstallKeyHook();
    OnKeyRead(5, [] { testhost::PushMessage(HM_DESTROY); });
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(m_nKeyReads, 5);
    EXPECT_EQ(testhost::QuitsPosted(), 1);
    EXPECT_EQ(testhost::LastExitCode(), 0);
    EXPECT_EQ(g_pSoundBank, nullptr);
    EXPECT_FALSE(testhost::AudioOpen());
}

TEST_F(MainLoopTest, QuittingTwiceDestroysTheSoundBankOnceAndStillExitsWithZero) {
    InstallKeyHook();
    OnKeyRead(1, [] {
        testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
        testhost::PushMessage(HM_DESTROY);
        testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
    });
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(testhost::QuitsPosted(), 3);
    EXPECT_EQ(testhost::LastExitCode(), 0);
    EXPECT_EQ(g_pSoundBank, nullptr);
}

TEST(QuitGameTest, SecondCallOnlyPostsTheQuitAgain) {
    ResetGame();
    g_pSoundBank = new CSoundBank(nullptr);
    QuitGame();
    EXPECT_EQ(g_pSoundBank, nullptr);
    EXPECT_EQ(testhost::QuitsPosted(), 1);
    QuitGame();
    EXPECT_EQ(g_pSoundBank, nullptr);
    EXPECT_EQ(testhost::QuitsPosted(), 2);
    HostMessage msg = {};
    EXPECT_FALSE(HostGetMessage(&msg));
    EXPECT_EQ(msg.nType, HM_QUIT);
    EXPECT_EQ(msg.nExitCode, 0);
    ResetGame();
}

TEST(WndProcTest, OnlyEscapeAmongKeysQuits) {
    ResetGame();
    const int kKeys[] = {'A', 0x0D, 0x20, 0x25, 0};
    for (int nKey : kKeys)
        EXPECT_EQ(WndProc(nullptr, HostMessage{HM_KEYDOWN, nKey, 0}), 0);
    EXPECT_EQ(WndProc(nullptr, HostMessage{HM_OTHER, 0, 0}), 0);
    EXPECT_EQ(testhost::QuitsPosted(), 0);
    WndProc(nullptr, HostMessage{HM_KEYDOWN, VK_ESCAPE, 0});
    EXPECT_EQ(testhost::QuitsPosted(), 1);
    ResetGame();
}

TEST(StartUpFailureTest, NoWindowShowsItsMessageWithoutAnOwnerAndTouchesNothingElse) {
    ResetGame();
    testhost::SetWindowAvailable(false);
    static char module;
    EXPECT_EQ(WinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, nullptr, 10), 0);
    ASSERT_EQ(testhost::MessageBoxes().size(), 1u);
    EXPECT_EQ(testhost::MessageBoxes()[0].text, "윈도우 생성 실패");
    EXPECT_EQ(testhost::MessageBoxes()[0].caption, "Corvale");
    EXPECT_EQ(g_hWnd, nullptr);
    EXPECT_FALSE(testhost::DisplayOpen());
    EXPECT_EQ(g_pSoundBank, nullptr);
    EXPECT_EQ(testhost::PresentCount(), 0);
    ResetGame();
}

TEST(StartUpFailureTest, NoDisplayShowsItsMessageAndEnds) {
    ResetGame();
    testhost::SetDisplayAvailable(false);
    static char module;
    EXPECT_EQ(WinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, nullptr, 10), 0);
    ASSERT_EQ(testhost::MessageBoxes().size(), 1u);
    EXPECT_EQ(testhost::MessageBoxes()[0].text, "다이렉트 드로우 생성 실패");
    EXPECT_EQ(testhost::MessageBoxes()[0].caption, "Corvale");
    EXPECT_NE(g_hWnd, nullptr);
    EXPECT_EQ(g_pSoundBank, nullptr);
    EXPECT_FALSE(testhost::AudioOpen());
    EXPECT_EQ(testhost::PresentCount(), 0);
    ResetGame();
}

}  // namespace
