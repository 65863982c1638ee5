/*
 * Turns what the game does into JSON lines on one stream. Battle hooks installed by AttachTrace
 * and the main loop's step calls all end in Line, which stamps the current step number. Observe
 * covers what has no hook: it compares the game mode and battle state with the copies kept here,
 * so a change is printed at the next call, not at the moment it happens.
 */
#include "app/event_log.h"

#include <cstdarg>
#include <cstdio>

#include "app/globals.h"
#include "battle/trace.h"

namespace eventlog {

namespace {

FILE* g_pOut = stdout;
// Trails g_nStepsBegun by one: after the third BeginStep this is 2 and the count is 3. It keeps
// its value after EndStep, so lines printed between steps still carry the step just finished.
int g_nStep = -1;
int g_nStepsBegun = 0;
// Matches the starting value of g_nGameMode in globals.cpp, so the first Observe prints no mode
// line unless the mode has already moved.
int g_nLastMode = GM_STAGE_CLEAR;
int g_nLastBattleState = BS_PLAYER_TURN;

const char* ModeName(int nMode) {
    switch (nMode) {
        case GM_BATTLE:
            return "GM_BATTLE";
        case GM_DEFEAT:
            return "GM_DEFEAT";
        case GM_STAGE_CLEAR:
            return "GM_STAGE_CLEAR";
        case GM_ALL_CLEAR:
            return "GM_ALL_CLEAR";
        case GM_STAGE_INTRO:
            return "GM_STAGE_INTRO";
        default:
            return "unknown";
    }
}

const char* BattleStateName(int nState) {
    switch (nState) {
        case BS_PLAYER_TURN:
            return "BS_PLAYER_TURN";
        case BS_ENEMY_TURN:
            return "BS_ENEMY_TURN";
        case BS_SHELL_FLYING:
            return "BS_SHELL_FLYING";
        case BS_EXPLODING:
            return "BS_EXPLODING";
        default:
            return "unknown";
    }
}

// The two people of a duel, by side; "none" while either may act (the banners).
const char* SideName(int nSide) {
    switch (nSide) {
        case SIDE_FIRST:
            return "player1";
        case SIDE_SECOND:
            return "player2";
        default:
            return "none";
    }
}

// A tank's name in the events: the player's or the computer's, in a duel the person's.
const char* TankName(int bPlayer) {
    if (g_Duel.bOn)
        return SideName(bPlayer ? SIDE_FIRST : SIDE_SECOND);
    return bPlayer ? "player" : "enemy";
}

// One line: the step (and in a duel the side whose turn it is), then the event's own fields.
void Line(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));
// szFormat continues an object already opened: it starts with a quoted key and leaves out the
// closing brace. Nothing is escaped, so string arguments must hold no quotes or backslashes. A
// flight hook at step 4 gives {"step": 4, "event": "flight", "x": 10, "y": 20}.
void Line(const char* szFormat, ...) {
    std::fprintf(g_pOut, "{\"step\": %d, ", g_nStep);
    if (g_Duel.bOn)
        std::fprintf(g_pOut, "\"acting\": \"%s\", ", SideName(DuelActingSide()));
    va_list args;
    va_start(args, szFormat);
    std::vfprintf(g_pOut, szFormat, args);
    va_end(args);
    std::fprintf(g_pOut, "}\n");
}

// Powers are halves and wholes; the shortest exact form reads best.
struct Number {
    // Held by value, so the text lives in the caller's temporary until the whole Line call has
    // finished, and two numbers in one call would not share a buffer.
    char sz[32];
};
Number FormatFloat(float f) {
    Number n;
    // Nine significant digits are enough to read back the same float, while %g drops trailing
    // zeros: 2.5 prints as 2.5 and 3.0 as 3.
    std::snprintf(n.sz, sizeof n.sz, "%.9g", static_cast<double>(f));
    return n;
}

void OnLaunch(int bPlayer, int x, int y, float fPower, int nAngle) {
    // Puts a pending mode or turn change on its own line ahead of the launch.
    Observe();
    Line(
        "\"event\": \"launch\", \"by\": \"%s\", \"x\": %d, \"y\": %d, \"power\": %s, \"angle\": %d",
        TankName(bPlayer), x, y, FormatFloat(fPower).sz, nAngle);
}

void OnFlight(int x, int y) {
    Line("\"event\": \"flight\", \"x\": %d, \"y\": %d", x, y);
}

void OnContact(int x, int y, const char* szProbes, int nAngleIn, int nAngleOut, float fPower) {
    Line(
        "\"event\": \"contact\", \"x\": %d, \"y\": %d, \"probes\": \"%s\", \"angle_in\": %d, "
        "\"angle_out\": %d, \"power\": %s",
        x, y, szProbes, nAngleIn, nAngleOut, FormatFloat(fPower).sz);
}

void OnExplode(int x, int y) {
    Observe();
    Line("\"event\": \"explode\", \"x\": %d, \"y\": %d", x, y);
}

void OnDamage(int bPlayer, int nAmount, int nHP) {
    Line("\"event\": \"damage\", \"tank\": \"%s\", \"amount\": %d, \"hp\": %d", TankName(bPlayer),
         nAmount, nHP);
}

void OnSearchEnd(int nTrials, int bFound, int nAngle, float fPower) {
    Line("\"event\": \"search\", \"trials\": %d, \"found\": %s, \"angle\": %d, \"power\": %s",
         nTrials, bFound ? "true" : "false", nAngle, FormatFloat(fPower).sz);
}

void OnStageResult(int nStage, int nOutcome, int nFirstWins, int nSecondWins) {
    const char* szWinner = nOutcome == DUEL_FIRST_WON    ? "player1"
                           : nOutcome == DUEL_SECOND_WON ? "player2"
                                                         : "draw";
    Line("\"event\": \"stage_result\", \"stage\": %d, \"winner\": \"%s\", \"wins\": [%d, %d]",
         nStage, szWinner, nFirstWins, nSecondWins);
}

}  // namespace

