#include "battle/tank.h"

#include "battle/battle_state.h"
#include "battle/sound_cues.h"
#include "battle/trace.h"
#include "platform/platform_state.h"
#include "sprite/frame_roles.h"
#include "sprite/sprite_sets.h"

namespace {

constexpr int kStartHP = 300;
constexpr int kStartMovePoints = 150;
constexpr int kMaxAngle = 360;
// A tank facing left fires along the mirror image of its angle about the vertical.
constexpr int kMirror = 540;
// A frame is held while the tick is at most this, so it changes on every twelfth call.
constexpr int kAnimTicks = 10;
// The firing pose lasts ten advances.
constexpr int kFirePoseAdvances = 10;
// How far above a tank's anchor its number hangs in a duel.
constexpr int kTagRise = 40;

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

void LaunchShell(const CTank& tank) {
    const int nHeading = tank.Heading();
    g_Shell.Launch(tank.m_nX, tank.m_nY, g_fPower, nHeading);
    if (g_Trace.pfnLaunch != nullptr) {
        g_Trace.pfnLaunch(tank.m_nTurnState == BS_PLAYER_TURN ? 1 : 0, tank.m_nX, tank.m_nY,
                          g_fPower, nHeading);
    }
}

// A new shot takes the view back from the mouse.
void ResetMouseScroll() {
    g_bMouseScroll = 0;
    g_nScrollX = 0;
    g_nScrollY = 0;
}

void FireAtFullCharge(CTank* pTank) {
    g_bCharging = 0;
    g_Stage.m_nBattleState = BS_SHELL_FLYING;
    PlayCue(SND_FIRE);
    pTank->m_nFrame = kFirePoseFrame;
    LaunchShell(*pTank);
    g_fPower = 0.0f;
    ResetMouseScroll();
    pTank->m_fGauge = g_fPower;
}

// The gauge keeps the shot's power, and the tank keeps its charging pose.
void FireOnRelease(CTank* pTank) {
    g_bCharging = 0;
    g_Stage.m_nBattleState = BS_SHELL_FLYING;
    PlayCue(SND_FIRE);
    LaunchShell(*pTank);
    ResetMouseScroll();
    pTank->m_fGauge = g_fPower;
}

}  // namespace

void CTank::Init(int x, int y, CSprite* pSprites) {
    m_nX = x;
    m_nY = y;
    m_pSprites = pSprites;
    m_nHP = kStartHP;
    m_nMovePoints = kStartMovePoints;
    m_nAngle = 0;
}

int CTank::Heading() const {
    if (m_nFacing != FACING_LEFT) {
        return m_nAngle;
    }
    return (kMirror - m_nAngle) % kMaxAngle;
}

CSprite& CTank::Picture(int nFrame) {
    // Only the picture turns round: the frame's hot spot, which the probes and the hit box
    // read, is the set's own.
    if (g_Duel.bOn && m_nFacing == FACING_LEFT) {
        CSprite& facingLeft = g_DuelSprites[kDuelTankFrames + nFrame];
        if (facingLeft.m_Surface.m_lpDDrawSurface != nullptr) {
            return facingLeft;
        }
    }
    return m_pSprites[nFrame];
}

BOOL CTank::MayAct() const {
    return g_Stage.m_nBattleState == m_nTurnState && g_Stage.m_bCameraLock == 0;
}

void CTank::Control(int nCommand) {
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

void CTank::Animate(int nNextFrame) {
    if (m_nAnimTick <= kAnimTicks) {
        m_nAnimTick += 1;
        return;
    }
    m_nFrame = nNextFrame;
    m_nAnimTick = 0;
    if (nNextFrame == kFirePoseFrame) {
        m_nFirePoseTicks += 1;
        if (m_nFirePoseTicks > kFirePoseAdvances) {
            m_nFirePoseTicks = 0;
            m_nFrame = kTankIdleFrame;
        }
    }
}

void CTank::PlaceMarker() {
    const int nHeight = m_pSprites != nullptr ? m_pSprites[0].GetHeight() : 0;
    m_nMarkerX = m_nX - g_Stage.m_rcCamera.left;
    m_nMarkerY = m_nY - g_Stage.m_rcCamera.top - nHeight;
}

void CTank::Update() {
    Settle();
    if (m_bMoved == 0) {
        Animate(NextFrame(g_anPlayerIdleNext, m_nFrame));
    } else {
        m_bMoved = 0;
    }
    // The marker is placed before the camera follows, so it trails a moving camera by a frame.
    PlaceMarker();
    if (g_Stage.m_nBattleState == m_nTurnState) {
        g_Stage.Follow(&m_nX, &m_nY);
    }
    if (m_pSprites == nullptr) {
        return;
    }
    if (m_nFrame >= 0 && m_nFrame < kPlayerSpriteCount) {
        Picture(m_nFrame).Draw(m_nX - g_Stage.m_rcCamera.left, m_nY - g_Stage.m_rcCamera.top);
    }
    if (g_Stage.m_nBattleState == m_nTurnState) {
        m_pSprites[kMarkerFrame].Draw(m_nMarkerX, m_nMarkerY);
    }
    // In a duel each tank carries its person's number, above where the marker hangs.
    if (g_Duel.bOn) {
        const int nTag = kDuelTagFrame + (m_nTurnState == BS_PLAYER_TURN ? 0 : 1);
        g_DuelSprites[nTag].Draw(m_nX - g_Stage.m_rcCamera.left,
                                 m_nY - g_Stage.m_rcCamera.top - kTagRise);
    }
}

TankControls ControlsFromKeys() {
    TankControls controls;
    controls.bLeft = g_Keyboard.IsKeyDown(DIK_LEFT);
    controls.bRight = g_Keyboard.IsKeyDown(DIK_RIGHT);
    controls.bUp = g_Keyboard.IsKeyDown(DIK_UP);
    controls.bDown = g_Keyboard.IsKeyDown(DIK_DOWN);
    controls.bFire = g_Keyboard.IsKeyDown(DIK_SPACE);
    return controls;
}

void DriveTank(CTank* pTank, const TankControls& controls) {
    if (controls.bLeft && pTank->MayAct() && pTank->m_nMovePoints > 0) {
        pTank->Control(PC_WALK_LEFT);
    }
    if (controls.bRight && pTank->MayAct() && pTank->m_nMovePoints > 0) {
        pTank->Control(PC_WALK_RIGHT);
    }
    // Aiming works at any time, with or without move points. Up lowers the angle: headings
    // grow clockwise on the screen, whose y runs downward, so for a tank facing right Up
    // raises the barrel; the mirror image does the same for a tank facing left.
    if (controls.bUp) {
        pTank->Control(PC_ANGLE_DOWN);
    }
    if (controls.bDown) {
        pTank->Control(PC_ANGLE_UP);
    }

    if (!pTank->MayAct()) {
        return;
    }
    if (controls.bFire && g_bCharging == 0) {
        g_fPower = 0.0f;
        g_bCharging = 1;
        pTank->m_nFrame = kChargeFrame;
    } else if (controls.bFire) {
        if (ChargeTimer().Elapsed(kChargeChannel, kChargeInterval) == 1) {
            if (g_fPower >= kFullCharge) {
                FireAtFullCharge(pTank);
            } else {
                g_fPower += kChargeStep;
            }
        }
    } else if (g_bCharging != 0) {
        FireOnRelease(pTank);
    }
}
