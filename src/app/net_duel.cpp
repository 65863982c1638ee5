#include "app/net_duel.h"

#include <cstring>

#include "app/globals.h"
#include "app/recorded_settings.h"
#include "battle/battle_state.h"
#include "battle/duel.h"
#include "corvale_version.h"
#include "host/host.h"
#include "host/net/duel.h"
#include "host/replay/host_replay.h"
#include "platform/picture_digest.h"

namespace {

// The hosting side drives the first tank, the joining side the second.
constexpr int kHostSide = 0;
constexpr int kJoinSide = 1;

uint32_t g_nSteps = 0;
bool g_bControlsLocal = false;

uint64_t Mix(uint64_t h, uint64_t n) {
    for (int i = 0; i < 8; ++i) {
        h ^= static_cast<uint8_t>(n >> (8 * i));
        h *= 0x100000001b3ULL;
    }
    return h;
}

uint64_t MixFloat(uint64_t h, float f) {
    uint32_t n = 0;
    std::memcpy(&n, &f, sizeof n);
    return Mix(h, n);
}

uint64_t MixTank(uint64_t h, const CTank& t) {
    for (int32_t n :
         {t.m_bMoved, t.m_nAnimTick, t.m_nMovePoints, t.m_nHP, t.m_nX, t.m_nY, t.m_nSpeed,
          t.m_nAngle, t.m_nFrame, t.m_nTurnState, t.m_nFacing, t.m_nFirePoseTicks})
        h = Mix(h, static_cast<uint32_t>(n));
    return MixFloat(h, t.m_fGauge);
}

// On the network every machine's controls drive the tank whose turn it is: only the acting
// machine's are read at all.
int AnyoneActs() {
    return 0;
}

}  // namespace

uint64_t BattleDigest() {
    uint64_t h = 0xcbf29ce484222325ULL;
    h = MixTank(h, g_Player);
    h = MixTank(h, g_Enemy);
    for (int32_t n : {g_Shell.m_nX0, g_Shell.m_nY0, g_Shell.m_nAngle, g_Shell.m_bActive,
                      g_Shell.m_nX, g_Shell.m_nY})
        h = Mix(h, static_cast<uint32_t>(n));
    h = MixFloat(MixFloat(h, g_Shell.m_fTime), g_Shell.m_fPower);
    for (int32_t n : {g_Stage.m_rcCamera.left, g_Stage.m_rcCamera.top, g_Stage.m_rcCamera.right,
                      g_Stage.m_rcCamera.bottom, g_Stage.m_nBattleState, g_Stage.m_bCameraLock,
                      g_Stage.m_bPlayerFires, g_nGameMode, g_nStage, g_bCharging, g_nBlastFrame,
                      g_nSearchAngle, g_nMouseX, g_nMouseY, g_Duel.anWins[SIDE_FIRST],
                      g_Duel.anWins[SIDE_SECOND], g_Duel.nLastOutcome, g_Duel.nOpener})
        h = Mix(h, static_cast<uint32_t>(n));
    return MixFloat(MixFloat(h, g_fPower), g_fSearchPower);
}

int NetSideForGame() {
    switch (DuelActingSide()) {
        case SIDE_FIRST:
            return kHostSide;
        case SIDE_SECOND:
            return kJoinSide;
        default:
            break;
    }
    // Between stages the person who opens the next one leaves the banner; elsewhere (the
    // start, the last screen) whoever acted last goes on.
    if (g_nGameMode == GM_STAGE_CLEAR && g_Duel.nOpener == SIDE_FIRST)
        return kHostSide;
    if (g_nGameMode == GM_STAGE_CLEAR && g_Duel.nOpener == SIDE_SECOND)
        return kJoinSide;
    return net::ActingSide();
}

void NetDuelBetweenSteps() {
    if (!net::DuelActive())
        return;
    if (!g_bControlsLocal) {
        HostSetActingSide(AnyoneActs);
        g_bControlsLocal = true;
    }
    // The frame is the step about to run, counted from 0 as a trace counts its steps.
    const uint32_t nFrame = g_nSteps++;
    const uint64_t nDigest = BattleDigest();
    const int nSide = NetSideForGame();
    if (nSide != net::ActingSide())
        net::HandOver(nSide, nFrame, nDigest);
    else
        net::MarkState(nFrame, nDigest);
}

net::Hello NetHello(const std::string& dataDir, int64_t nSeed) {
    net::Hello hello;
    hello.gameVersion = CORVALE_VERSION;
    hello.nRecordFormat = replay::kFormatVersion;
    for (int i = 0; i < replay::kDataFileCount; ++i) {
        hello.data.push_back(replay::DigestFile(dataDir, replay::kDataFiles[i]));
        // A picture by its file's size and the pixels the game reads of it: a page carries
        // them in other bytes of the same length.
        replay::DataDigest& d = hello.data.back();
        const std::string name = d.name;
        int64_t nPixelBytes = 0;
        if (d.nSize >= 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0 &&
            !DigestPicture(dataDir + "/" + name, &nPixelBytes, &d.nDigest))
            d.nSize = -1;
    }
    // The duel's own pictures, which a replay's header does not hold: two machines that show
    // the duel differently are running different games.
    hello.data.push_back(replay::DigestFile(dataDir, "Duel.Spr"));
    hello.settings = CurrentGameSettings();
    hello.nSeed = nSeed;
    hello.nClockStart = 0;
    return hello;
}
