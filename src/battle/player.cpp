#include "battle/player.h"

#include "battle/battle_state.h"
#include "battle/sound_cues.h"
#include "battle/trace.h"
#include "platform/platform_state.h"
#include "sprite/frame_roles.h"

namespace {

constexpr int kStartHP = 300;
constexpr int kStartMovePoints = 150;
constexpr int kMaxAngle = 360;
// A frame is held while the tick is at most this, so it changes on every twelfth call.
constexpr int kAnimTicks = 10;
// The firing pose lasts ten advances.
constexpr int kFirePoseAdvances = 10;

constexpr int kChargeChannel = 0;
constexpr float kChargeInterval = 0.04f;
constexpr float kChargeStep = 0.5f;
constexpr float kFullCharge = 15.0f;

// Next frame at each animation advance, by the frame shown now.
const int g_anPlayerIdleNext[kPlayerSpriteCount] = {6, 6, 6, 6,  6,  6,  7,  8,
                                                    6, 0, 0, 12, 13, 14, 14, 15};
const int g_anPlayerLeftNext[kPlayerSpriteCount] = {1, 2, 0, 0,  0,  0,  0,  0,
                                                    0, 0, 0, 12, 13, 14, 14, 15};
const int g_anPlayerRightNext[kPlayerSpriteCount] = {3, 3, 3, 4,  5,  3,  3,  3,
                                                     3, 0, 0, 12, 13, 14, 14, 15};

// The table entry for the frame shown; a frame outside the set stands still.
int NextFrame(const int* pTable, int nFrame) {
    if (nFrame < 0 || nFrame >= kPlayerSpriteCount) {
        return nFrame;
    }
    return pTable[nFrame];
}

BOOL PlayerMayAct() {
    return g_Stage.m_nBattleState == BS_PLAYER_TURN && g_Stage.m_bCameraLock == 0;
}

void LaunchPlayerShell() {
    g_Shell.Launch(g_Player.m_nX, g_Player.m_nY, g_fPower, g_Player.m_nAngle);
    if (g_Trace.pfnLaunch != nullptr) {
        g_Trace.pfnLaunch(1, g_Player.m_nX, g_Player.m_nY, g_fPower, g_Player.m_nAngle);
    }
}

// A new shot takes the view back from the mouse.
void ResetMouseScroll() {
    g_bMouseScroll = 0;
    g_nScrollX = 0;
    g_nScrollY = 0;
}

void FireAtFullCharge() {
    g_bCharging = 0;
    g_Stage.m_nBattleState = BS_SHELL_FLYING;
    PlayCue(SND_FIRE);
    g_Player.m_nFrame = kFirePoseFrame;
    LaunchPlayerShell();
    g_fPower = 0.0f;
    ResetMouseScroll();
}

// The gauge keeps the shot's power, and the tank keeps its charging pose.
void FireOnRelease() {
    g_bCharging = 0;
    g_Stage.m_nBattleState = BS_SHELL_FLYING;
    PlayCue(SND_FIRE);
    LaunchPlayerShell();
    ResetMouseScroll();
}

}  // namespace

void CPlayer::Init(int x, int y, CSprite* pSprites) {
    m_nX = x;
    m_nY = y;
    m_pSprites = pSprites;
    m_nHP = kStartHP;
    m_nMovePoints = kStartMovePoints;
    m_nAngle = 0;
}

