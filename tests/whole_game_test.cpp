// Whole games with the real data files, run by corvale-sim on the test host: the aiming
// player wins all five stages, with the quick camera too, the self-destroying player loses, the
// same options always give the same game and the game they always gave, a key file drives the
// keyboard, and a recorded game plays back event for event.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim_run.h"

namespace {

struct StageStart {
    const char* szPicture;
    const char* szPlayer;
    const char* szEnemy;
};
const StageStart kStages[5] = {{"Stage01.bmp", "[120, 70]", "[1430, 70]"},
                               {"Stage02.bmp", "[150, 360]", "[1550, 100]"},
                               {"Stage03.bmp", "[210, 430]", "[1740, 430]"},
                               {"Stage04.bmp", "[165, 90]", "[1767, 210]"},
                               {"Stage05.bmp", "[305, 410]", "[1588, 194]"}};

TEST(WholeGameTest, AimingPlayerWinsAllFiveStages) {
    const SimRun run = RunSim("--player aim");
    EXPECT_EQ(run.nStatus, 0);
    ExpectWellFormed(run);

    const std::vector<std::string> stages = Events(run, "stage");
    ASSERT_EQ(stages.size(), 5u);
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        EXPECT_EQ(Field(stages[s], "stage"), std::to_string(s));
        EXPECT_EQ(Field(stages[s], "picture"), kStages[s].szPicture);
        EXPECT_EQ(Field(stages[s], "player"), kStages[s].szPlayer);
        EXPECT_EQ(Field(stages[s], "enemy"), kStages[s].szEnemy);
    }

    // Each stage ends with the opponent destroyed; the player never is.
    int nEnemyDown = 0;
    for (const std::string& line : Events(run, "damage")) {
        if (Field(line, "hp") == "0") {
            EXPECT_EQ(Field(line, "tank"), "enemy") << line;
            ++nEnemyDown;
        }
    }
    EXPECT_EQ(nEnemyDown, 5);
    const std::vector<std::string> modes = Events(run, "mode");
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(Field(modes.back(), "mode"), "GM_ALL_CLEAR");
    EXPECT_EQ(Field(run.lines.back(), "result"), "victory");
    EXPECT_EQ(Field(run.lines.back(), "exit_code"), "0");
}

// The first step of the given mode, or -1.
long FirstStepOfMode(const SimRun& run, const std::string& mode) {
    for (const std::string& line : Events(run, "mode")) {
        if (Field(line, "mode") == mode)
            return std::atol(Field(line, "step").c_str());
    }
    return -1;
}

// The quick camera changes only how long the pans take: the aiming player still wins every
// stage, and the first battle begins long before the designed intro would have ended.
TEST(WholeGameTest, QuickCameraStillWinsAllFiveStages) {
    const SimRun run = RunSim("--player aim --quick-camera");
    EXPECT_EQ(run.nStatus, 0);
    ExpectWellFormed(run);
    EXPECT_EQ(Events(run, "stage").size(), 5u);
    int nEnemyDown = 0;
    for (const std::string& line : Events(run, "damage")) {
        if (Field(line, "hp") == "0") {
            EXPECT_EQ(Field(line, "tank"), "enemy") << line;
            ++nEnemyDown;
        }
    }
    EXPECT_EQ(nEnemyDown, 5);
    EXPECT_EQ(Field(run.lines.back(), "result"), "victory");

    const SimRun designed = RunSim("--player aim --max-steps 6000");
    const long nQuickBattle = FirstStepOfMode(run, "GM_BATTLE");
    const long nDesignedBattle = FirstStepOfMode(designed, "GM_BATTLE");
    ASSERT_GT(nQuickBattle, 0);
    ASSERT_GT(nDesignedBattle, 0);
    EXPECT_LT(nQuickBattle * 10, nDesignedBattle);
}