void SetOutput(FILE* pOut) {
    // The previous stream is neither flushed nor closed here; whoever opened it still owns it.
    g_pOut = pOut != nullptr ? pOut : stdout;
}

void Flush() {
    std::fflush(g_pOut);
}

int CurrentStep() {
    return g_nStep;
}
int StepsBegun() {
    return g_nStepsBegun;
}

void BeginStep() {
    // Runs before the number moves, so changes made since the last step are stamped with that
    // step, or with -1 ahead of the first.
    Observe();
    g_nStep = g_nStepsBegun++;
}

void EndStep() {
    Observe();
}

void StageSetUp() {
    char szPicture[32];
    // The file name counts from 1 and the stage field from 0: g_nStage 0 gives "stage": 0 with
    // Stage01.bmp.
    std::snprintf(szPicture, sizeof szPicture, "Stage%02d.bmp", g_nStage + 1);
    // In a duel the line also says who opens the stage.
    char szOpener[32] = "";
    if (g_Duel.bOn)
        std::snprintf(szOpener, sizeof szOpener, ", \"opener\": \"%s\"", SideName(g_Duel.nOpener));
    Line(
        "\"event\": \"stage\", \"stage\": %d, \"picture\": \"%s\", \"player\": [%d, %d], "
        "\"enemy\": [%d, %d]%s",
        g_nStage, szPicture, g_Player.m_nX, g_Player.m_nY, g_Enemy.m_nX, g_Enemy.m_nY, szOpener);
}

void Observe() {
    if (g_nGameMode != g_nLastMode) {
        // Stored before printing, so each change gives one line. A value that changes and returns
        // between two calls leaves none.
        g_nLastMode = g_nGameMode;
        Line("\"event\": \"mode\", \"mode\": \"%s\"", ModeName(g_nGameMode));
    }
    if (g_Stage.m_nBattleState != g_nLastBattleState) {
        g_nLastBattleState = g_Stage.m_nBattleState;
        Line(
            "\"event\": \"turn\", \"state\": \"%s\", \"player_fires\": %d, \"player\": [%d, %d], "
            "\"enemy\": [%d, %d]",
            BattleStateName(g_nLastBattleState), g_Stage.m_bPlayerFires, g_Player.m_nX,
            g_Player.m_nY, g_Enemy.m_nX, g_Enemy.m_nY);
    }
}

void AttachTrace(bool bFlightSteps) {
    g_Trace.pfnLaunch = OnLaunch;
    // Null leaves flight steps unreported, while contacts and explosions still are.
    g_Trace.pfnFlight = bFlightSteps ? OnFlight : nullptr;
    g_Trace.pfnContact = OnContact;
    g_Trace.pfnExplode = OnExplode;
    g_Trace.pfnDamage = OnDamage;
    g_Trace.pfnSearchEnd = OnSearchEnd;
    g_Trace.pfnStageResult = OnStageResult;
}

const char* GameResult() {
    // A duel that reached its last screen was won by whoever won more stages.
    if (g_Duel.bOn && (g_nGameMode == GM_ALL_CLEAR || g_nGameMode == GM_DEFEAT))
        return SideName(DuelLeader());
    if (g_nGameMode == GM_ALL_CLEAR)
        return "victory";
    if (g_nGameMode == GM_DEFEAT)
        return "defeat";
    return "quit";
}

void PrintEnd(const char* szResult, int nExitCode) {
    // Lets a last mode change come out before the end line, which the caller may follow by closing
    // the stream.
    Observe();
    Line("\"event\": \"end\", \"result\": \"%s\", \"exit_code\": %d", szResult, nExitCode);
    std::fflush(g_pOut);
}

}  // namespace eventlog
