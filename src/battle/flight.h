// One flight step of a shell over the stage picture. The real shell and the computer's trial
// shots both fly by this one routine, so a found shot fired unchanged lands where its trial did.
#pragma once

#include <cstdint>

#include "battle/stage.h"

// An arc in flight: where it started, its heading and power, its time and current point.
struct FlightArc {
    int32_t nX0;
    int32_t nY0;
    double dAngle;
    int32_t nAngle;
    float fTime;
    float fPower;
    int32_t nX;
    int32_t nY;
};

enum FlightOutcome {
    FLIGHT_UNREADABLE = 0,  // the picture could not be read: nothing was probed
    FLIGHT_CLEAR,           // no probe touched the terrain
    FLIGHT_BOUNCE,          // a contact; a new arc starts at the point of contact
    FLIGHT_REST,            // a contact that left no power: the shell explodes here
};

// The four probes, in the order the ricochet rules look at them.
enum ProbeBit {
    PROBE_ABOVE = 1,
    PROBE_BELOW = 2,
    PROBE_RIGHT = 4,
    PROBE_LEFT = 8,
};

struct FlightStepResult {
    int nOutcome;       // FlightOutcome
    int nSolid;         // ProbeBit mask of the solid probes
    int nAngleIn;       // heading before the contact
    float fPowerAfter;  // power after the loss of a contact (before a rest clears it)
};

constexpr float kFlightTimeStep = 0.5f;
constexpr double kGravity = 0.049;
constexpr float kContactPowerLoss = 2.0f;
constexpr double kPi = 3.1415926535;

// Radians of a heading in whole degrees, computed in exactly this order.
double HeadingToRadians(int nAngle);

// The ricochet rules for the solid probes, in the order above, below, right, left, each
// seeing the heading as the rules before it left it. Not yet reduced mod 360.
int RicochetHeading(int nAngle, int nSolid);

// A new arc from (x, y) with a heading and a power, t = 0, current point (0, 0).
void StartArc(FlightArc* pArc, int x, int y, float fPower, int nAngle);

// One step: t grows by 0.5, the point follows the arc, the four probes at (nHotX, nHotY)
// from it read the stage under one acquisition of its picture, and a contact reflects the
// heading and costs power. Sound, drawing and the battle state are the caller's.
FlightStepResult FlyArcStep(FlightArc* pArc, const CStage& stage, int nHotX, int nHotY);

// The probe offsets: the hot spot of the shell's frame (frame 9 of the tank sprite set).
void ShellProbeOffsets(int* pnHotX, int* pnHotY);
