// Whole duels with the real data files, run by corvale-sim on the test host: two aiming players
// give every stage a winner whatever the dice toss, the aiming side beats the one that shoots
// itself from either tank, a key file drives the second tank in its own turns, and a recorded
// duel plays back as a duel, event for event.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "free_port.h"
#include "sim_run.h"

namespace {

// Every line of a duel says whose turn it is.
void ExpectActingOnEveryLine(const SimRun& run) {
    for (const std::string& line : run.lines) {
        const std::string acting = Field(line, "acting");
        ASSERT_TRUE(acting == "player1" || acting == "player2" || acting == "none") << line;
    }
}

// The stages' results as the trace gives them, and checks of the duel's course: every stage
// ends once with a winner (after any number of draws), the loser opens the next, the tally adds
// up, each launch is by the side whose turn it is and the turn alternates within a stage.
struct Course {
    std::vector<std::string> winners;  // by stage
    int anWins[2] = {0, 0};
};

Course CheckCourse(const SimRun& run) {
    Course course;
    std::string opener;
    std::string expectedOpener;  // by the last stage's end: its loser, or after a draw the other
    std::string lastLauncher;
    for (const std::string& line : run.lines) {
        const std::string event = Field(line, "event");
        if (event == "stage") {
            opener = Field(line, "opener");
            EXPECT_TRUE(opener == "player1" || opener == "player2") << line;
            if (!expectedOpener.empty()) {
                EXPECT_EQ(opener, expectedOpener) << line;
            }
            lastLauncher.clear();
        } else if (event == "launch") {
            const std::string by = Field(line, "by");
            EXPECT_EQ(Field(line, "acting"), by) << line;
            if (lastLauncher.empty()) {
                EXPECT_EQ(by, opener) << "the opener fires first: " << line;
            } else {
                EXPECT_NE(by, lastLauncher) << "the turn passes: " << line;
            }
            lastLauncher = by;
        } else if (event == "stage_result") {
            const std::string winner = Field(line, "winner");
            const std::string other = opener == "player1" ? "player2" : "player1";
            if (winner == "draw") {
                expectedOpener = other;
                continue;
            }
            expectedOpener = winner == "player1" ? "player2" : "player1";
            EXPECT_EQ(Field(line, "stage"), std::to_string(course.winners.size())) << line;
            course.winners.push_back(winner);
            course.anWins[winner == "player1" ? 0 : 1] += 1;
            EXPECT_EQ(Field(line, "wins"), "[" + std::to_string(course.anWins[0]) + ", " +
                                               std::to_string(course.anWins[1]) + "]")
                << line;
        }
    }
    return course;
}

class AimAgainstAim : public testing::TestWithParam<const char*> {};

TEST_P(AimAgainstAim, EveryStageHasAWinner) {
    const SimRun run = RunSim(
        std::string("--duel --player aim --player2 aim --quick-camera --seed ") + GetParam());
    EXPECT_EQ(run.nStatus, 0);
    ExpectWellFormed(run);
    ExpectActingOnEveryLine(run);
    const Course course = CheckCourse(run);
    ASSERT_EQ(course.winners.size(), 5u);
    EXPECT_EQ(course.anWins[0] + course.anWins[1], 5);
    const std::string winner = course.anWins[0] > course.anWins[1] ? "player1" : "player2";
    EXPECT_EQ(Field(run.lines.back(), "result"), winner);
    const std::vector<std::string> modes = Events(run, "mode");
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(Field(modes.back(), "mode"), "GM_ALL_CLEAR");
    // The computer never searches in a duel.
    EXPECT_TRUE(Events(run, "search").empty());
}

// Seeds whose toss gives the first stage to each side.
INSTANTIATE_TEST_SUITE_P(Seeds, AimAgainstAim,
                         testing::Values("1000000000", "1000000001", "1234567890"));

TEST(DuelGameTest, SeedsTossForTheFirstOpener) {
    bool bFirst = false;
    bool bSecond = false;
    for (const char* szSeed : {"1000000000", "1000000001", "1234567890"}) {
        const SimRun run = RunSim(std::string("--duel --max-steps 1 --seed ") + szSeed);
        const std::vector<std::string> stages = Events(run, "stage");
        ASSERT_EQ(stages.size(), 1u);
        bFirst = bFirst || Field(stages[0], "opener") == "player1";
        bSecond = bSecond || Field(stages[0], "opener") == "player2";
    }
    EXPECT_TRUE(bFirst);
    EXPECT_TRUE(bSecond);
}

// The aiming side wins every stage, from either tank: the second tank's aim, mirrored, works.
TEST(DuelGameTest, AimingSideBeatsTheOneThatShootsItself) {
    for (const char* szSides : {"--player aim --player2 self", "--player self --player2 aim"}) {
        SCOPED_TRACE(szSides);
        const SimRun run = RunSim(std::string("--duel --quick-camera ") + szSides);
        EXPECT_EQ(run.nStatus, 0);
        ExpectWellFormed(run);
        const Course course = CheckCourse(run);
        const std::string aim =
            std::string(szSides).rfind("--player aim", 0) == 0 ? "player1" : "player2";
        ASSERT_EQ(course.winners.size(), 5u);
        for (const std::string& winner : course.winners)
            EXPECT_EQ(winner, aim);
        EXPECT_EQ(Field(run.lines.back(), "result"), aim);
    }
}

std::string TempFile(const std::string& name) {
    return testing::TempDir() + "/duel_game_" + std::to_string(getpid()) + "_" + name;
}

// A key file is the second person's hands: held down only in that tank's turns.
TEST(DuelGameTest, KeyFileDrivesTheSecondTankInItsTurns) {
    const std::string file = TempFile("keys.txt");
    {
        std::ofstream out(file);
        out << "# walk left while charging to the full, every turn\n0 left space\n";
    }
    const SimRun run = RunSim(
        "--duel --quick-camera --max-steps 20000 --player self --seed "
        "1000000000 --player2 keys:" +
        file);
    std::remove(file.c_str());
    EXPECT_EQ(run.nStatus, 0);
    int nSecond = 0;
    int nStartX = 0;
    for (const std::string& line : run.lines) {
        if (Field(line, "event") == "stage")
            nStartX = std::atoi(Field(line, "enemy").c_str() + 1);
        if (Field(line, "event") != "launch")
            continue;
        if (Field(line, "by") != "player2") {
            // The first person's shots are its own: straight down, power 0.
            EXPECT_EQ(Field(line, "angle"), "90") << line;
            EXPECT_EQ(Field(line, "power"), "0") << line;
            continue;
        }
        ++nSecond;
        // Straight ahead for a tank facing left, at the full charge, after walking left.
        EXPECT_EQ(Field(line, "angle"), "180") << line;
        EXPECT_EQ(Field(line, "power"), "15") << line;
        EXPECT_LT(std::atoi(Field(line, "x").c_str()), nStartX) << line;
    }
    EXPECT_GE(nSecond, 2);
}

// A duel's record plays back as a duel, whatever the runner is told; the designed game's record
// has no duel in it.
TEST(DuelGameTest, RecordedDuelPlaysBackAsADuel) {
    const std::string record = TempFile("duel.replay");
    const SimRun played = RunSim(
        "--duel --player aim --player2 self --quick-camera --seed "
        "1000000001 --max-steps 12000 --record " +
        record);
    ASSERT_EQ(played.nStatus, 0);
    const SimRun replayed = RunSim("--replay " + record);
    EXPECT_EQ(replayed.nStatus, 0);
    ASSERT_EQ(played.lines.size(), replayed.lines.size());
    for (size_t i = 0; i + 1 < played.lines.size(); ++i)
        ASSERT_EQ(played.lines[i], replayed.lines[i]) << "line " << i;
    EXPECT_FALSE(Events(replayed, "stage_result").empty());
    const SimRun refused = RunSim("--duel --replay " + record, true);
    EXPECT_EQ(refused.nStatus, 2);
    std::remove(record.c_str());
}

// The panel's help line (its box at 150, 392, 480 x 22) in a frame a runner dumped.
std::vector<uint16_t> HelpLine(const std::string& file) {
    std::vector<uint16_t> pixels;
    SDL_Surface* p = SDL_LoadBMP(file.c_str());
    if (p == nullptr)
        return pixels;
    SDL_Surface* p565 = SDL_ConvertSurfaceFormat(p, SDL_PIXELFORMAT_RGB565, 0);
    SDL_FreeSurface(p);
    if (p565 == nullptr)
        return pixels;
    for (int y = 392; y < 392 + 22 && y < p565->h; ++y) {
        const uint16_t* pRow = reinterpret_cast<const uint16_t*>(
            static_cast<const uint8_t*>(p565->pixels) + y * p565->pitch);
        pixels.insert(pixels.end(), pRow + 150, pRow + 150 + 480);
    }
    SDL_FreeSurface(p565);
    return pixels;
}

// Whose turn the help line says, on each machine. With this seed the first person aims at
// step 200 and the second at step 620. At one machine the line names whose turn it is, two
// lines; over the network the person who acts is told "your turn" with the keys on their own
// machine (the same line on both), the one who watches whose turn it is (another line for each).
TEST(DuelGameTest, TheHelpLineTellsWhoseTurnItIsOnEachMachine) {
    const std::string args = " --duel --player aim --quick-camera --max-steps 700";
    const std::string seed = " --seed 1000000000";
    auto dumps = [](const std::string& name) {
        return " --dump-frame 200:" + TempFile(name + "-200.bmp") +
               " --dump-frame 620:" + TempFile(name + "-620.bmp");
    };
    const SimRun one = RunSim(args + seed + " --player2 aim" + dumps("one"));
    ASSERT_EQ(one.nStatus, 0);

    // Both runners at once, the host first so that it listens; bounded by timeout(1).
    const std::string sim =
        std::string(CORVALE_BINARY_DIR) + "/corvale-sim --data " + CORVALE_DATA_DIR + args;
    const std::string port = std::to_string(FreePort());
    const std::string command = "timeout 120 " + sim + seed + " --host " + port + dumps("host") +
                                " >" + TempFile("host.jsonl") +
                                " 2>/dev/null & sleep 0.3; timeout 120 " + sim +
                                " --join 127.0.0.1:" + port + dumps("join") + " >" +
                                TempFile("join.jsonl") + " 2>/dev/null; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const std::vector<uint16_t> one1 = HelpLine(TempFile("one-200.bmp"));
    const std::vector<uint16_t> one2 = HelpLine(TempFile("one-620.bmp"));
    const std::vector<uint16_t> hostActs = HelpLine(TempFile("host-200.bmp"));
    const std::vector<uint16_t> joinWatches = HelpLine(TempFile("join-200.bmp"));
    const std::vector<uint16_t> hostWatches = HelpLine(TempFile("host-620.bmp"));
    const std::vector<uint16_t> joinActs = HelpLine(TempFile("join-620.bmp"));
    for (const auto* p : {&one1, &one2, &hostActs, &joinWatches, &hostWatches, &joinActs})
        ASSERT_EQ(p->size(), 480u * 22u);
    EXPECT_EQ(hostActs, joinActs) << "the acting person's line is the same on either machine";
    EXPECT_NE(joinWatches, hostActs) << "the watcher is told the other's turn, not its own";
    EXPECT_NE(hostWatches, joinActs);
    EXPECT_NE(joinWatches, hostWatches) << "the watcher's line names whose turn it is";
    EXPECT_NE(one1, one2) << "at one machine the line names whose turn it is";
    for (const auto* p : {&one1, &one2, &joinWatches, &hostWatches})
        EXPECT_NE(*p, hostActs);
    for (const char* name : {"one", "host", "join"}) {
        for (const char* step : {"-200.bmp", "-620.bmp"})
            std::remove(TempFile(std::string(name) + step).c_str());
    }
    std::remove(TempFile("host.jsonl").c_str());
    std::remove(TempFile("join.jsonl").c_str());
}

}  // namespace
