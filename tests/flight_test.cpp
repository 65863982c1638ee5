// The one flight step the shell and the trial shots share: the arc, the probes, the ricochet
// rules, the loss of power.
#include "battle/flight.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "battle_fixture.h"

using namespace battletest;

namespace {

class FlightTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        MakeStage(400, 400);
    }
};

TEST_F(FlightTest, WorkedFlight) {
    FlightArc arc;
    StartArc(&arc, 100, 200, 10.0f, 315);
    EXPECT_EQ(arc.nX, 0);
    EXPECT_EQ(arc.nY, 0);
    const struct {
        float t;
        int x, y;
    } steps[] = {{0.5f, 103, 196}, {1.0f, 107, 192}, {1.5f, 110, 189},
                 {2.0f, 114, 186}, {2.5f, 117, 182}, {3.0f, 121, 179}};
    for (const auto& s : steps) {
        const FlightStepResult r = FlyArcStep(&arc, g_Stage, 2, 2);
        EXPECT_EQ(r.nOutcome, FLIGHT_CLEAR);
        EXPECT_EQ(arc.fTime, s.t);
        EXPECT_EQ(arc.nX, s.x) << "t " << s.t;
        EXPECT_EQ(arc.nY, s.y) << "t " << s.t;
    }
    EXPECT_EQ(arc.nX0, 100);
    EXPECT_EQ(arc.nY0, 200);
}

// Truncation toward zero: a point left of the origin is not rounded down.
TEST_F(FlightTest, PointsTruncateTowardZero) {
    FlightArc arc;
    StartArc(&arc, 0, 0, 1.0f, 180);
    FlyArcStep(&arc, g_Stage, 0, 0);
    EXPECT_EQ(arc.nX, 0);  // -0.5 becomes 0, not -1
    EXPECT_EQ(arc.nY, 0);
}

// Gravity 0.049 t^2: after 100 steps (t = 50) a dropped shell has fallen 122.5 pixels.
TEST_F(FlightTest, GravityPullsDown) {
    FlightArc arc;
    StartArc(&arc, 10, 10, 0.0f, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(FlyArcStep(&arc, g_Stage, 0, 0).nOutcome, FLIGHT_CLEAR);
    EXPECT_EQ(arc.fTime, 50.0f);
    EXPECT_EQ(arc.nX, 10);
    EXPECT_EQ(arc.nY, 132);
}

TEST_F(FlightTest, HeadingInRadiansUsesTheGamesPi) {
    EXPECT_EQ(HeadingToRadians(180), (180.0 * 3.1415926535) * (1.0 / 180.0));
    EXPECT_NE(HeadingToRadians(180), 3.141592653589793);
}

TEST_F(FlightTest, RicochetRules) {
    const struct {
        int nIn;
        int nSolid;
        int nOut;
    } cases[] = {
        {315, PROBE_ABOVE, 45},
        {90, PROBE_BELOW, 270},
        {135, PROBE_BELOW | PROBE_LEFT, 315},
        {45, PROBE_BELOW | PROBE_RIGHT, 225},
        {315, PROBE_BELOW, 315},
        {0, PROBE_RIGHT, 180},
        {360, PROBE_BELOW, 0},
        {400, PROBE_ABOVE | PROBE_BELOW | PROBE_RIGHT | PROBE_LEFT, 40},
        {135, PROBE_RIGHT, 135},
        {135, PROBE_LEFT, 45},
        {45, PROBE_LEFT, 45},
        {225, PROBE_ABOVE | PROBE_LEFT, 45},
        {360, PROBE_RIGHT, 180},
        {360, PROBE_ABOVE, 0},
        {270, PROBE_ABOVE, 90},
        {180, PROBE_LEFT, 0},
        {181, PROBE_LEFT, 359},
        {91, PROBE_LEFT, 89},
        {359, PROBE_RIGHT, 181},
        // All four: above leaves 45, below 315, right 225, left 315.
        {45, PROBE_ABOVE | PROBE_BELOW | PROBE_RIGHT | PROBE_LEFT, 315},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nIn) + " probes " + std::to_string(c.nSolid));
        EXPECT_EQ(RicochetHeading(c.nIn, c.nSolid) % 360, c.nOut);
    }
}