void CPlayer::Control(int nCommand) {
    m_bMoved = 1;
    // Every command costs a point, aiming and blocked steps included.
    m_nMovePoints = m_nMovePoints - 1;
    if (m_nMovePoints <= 0) {
        m_nMovePoints = 0;
    }
    switch (nCommand) {
        case PC_WALK_LEFT:
            Animate(NextFrame(g_anPlayerLeftNext, m_nFrame));
            Step(0);
            break;
        case PC_WALK_RIGHT:
            Animate(NextFrame(g_anPlayerRightNext, m_nFrame));
            Step(1);
            break;
        case PC_ANGLE_DOWN:
            // 1 goes to 360, never to 0.
            m_nAngle = m_nAngle - 1;
            if (m_nAngle <= 0) {
                m_nAngle = kMaxAngle;
            }
            break;
        case PC_ANGLE_UP:
            m_nAngle = m_nAngle + 1;
            if (m_nAngle >= kMaxAngle) {
                m_nAngle = 0;
            }
            break;
        default:
            break;
    }
}

void CPlayer::Animate(int nNextFrame) {
    if (m_nAnimTick <= kAnimTicks) {
        m_nAnimTick += 1;
        return;
    }
    m_nFrame = nNextFrame;
    m_nAnimTick = 0;
    if (nNextFrame == kFirePoseFrame) {
        g_nFirePoseTicks += 1;
        if (g_nFirePoseTicks > kFirePoseAdvances) {
            g_nFirePoseTicks = 0;
            m_nFrame = kTankIdleFrame;
        }
    }
}

void CPlayer::PlaceMarker() {
    const int nHeight = m_pSprites != nullptr ? m_pSprites[0].GetHeight() : 0;
    m_nMarkerX = m_nX - g_Stage.m_rcCamera.left;
    m_nMarkerY = m_nY - g_Stage.m_rcCamera.top - nHeight;
}

void CPlayer::Update() {
    Settle();
    if (m_bMoved == 0) {
        Animate(NextFrame(g_anPlayerIdleNext, m_nFrame));
    } else {
        m_bMoved = 0;
    }
    // The marker is placed before the camera follows, so it trails a moving camera by a frame.
    PlaceMarker();
    if (g_Stage.m_nBattleState == BS_PLAYER_TURN) {
        g_Stage.Follow(&m_nX, &m_nY);
    }
    if (m_pSprites == nullptr) {
        return;
    }
    if (m_nFrame >= 0 && m_nFrame < kPlayerSpriteCount) {
        m_pSprites[m_nFrame].Draw(m_nX - g_Stage.m_rcCamera.left, m_nY - g_Stage.m_rcCamera.top);
    }
    if (g_Stage.m_nBattleState == BS_PLAYER_TURN) {
        m_pSprites[kMarkerFrame].Draw(m_nMarkerX, m_nMarkerY);
    }
}

void HandlePlayerControls() {
    if (g_Keyboard.IsKeyDown(DIK_LEFT) && PlayerMayAct() && g_Player.m_nMovePoints > 0) {
        g_Player.Control(PC_WALK_LEFT);
    }
    if (g_Keyboard.IsKeyDown(DIK_RIGHT) && PlayerMayAct() && g_Player.m_nMovePoints > 0) {
        g_Player.Control(PC_WALK_RIGHT);
    }
    // Aiming works at any time, with or without move points. Up lowers the angle: headings
    // grow clockwise on the screen, whose y runs downward.
    if (g_Keyboard.IsKeyDown(DIK_UP)) {
        g_Player.Control(PC_ANGLE_DOWN);
    }
    if (g_Keyboard.IsKeyDown(DIK_DOWN)) {
        g_Player.Control(PC_ANGLE_UP);
    }

    if (!PlayerMayAct()) {
        return;
    }
    const int bSpace = g_Keyboard.IsKeyDown(DIK_SPACE);
    if (bSpace && g_bCharging == 0) {
        g_fPower = 0.0f;
        g_bCharging = 1;
        g_Player.m_nFrame = kChargeFrame;
    } else if (bSpace) {
        if (ChargeTimer().Elapsed(kChargeChannel, kChargeInterval) == 1) {
            if (g_fPower >= kFullCharge) {
                FireAtFullCharge();
            } else {
                g_fPower += kChargeStep;
            }
        }
    } else if (g_bCharging != 0) {
        FireOnRelease();
    }
}