// Without the option every trace is what it always was: the first 6000 steps of the aiming
// player's game, byte for byte as recorded before the option existed.
TEST(WholeGameTest, WithoutQuickCameraTheTraceIsUnchanged) {
    std::ifstream file(std::string(CORVALE_SOURCE_DIR) + "/tests/traces/aim-6000.jsonl",
                       std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::string recorded((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    const SimRun run = RunSim("--player aim --max-steps 6000");
    EXPECT_EQ(run.nStatus, 0);
    EXPECT_EQ(run.text, recorded);
}

TEST(WholeGameTest, PlayerThatShootsItselfLoses) {
    const SimRun run = RunSim("--player self");
    EXPECT_EQ(run.nStatus, 0);
    ExpectWellFormed(run);

    EXPECT_EQ(Events(run, "stage").size(), 1u);
    for (const std::string& line : Events(run, "launch")) {
        if (Field(line, "by") == "player") {
            EXPECT_EQ(Field(line, "power"), "0") << line;
            EXPECT_EQ(Field(line, "angle"), "90") << line;
        }
    }
    const std::vector<std::string> damage = Events(run, "damage");
    ASSERT_FALSE(damage.empty());
    EXPECT_EQ(Field(damage.back(), "tank"), "player");
    EXPECT_EQ(Field(damage.back(), "hp"), "0");
    EXPECT_EQ(Field(run.lines.back(), "result"), "defeat");
    EXPECT_EQ(Field(run.lines.back(), "exit_code"), "0");
}

TEST(WholeGameTest, SameOptionsGiveTheSameGame) {
    const SimRun first = RunSim("--player self --seed 1234567");
    const SimRun second = RunSim("--player self --seed 1234567");
    EXPECT_EQ(first.nStatus, 0);
    ASSERT_GT(first.lines.size(), 10u);
    EXPECT_EQ(first.text, second.text);
    // The seed is the dice's calendar clock: another one sends the opponent elsewhere.
    const SimRun other = RunSim("--player self --seed 7654321");
    EXPECT_NE(first.text, other.text);

    const SimRun aimFirst = RunSim("--player aim --max-steps 15000 --steps --frame-ms 10");
    const SimRun aimSecond = RunSim("--player aim --max-steps 15000 --steps --frame-ms 10");
    EXPECT_EQ(aimFirst.nStatus, 0);
    EXPECT_FALSE(Events(aimFirst, "flight").empty());
    EXPECT_EQ(aimFirst.text, aimSecond.text);
    EXPECT_EQ(Field(aimFirst.lines.back(), "result"), "timeout");
    EXPECT_EQ(Field(aimFirst.lines.back(), "step"), "14999");
}

TEST(WholeGameTest, KeyFileAimsFiresAndEscapeQuits) {
    const std::string file =
        testing::TempDir() + "/whole_game_keys_" + std::to_string(getpid()) + ".txt";
    // First only an Escape, to learn when the battle begins.
    std::ofstream(file) << "# nothing but leaving\n4000 escape\n";
    const SimRun probe = RunSim("--player keys:" + file);
    EXPECT_EQ(probe.nStatus, 0);
    EXPECT_EQ(Field(probe.lines.back(), "result"), "quit");
    EXPECT_EQ(Field(probe.lines.back(), "step"), "4000");
    long nBattle = -1;
    for (const std::string& line : Events(probe, "mode")) {
        if (Field(line, "mode") == "GM_BATTLE" && nBattle < 0)
            nBattle = std::atol(Field(line, "step").c_str());
    }
    ASSERT_GT(nBattle, 0);

    // Ten steps of Down turn the aim to 10; a one-step tap of space fires with power 0.
    const long b = nBattle + 10;
    std::ofstream(file) << b << " down\n"
                        << b + 10 << "\n"
                        << b + 20 << " space cursor=320,240\n"
                        << b + 21 << " -\n"
                        << b + 200 << " escape\n";
    const SimRun run = RunSim("--player keys:" + file);
    EXPECT_EQ(run.nStatus, 0);
    ExpectWellFormed(run);
    const std::vector<std::string> launches = Events(run, "launch");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(Field(launches[0], "by"), "player");
    EXPECT_EQ(Field(launches[0], "angle"), "10");
    EXPECT_EQ(Field(launches[0], "power"), "0");
    EXPECT_EQ(Field(launches[0], "step"), std::to_string(b + 21));
    EXPECT_EQ(Field(run.lines.back(), "result"), "quit");
    EXPECT_EQ(Field(run.lines.back(), "step"), std::to_string(b + 200));

    // A malformed file is refused before the game starts.
    std::ofstream(file) << "10 up\n5 down\n";
    const SimRun bad = RunSim("--player keys:" + file);
    EXPECT_EQ(bad.nStatus, 2);
    EXPECT_TRUE(bad.text.empty());
    std::remove(file.c_str());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WholeGameTest, RecordedGamePlaysBackEventForEvent) {
    const std::string record =
        testing::TempDir() + "/whole_game_" + std::to_string(getpid()) + ".replay";
    const SimRun played =
        RunSim("--player self --seed 1234567 --steps --quick-camera --record " + record);
    EXPECT_EQ(played.nStatus, 0);
    EXPECT_EQ(Field(played.lines.back(), "result"), "defeat");
    // No player, no seed, no camera setting: every key, clock reading and the dice's calendar
    // come from the file, and the camera's pan step from its header.
    const SimRun replayed = RunSim("--steps --replay " + record);
    EXPECT_EQ(replayed.nStatus, 0);
    EXPECT_EQ(replayed.text, played.text);

    // Cut off: the same game up to where the record stops, then a plain end.
    const std::string bytes = ReadFile(record);
    const std::string cut = record + ".cut";
    size_t nLongest = 0;
    for (const size_t nLength : {bytes.size() / 2, bytes.size() * 3 / 4, bytes.size() - 40}) {
        SCOPED_TRACE("cut at " + std::to_string(nLength) + " of " + std::to_string(bytes.size()));
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, nLength);
        const SimRun shortened = RunSim("--steps --replay " + cut);
        EXPECT_EQ(shortened.nStatus, 0);
        ASSERT_FALSE(shortened.lines.empty());
        ASSERT_LT(shortened.lines.size(), played.lines.size());
        for (size_t i = 0; i + 1 < shortened.lines.size(); ++i)
            ASSERT_EQ(shortened.lines[i], played.lines[i]) << "line " << i;
        EXPECT_EQ(Field(shortened.lines.back(), "result"), "stopped");
        nLongest = std::max(nLongest, shortened.lines.size());
    }
    EXPECT_GT(nLongest, 10u);
    const SimRun said = RunSim("--replay " + cut, true);
    EXPECT_NE(said.text.find("the record is cut off after"), std::string::npos) << said.text;

    // Playing back needs no player; giving one is a mistake, said before anything runs.
    const SimRun mixed = RunSim("--player aim --replay " + record, true);
    EXPECT_EQ(mixed.nStatus, 2);
    std::remove(cut.c_str());
    std::remove(record.c_str());
}

}  // namespace