// A shell dropped onto flat ground: the contact starts a new arc at the contact point.
TEST_F(FlightTest, ContactReflectsLosesPowerAndRestartsAtThePoint) {
    Paint(0, 210, 400, 190);
    FlightArc arc;
    StartArc(&arc, 100, 200, 3.0f, 45);
    FlightStepResult r = {};
    int nSteps = 0;
    while (nSteps < 100) {
        ++nSteps;
        r = FlyArcStep(&arc, g_Stage, 2, 2);
        if (r.nOutcome != FLIGHT_CLEAR)
            break;
    }
    ASSERT_EQ(r.nOutcome, FLIGHT_BOUNCE);
    EXPECT_EQ(r.nSolid, PROBE_BELOW);
    EXPECT_EQ(r.nAngleIn, 45);
    EXPECT_EQ(arc.nAngle, 315);
    EXPECT_EQ(arc.dAngle, HeadingToRadians(315));
    EXPECT_EQ(arc.fPower, 1.0f);
    EXPECT_EQ(r.fPowerAfter, 1.0f);
    EXPECT_EQ(arc.fTime, 0.0f);
    EXPECT_EQ(arc.nX0, arc.nX);
    EXPECT_EQ(arc.nY0, arc.nY);
    EXPECT_EQ(arc.nY + 2, 210) << "the probe below is the first solid row";

    // The next contact leaves no power: the shell rests, its arc start untouched.
    const int nX0 = arc.nX0, nY0 = arc.nY0;
    for (nSteps = 0; nSteps < 100; ++nSteps) {
        r = FlyArcStep(&arc, g_Stage, 2, 2);
        if (r.nOutcome != FLIGHT_CLEAR)
            break;
    }
    ASSERT_EQ(r.nOutcome, FLIGHT_REST);
    EXPECT_EQ(r.fPowerAfter, -1.0f);
    EXPECT_EQ(arc.fPower, 0.0f);
    EXPECT_EQ(arc.nX0, nX0);
    EXPECT_EQ(arc.nY0, nY0);
}

