#include "app/recorded_settings.h"

#include "battle/stage.h"

namespace {

constexpr char kPanStepName[] = "pan_step";
// The widest pan step that still stops at the world's edge within a frame or two.
constexpr int64_t kMaxPanStep = 4096;

}  // namespace

std::vector<replay::Setting> CurrentGameSettings() {
    return {{kPanStepName, g_nPanStep}};
}

bool ApplyGameSettings(const std::vector<replay::Setting>& settings, std::string* pError) {
    for (const replay::Setting& setting : settings) {
        if (setting.name != kPanStepName) {
            *pError = "the replay was recorded with a setting this Corvale does not know: " +
                      setting.name;
            return false;
        }
        if (setting.nValue < 1 || setting.nValue > kMaxPanStep) {
            *pError = "the replay's camera pan step " + std::to_string(setting.nValue) +
                      " is not one the game can take";
            return false;
        }
    }
    for (const replay::Setting& setting : settings)
        g_nPanStep = static_cast<int32_t>(setting.nValue);
    return true;
}
