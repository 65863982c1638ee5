// A tank driven by a person's controls: walking within a move budget, aiming, charging and
// firing, settling onto the ground, animating and drawing itself with its turn marker. The
// player's tank is one; in a duel the computer's tank is the other, driven by the same rules
// mirrored, since it faces the other way.
#pragma once

#include <cstdint>

#include "battle/stage.h"
#include "sprite/sprite.h"

// The commands of CTank::Control; any other value costs a move point and does nothing else.
enum PlayerCommand {
    PC_WALK_LEFT = 0,
    PC_WALK_RIGHT = 1,
    PC_ANGLE_DOWN = 2,  // one degree less, 1 going to 360: counter-clockwise on the screen
    PC_ANGLE_UP = 3,    // one degree more, 359 going to 0: clockwise on the screen
};

// Which way a tank faces. Its angle is kept in its own frame: 0 points straight ahead, and the
// aim keys turn it by the player's rule whichever way it faces. A tank that faces left fires
// along the mirror image of that angle.
enum TankFacing {
    FACING_RIGHT = 0,
    FACING_LEFT = 1,
};

// What a person holds down in one battle frame, whichever tank it drives.
struct TankControls {
    BOOL bLeft;
    BOOL bRight;
    BOOL bUp;
    BOOL bDown;
    BOOL bFire;
};

class CTank {
public:
    CTank(int nTurnState, int nFacing) : m_nTurnState(nTurnState), m_nFacing(nFacing) {}
    ~CTank() { m_pSprites = nullptr; }
    CTank(const CTank&) = default;
    CTank& operator=(const CTank&) = default;

    void Init(int x, int y, CSprite* pSprites);
    void Control(int nCommand);
    void Update();
    void Animate(int nNextFrame);
    void PlaceMarker();
    // Terrain probes, in terrain.cpp: onto the ground, one step unless a wall stands ahead
    // (nDirection 0 left, else right).
    void Settle();
    void Step(int nDirection);

    // The heading a shell leaves this tank with: the angle itself for a tank facing right,
    // its mirror image (180 - angle, in 0 to 359) for one facing left.
    int Heading() const;
    // Its turn has come and the camera has arrived: it may walk and fire.
    BOOL MayAct() const;
    // The picture drawn for a frame of its set: in a duel the second tank's face left (the
    // duel's own frames, when loaded).
    CSprite& Picture(int nFrame);

    int32_t m_bMoved = 0;
    int32_t m_nAnimTick = 0;
    int32_t m_nMovePoints = 0;
    int32_t m_nHP = 0;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    int32_t m_nSpeed = 1;
    int32_t m_nMarkerX = 0;
    int32_t m_nMarkerY = 0;
    int32_t m_nAngle = 0;
    int32_t m_nFrame = 0;
    CSprite* m_pSprites = nullptr;
    // The battle state that is this tank's turn (BS_PLAYER_TURN or BS_ENEMY_TURN).
    int32_t m_nTurnState;
    int32_t m_nFacing;
    // Animation advances spent in the firing pose.
    int32_t m_nFirePoseTicks = 0;
    // What the power gauge showed when this tank's last shot had gone: shown again when its
    // next turn comes in a duel.
    float m_fGauge = 0.0f;
};

// One battle frame of controls on a tank: walking and firing in its own turn with the camera
// arrived, aiming at any time; the charge paced by the charge timer.
void DriveTank(CTank* pTank, const TankControls& controls);

// This frame's key snapshot as controls: the arrows walk and aim, the space bar fires.
TankControls ControlsFromKeys();