TEST_F(FlightTest, PowerUpToTwoRestsAtTheFirstContact) {
    Paint(0, 210, 400, 190);
    for (float fPower : {0.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(fPower);
        FlightArc arc;
        StartArc(&arc, 100, 200, fPower, 0);
        FlightStepResult r = {};
        for (int i = 0; i < 100; ++i) {
            r = FlyArcStep(&arc, g_Stage, 2, 2);
            if (r.nOutcome != FLIGHT_CLEAR)
                break;
        }
        EXPECT_EQ(r.nOutcome, FLIGHT_REST);
    }
    // 2.5 bounces once, at 0.5 left.
    FlightArc arc;
    StartArc(&arc, 100, 200, 2.5f, 0);
    FlightStepResult r = {};
    for (int i = 0; i < 100 && r.nOutcome != FLIGHT_BOUNCE; ++i)
        r = FlyArcStep(&arc, g_Stage, 2, 2);
    EXPECT_EQ(r.nOutcome, FLIGHT_BOUNCE);
    EXPECT_EQ(arc.fPower, 0.5f);
}

// A heading above 360 flies like its remainder and is reduced at the first contact.
TEST_F(FlightTest, HeadingAbove360IsReducedAtTheFirstContact) {
    FlightArc high;
    FlightArc low;
    StartArc(&high, 100, 100, 12.0f, 400);
    StartArc(&low, 100, 100, 12.0f, 40);
    FlightStepResult r = {};
    for (int i = 0; i < 1000; ++i) {
        r = FlyArcStep(&high, g_Stage, 2, 2);
        FlyArcStep(&low, g_Stage, 2, 2);
        if (r.nOutcome != FLIGHT_CLEAR)
            break;
        ASSERT_EQ(high.nAngle, 400);
    }
    ASSERT_NE(r.nOutcome, FLIGHT_CLEAR);
    EXPECT_EQ(r.nAngleIn, 400);
    EXPECT_EQ(high.nAngle, 40);
    EXPECT_EQ(high.fPower, 10.0f);
    EXPECT_EQ(high.nX, low.nX);
    EXPECT_EQ(high.nY, low.nY);
}

// The picture's edge is a wall: a shell flying right in an empty picture bounces off it.
TEST_F(FlightTest, PictureEdgeIsAWall) {
    FlightArc arc;
    StartArc(&arc, 380, 100, 4.0f, 0);
    FlightStepResult r = {};
    for (int i = 0; i < 100; ++i) {
        r = FlyArcStep(&arc, g_Stage, 2, 2);
        if (r.nOutcome != FLIGHT_CLEAR)
            break;
    }
    ASSERT_EQ(r.nOutcome, FLIGHT_BOUNCE);
    EXPECT_EQ(r.nSolid, PROBE_RIGHT);
    EXPECT_EQ(arc.nX, 398);
    EXPECT_EQ(arc.nAngle, 180);

    // All four probes outside the picture: every rule applies, in order.
    StartArc(&arc, 1000, 1000, 10.0f, 45);
    r = FlyArcStep(&arc, g_Stage, 2, 2);
    EXPECT_EQ(r.nSolid, PROBE_ABOVE | PROBE_BELOW | PROBE_RIGHT | PROBE_LEFT);
    EXPECT_EQ(arc.nAngle, 315);
}

// Without a picture, the screen-sized box keeps every shell: it always comes to rest.
TEST_F(FlightTest, WithoutAPictureShellsBounceOffTheScreenBoxAndRest) {
    g_Stage.m_Surface.Release();
    for (int nAngle = 0; nAngle < 360; nAngle += 15) {
        FlightArc arc;
        StartArc(&arc, 320, 240, 15.0f, nAngle);
        int nSteps = 0;
        FlightStepResult r = {};
        do {
            r = FlyArcStep(&arc, g_Stage, 2, 2);
            ASSERT_NE(r.nOutcome, FLIGHT_UNREADABLE);
        } while (r.nOutcome != FLIGHT_REST && ++nSteps < 100000);
        EXPECT_EQ(r.nOutcome, FLIGHT_REST) << nAngle;
        // Outside the box every step is a contact, so the shell stays near it.
        EXPECT_GE(arc.nX, -100);
        EXPECT_LE(arc.nX, 740);
        EXPECT_GE(arc.nY, -100);
        EXPECT_LE(arc.nY, 580);
    }
}

// A picture that cannot be read in a step is not probed: the shell flies on through it.
TEST_F(FlightTest, UnreadablePictureIsNotProbed) {
    MakeUnreadableStage(400, 400);
    FlightArc arc;
    StartArc(&arc, 100, 200, 10.0f, 315);
    const FlightStepResult r = FlyArcStep(&arc, g_Stage, 2, 2);
    EXPECT_EQ(r.nOutcome, FLIGHT_UNREADABLE);
    EXPECT_EQ(arc.nX, 103);
    EXPECT_EQ(arc.nY, 196);
    EXPECT_EQ(arc.fPower, 10.0f);
    EXPECT_EQ(arc.nAngle, 315);

    // Flying on for ever, the point stops at the largest whole number instead of overflowing.
    arc.fTime = 300000.0f;
    EXPECT_EQ(FlyArcStep(&arc, g_Stage, 2, 2).nOutcome, FLIGHT_UNREADABLE);
    EXPECT_EQ(arc.nY, INT32_MAX);
}

}  // namespace
