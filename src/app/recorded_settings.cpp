#include "app/recorded_settings.h"

#include "app/game.h"
#include "battle/battle_state.h"
#include "host/text/printable.h"

namespace {

constexpr char kPanStepName[] = "pan_step";
constexpr char kNoLogoName[] = "no_logo";
// Only a duel's record names it: a record without it is of the designed game.
constexpr char kDuelName[] = "duel";
// The widest pan step that still stops at the world's edge within a frame or two.
constexpr int64_t kMaxPanStep = 4096;

}  // namespace

std::vector<replay::Setting> CurrentGameSettings() {
    std::vector<replay::Setting> settings = {{kPanStepName, g_nPanStep},
                                             {kNoLogoName, g_bNoLogo != 0 ? 1 : 0}};
    if (g_Duel.bOn)
        settings.push_back({kDuelName, 1});
    return settings;
}

bool ApplyGameSettings(const std::vector<replay::Setting>& settings, std::string* pError) {
    for (const replay::Setting& setting : settings) {
        if ((setting.name == kNoLogoName || setting.name == kDuelName) &&
            (setting.nValue == 0 || setting.nValue == 1))
            continue;
        if (setting.name != kPanStepName) {
            *pError = "the replay was recorded with a setting this Corvale does not know: " +
                      text::Printable(setting.name) + " = " + std::to_string(setting.nValue);
            return false;
        }
        if (setting.nValue < 1 || setting.nValue > kMaxPanStep) {
            *pError = "the replay's camera pan step " + std::to_string(setting.nValue) +
                      " is not one the game can take";
            return false;
        }
    }
    // A record that does not name the duel is of the designed game, whatever this run asked.
    g_Duel.bOn = FALSE;
    for (const replay::Setting& setting : settings) {
        if (setting.name == kPanStepName)
            g_nPanStep = static_cast<int32_t>(setting.nValue);
        else if (setting.name == kDuelName)
            g_Duel.bOn = setting.nValue != 0 ? TRUE : FALSE;
        else
            g_bNoLogo = setting.nValue != 0 ? TRUE : FALSE;
    }
    return true;
}
