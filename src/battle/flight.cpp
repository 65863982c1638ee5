#include "battle/flight.h"

#include <climits>
#include <cmath>

#include "battle/terrain.h"
#include "sprite/frame_roles.h"
#include "sprite/sprite_sets.h"

namespace {

// Truncation toward zero that saturates instead of overflowing: a shell that flies on over an
// unreadable picture must not turn its point into undefined values.
int32_t TruncateToInt(double d) {
    if (std::isnan(d)) {
        return 0;
    }
    if (d <= static_cast<double>(INT32_MIN)) {
        return INT32_MIN;
    }
    if (d >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(d);
}

}  // namespace

double HeadingToRadians(int nAngle) {
    return (static_cast<double>(nAngle) * kPi) * (1.0 / 180.0);
}

int RicochetHeading(int a, int nSolid) {
    if (nSolid & PROBE_ABOVE) {
        if (a == 270) {
            a = 90;
        } else if ((a >= 180 && a <= 269) || (a >= 271 && a <= 360)) {
            a = 360 - a;
        }
    }
    if (nSolid & PROBE_BELOW) {
        if (a == 90) {
            a = 270;
        } else if ((a >= 91 && a <= 180) || (a >= 0 && a <= 89)) {
            a = 360 - a;
        }
    }
    if (nSolid & PROBE_RIGHT) {
        if (a == 0 || a == 360) {
            a = 180;
        } else if (a >= 270 && a <= 359) {
            a = 540 - a;
        } else if (a >= 1 && a <= 89) {
            a = 180 - a;
        }
    }
    if (nSolid & PROBE_LEFT) {
        if (a == 180) {
            a = 0;
        } else if (a >= 181 && a <= 270) {
            a = 540 - a;
        } else if (a >= 91 && a <= 179) {
            a = 180 - a;
        }
    }
    return a;
}

void StartArc(FlightArc* pArc, int x, int y, float fPower, int nAngle) {
    pArc->nX0 = x;
    pArc->nY0 = y;
    pArc->fPower = fPower;
    pArc->nAngle = nAngle;
    pArc->dAngle = HeadingToRadians(nAngle);
    pArc->nX = 0;
    pArc->nY = 0;
    pArc->fTime = 0.0f;
}

FlightStepResult FlyArcStep(FlightArc* pArc, const CStage& stage, int nHotX, int nHotY) {
    FlightStepResult result = {FLIGHT_CLEAR, 0, pArc->nAngle, pArc->fPower};

    // 1. The stored single-precision time is the one the equations use.
    const float t = pArc->fTime + kFlightTimeStep;
    pArc->fTime = t;

    // 2. Double precision, in the order written.
    const double dT = t;
    const double dP = pArc->fPower;
    const double dTheta = pArc->dAngle;
    pArc->nX = TruncateToInt(((std::cos(dTheta) * dT) * dP) + pArc->nX0);
    pArc->nY = TruncateToInt(pArc->nY0 + (((std::sin(dTheta) * dT) * dP) + ((dT * dT) * kGravity)));

    // 3. One acquisition of the picture for the four probes.
    CTerrainReader terrain(stage);
    if (!terrain.IsReadable()) {
        result.nOutcome = FLIGHT_UNREADABLE;
        return result;
    }

    // 4. Above, right, below, left of the point.
    const int x = pArc->nX;
    const int y = pArc->nY;
    if (terrain.IsSolid(x, y - nHotY)) {
        result.nSolid |= PROBE_ABOVE;
    }
    if (terrain.IsSolid(x + nHotX, y)) {
        result.nSolid |= PROBE_RIGHT;
    }
    if (terrain.IsSolid(x, y + nHotY)) {
        result.nSolid |= PROBE_BELOW;
    }
    if (terrain.IsSolid(x - nHotX, y)) {
        result.nSolid |= PROBE_LEFT;
    }
    if (result.nSolid == 0) {
        return result;
    }

    // 5. A contact: reflect, reduce, lose power; rest or start a new arc here.
    pArc->nAngle = RicochetHeading(pArc->nAngle, result.nSolid) % 360;
    pArc->dAngle = HeadingToRadians(pArc->nAngle);
    pArc->fPower = pArc->fPower - kContactPowerLoss;
    result.fPowerAfter = pArc->fPower;
    if (pArc->fPower <= 0.0f) {
        pArc->fPower = 0.0f;
        result.nOutcome = FLIGHT_REST;
        return result;
    }
    pArc->nX0 = pArc->nX;
    pArc->nY0 = pArc->nY;
    pArc->fTime = 0.0f;
    result.nOutcome = FLIGHT_BOUNCE;
    return result;
}

void ShellProbeOffsets(int* pnHotX, int* pnHotY) {
    *pnHotX = g_PlayerSprites[kShellFrame].GetHotX();
    *pnHotY = g_PlayerSprites[kShellFrame].GetHotY();
}
