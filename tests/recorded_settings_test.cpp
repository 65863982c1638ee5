// The settings a record carries: a duel's record says so and plays back as a duel, a record
// without it (the designed game's, and every record made before duels) plays as the designed
// game whatever this run asked for, and a value no game could record is refused.
#include "app/recorded_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "game_reset.h"

namespace {

bool Names(const std::vector<replay::Setting>& settings, const std::string& name) {
    for (const replay::Setting& setting : settings) {
        if (setting.name == name)
            return true;
    }
    return false;
}

TEST(RecordedSettings, OnlyADuelsRecordNamesTheDuel) {
    ResetGame();
    EXPECT_FALSE(Names(CurrentGameSettings(), "duel"));
    g_Duel.bOn = TRUE;
    const std::vector<replay::Setting> settings = CurrentGameSettings();
    ASSERT_TRUE(Names(settings, "duel"));
    EXPECT_TRUE(Names(settings, "pan_step"));
    ResetGame();
}

TEST(RecordedSettings, TheRecordDecidesWhetherItIsADuel) {
    const struct {
        const char* szName;
        std::vector<replay::Setting> settings;
        BOOL bDuelBefore;
        bool bOk;
        BOOL bDuelAfter;
    } cases[] = {
        {"a duel's record", {{"pan_step", 16}, {"no_logo", 1}, {"duel", 1}}, FALSE, true, TRUE},
        {"the designed game's, in a run asked for a duel",
         {{"pan_step", 1}, {"no_logo", 0}},
         TRUE,
         true,
         FALSE},
        {"duel 0", {{"duel", 0}}, TRUE, true, FALSE},
        {"duel 2 is no record's", {{"duel", 2}}, FALSE, false, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        ResetGame();
        g_Duel.bOn = c.bDuelBefore;
        std::string error;
        EXPECT_EQ(ApplyGameSettings(c.settings, &error), c.bOk) << error;
        EXPECT_EQ(g_Duel.bOn, c.bDuelAfter);
        EXPECT_EQ(error.empty(), c.bOk);
    }
    ResetGame();
}

}  // namespace
