// The logo intro: the rows each wipe has drawn, the jingle after the wipes, the 3-second hold.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/globals.h"
#include "battle_fixture.h"
#include "game_reset.h"
#include "test_host.h"

using namespace battletest;

namespace {

constexpr int kJingleSlot = 5;
constexpr int kFirstWipeSteps = 160;
constexpr int kSecondWipeSteps = 480;
// The black screen, then one present per wipe step.
constexpr int kPresents = 1 + kFirstWipeSteps + kSecondWipeSteps;

// Every row of the logo its own colour, none of them black.
uint16_t RowColour(int y) {
    return static_cast<uint16_t>(((y % 32) << 11) | (((y / 32) % 64) << 5) | 31);
}

void WriteLogo(const std::string& file) {
    SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < 480; ++y) {
        SDL_Rect rc = {0, y, 640, 1};
        SDL_FillRect(p, &rc, RowColour(y));
    }
    ASSERT_EQ(SDL_SaveBMP(p, file.c_str()), 0);
    SDL_FreeSurface(p);
}

class LogoTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        ASSERT_NE(getcwd(m_szOldDir, sizeof m_szOldDir), nullptr);
        m_dir = testing::TempDir() + "/logo_" + std::to_string(getpid());
        mkdir(m_dir.c_str(), 0755);
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
        // Whatever was on screen before the intro.
        SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, 0x1234);
        testhost::SetPresentHook([this] {
            const int n = testhost::PresentCount();
            m_clockAt[n] = testhost::Clock();
            m_jinglesAt[n] = testhost::VoicePlayCount(kJingleSlot);
            if (n == 1 || n == 1 + kFirstWipeSteps || n == 1 + kFirstWipeSteps + 100 ||
                n == kPresents) {
                m_shown[n] = testhost::LastPresent();
            }
        });
    }
    void TearDown() override {
        testhost::SetPresentHook(nullptr);
        std::remove("logo.bmp");
        ASSERT_EQ(chdir(m_szOldDir), 0);
        rmdir(m_dir.c_str());
        BattleTest::TearDown();
    }

    uint16_t ShownAt(int nPresent, int x, int y) {
        return m_shown[nPresent][static_cast<size_t>(y) * 640 + x];
    }

    // Whole rows: each is either the logo's row or black.
    void ExpectRows(int nPresent, bool (*pfnDrawn)(int)) {
        ASSERT_EQ(m_shown[nPresent].size(), 640u * 480u);
        for (int y = 0; y < 480; ++y) {
            const uint16_t nWant = pfnDrawn(y) ? RowColour(y) : 0;
            int nWrong = 0;
            for (int x = 0; x < 640; ++x) {
                if (ShownAt(nPresent, x, y) != nWant)
                    ++nWrong;
            }
            EXPECT_EQ(nWrong, 0) << "present " << nPresent << ", row " << y;
        }
    }

    char m_szOldDir[PATH_MAX] = {};
    std::string m_dir;
    std::map<int, std::vector<uint16_t>> m_shown;
    std::map<int, uint32_t> m_clockAt;
    std::map<int, int> m_jinglesAt;
};

TEST_F(LogoTest, WipesDrawEveryThirdRowThenGrowFromTheBottom) {
    WriteLogo("logo.bmp");
    ShowLogo();

    EXPECT_EQ(testhost::PresentCount(), kPresents);
    EXPECT_TRUE(testhost::MessageBoxes().empty());
    ExpectRows(1, [](int) { return false; });
    ExpectRows(1 + kFirstWipeSteps, [](int y) { return y % 3 == 0; });
    // A hundred steps into the second wipe: rows 380 to 479 are whole.
    ExpectRows(1 + kFirstWipeSteps + 100, [](int y) { return y % 3 == 0 || y >= 380; });
    ExpectRows(kPresents, [](int) { return true; });
}

TEST_F(LogoTest, JinglePlaysAfterTheWipesAndTheLogoHoldsThreeSeconds) {
    WriteLogo("logo.bmp");
    // A jingle of two seconds: started before the hold, it is over when the intro returns.
    MakeSoundBank(44100);

    ShowLogo();

    EXPECT_EQ(m_jinglesAt[kPresents], 0);
    EXPECT_EQ(testhost::VoicePlayCount(kJingleSlot), 1);
    EXPECT_FALSE(HostIsVoicePlaying(kJingleSlot));
    // Each wipe step's wait ends at its first reading (a present takes 16 ms); the hold then
    // lasts a little over 3 seconds.
    const uint32_t nHold = testhost::Clock() - m_clockAt[kPresents];
    EXPECT_GT(nHold, 3000u);
    EXPECT_LE(nHold, 3003u);
}

TEST_F(LogoTest, FirstWaitEndsAtOnceOnTheFreshTimer) {
    WriteLogo("logo.bmp");
    testhost::SetFrameMs(0);
    testhost::SetClock(10000);

    ShowLogo();

    // Between the presents of the first two wipe steps the clock was read once.
    EXPECT_EQ(m_clockAt[3] - m_clockAt[2], 1u);
    for (int n = 3; n < kPresents; ++n) {
        EXPECT_LE(m_clockAt[n + 1] - m_clockAt[n], 2u) << "after present " << n;
    }
}

TEST_F(LogoTest, MissingLogoStillRunsItsStepsJingleAndHold) {
    MakeSoundBank(44100);

    ShowLogo();

    ASSERT_EQ(testhost::MessageBoxes().size(), 1u);
    EXPECT_EQ(testhost::MessageBoxes()[0].text, "그림 읽기 실패");
    EXPECT_EQ(testhost::PresentCount(), kPresents);
    ExpectRows(kPresents, [](int) { return false; });
    EXPECT_EQ(testhost::VoicePlayCount(kJingleSlot), 1);
    EXPECT_GT(testhost::Clock() - m_clockAt[kPresents], 3000u);
}

}  // namespace
