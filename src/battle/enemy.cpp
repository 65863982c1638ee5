#include "battle/enemy.h"

#include "battle/battle_state.h"
#include "battle/sound_cues.h"
#include "battle/trace.h"
#include "sprite/frame_roles.h"
#include "sprite/sprite_sets.h"

namespace {

constexpr int kEnemyFrames = 15;
constexpr int kStartHP = 300;
constexpr int kStartMovePoints = 150;
constexpr int kAimMarkFrame = 4;
constexpr int kAimMarkRise = 30;
// A frame is held while the tick is at most this, so it changes on every twelfth call.
constexpr int kAnimTicks = 10;
constexpr int kMaxWalk = 200;
constexpr int kDirectionDice = 100;
// A shot fired after a failed search: power 5 to 14, any heading.
constexpr int kFallbackPowerDice = 10;
constexpr float kFallbackPowerBase = 5.0f;
constexpr int kFallbackAngleDice = 360;

// Degrees of spoil added to a found heading, by stage: the early stages miss a little.
const int g_anAimJitter[5] = {3, 3, 2, 0, 0};

// Next frame at each animation advance, by the frame shown now.
const int g_anEnemyIdleNext[kEnemyFrames] = {6, 6, 6, 6, 6, 6, 7, 8, 6, 0, 0, 12, 13, 14, 14};
const int g_anEnemyLeftNext[kEnemyFrames] = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 13, 14, 14};
const int g_anEnemyRightNext[kEnemyFrames] = {3, 3, 3, 4, 5, 3, 3, 3, 3, 0, 0, 12, 13, 14, 14};

// The table entry for the frame shown; a frame outside the tables stands still.
int NextFrame(const int* pTable, int nFrame) {
    if (nFrame < 0 || nFrame >= kEnemyFrames) {
        return nFrame;
    }
    return pTable[nFrame];
}

int AimJitter() {
    if (g_nStage < 0 || g_nStage >= static_cast<int>(sizeof(g_anAimJitter) / sizeof(int))) {
        return 0;
    }
    return g_anAimJitter[g_nStage];
}

}  // namespace

void CEnemy::Init(int x, int y, CSprite* pSprites) {
    m_nX = x;
    m_nY = y;
    m_pSprites = pSprites;
    m_nHP = kStartHP;
    m_nWalkDir = 0;
    m_nWalkLeft = 0;
    m_nFireAngle = 0;
    m_nAiState = AI_READY;
    m_bAirborne = 0;
    // What its controls start a stage with in a duel.
    m_nMovePoints = kStartMovePoints;
    m_nAngle = 0;
}

void CEnemy::Animate(int nNextFrame) {
    if (m_nAnimTick > kAnimTicks) {
        m_nAnimTick = 0;
        m_nFrame = nNextFrame;
    } else {
        m_nAnimTick += 1;
    }
}

void CEnemy::PickDirection() {
    const int r = Dice(kDirectionDice);
    m_nWalkDir = (r % 2 == 0) ? 1 : 0;
}

void CEnemy::NewTurn() {
    PickDirection();
    m_nWalkLeft = Dice(kMaxWalk);
}

void CEnemy::Walk(int nDirection) {
    m_bMoved = 1;
    if (nDirection == 0) {
        Animate(NextFrame(g_anEnemyLeftNext, m_nFrame));
        Step(0);
    } else if (nDirection == 1) {
        Animate(NextFrame(g_anEnemyRightNext, m_nFrame));
        Step(1);
    }
    // A blocked step uses up its walking frame too.
    m_nWalkLeft = m_nWalkLeft - 1;
    if (m_nWalkLeft <= 0) {
        m_nWalkLeft = 0;
    }
}

void CEnemy::Update() {
    // In a duel a person drives it: the player's rules, and the computer does nothing.
    if (g_Duel.bOn) {
        CTank::Update();
        return;
    }

    // 1. The tank acts only in its own turn, on the ground, with the camera arrived.
    if (g_Stage.m_bCameraLock == 0 && g_Stage.m_nBattleState == BS_ENEMY_TURN && m_bAirborne == 0 &&
        g_nGameMode == GM_BATTLE) {
        if (m_nWalkLeft > 0) {
            if (!IsCuePlaying(SND_WALK)) {
                PlayCue(SND_WALK);
            }
            Walk(m_nWalkDir);
        } else if (m_nAiState == AI_READY) {
            if (IsCuePlaying(SND_WALK)) {
                StopCue(SND_WALK);
            }
            // The search aims at where the player's tank stands now.
            const CSprite* pBoxFrame =
                g_Player.m_pSprites != nullptr ? &g_Player.m_pSprites[kTankBoxFrame] : nullptr;
            const int hx = pBoxFrame != nullptr ? pBoxFrame->GetHotX() : 0;
            const int hy = pBoxFrame != nullptr ? pBoxFrame->GetHotY() : 0;
            m_rcTarget = RECT{g_Player.m_nX - hx, g_Player.m_nY - hy, g_Player.m_nX + hx,
                              g_Player.m_nY + hy};
            g_nSearchAngle = 0;
            g_fSearchPower = 0.0f;
            m_nTrials = 0;
            m_nAiState = AI_SEARCHING;
            m_nFrame = kChargeFrame;
        } else {
            const int bFound = SearchStep();
            if (m_nAiState == AI_FIRING) {
                if (bFound != 0) {
                    const int n = AimJitter();
                    m_nFireAngle = n != 0 ? g_nSearchAngle + Dice(n) : g_nSearchAngle;
                    m_fFirePower = g_fSearchPower;
                } else {
                    m_fFirePower =
                        static_cast<float>(Dice(kFallbackPowerDice) + kFallbackPowerBase);
                    m_nFireAngle = Dice(kFallbackAngleDice);
                }
                g_Stage.m_nBattleState = BS_SHELL_FLYING;
                PlayCue(SND_FIRE);
                g_Shell.Launch(m_nX, m_nY, m_fFirePower, m_nFireAngle);
                if (g_Trace.pfnLaunch != nullptr) {
                    g_Trace.pfnLaunch(0, m_nX, m_nY, m_fFirePower, m_nFireAngle);
                }
                g_nScrollX = 0;
                g_nScrollY = 0;
                g_bMouseScroll = 0;
                m_nAiState = AI_READY;
            }
        }
    }

    // 2. Always onto the ground.
    Settle();

    // 3. A tank that did not walk this frame stands: idle animation, and the walk sound stops.
    if (m_bMoved == 0) {
        Animate(NextFrame(g_anEnemyIdleNext, m_nFrame));
        if (IsCuePlaying(SND_WALK)) {
            StopCue(SND_WALK);
        }
    } else {
        m_bMoved = 0;
    }

    // 4. In its turn the camera pans to the tank and then keeps on it.
    if (g_Stage.m_nBattleState == BS_ENEMY_TURN) {
        g_Stage.Follow(&m_nX, &m_nY);
    }

    // 5.-7. The aiming mark while it searches, then the tank at its current frame.
    const int nScreenX = m_nX - g_Stage.m_rcCamera.left;
    const int nScreenY = m_nY - g_Stage.m_rcCamera.top;
    if (m_nAiState == AI_SEARCHING) {
        g_UiSprites[kAimMarkFrame].Draw(nScreenX, nScreenY - kAimMarkRise);
    }
    if (m_pSprites != nullptr && m_nFrame >= 0 && m_nFrame < kPlayerSpriteCount) {
        m_pSprites[m_nFrame].Draw(nScreenX, nScreenY);
    }
}
