/*
 * Draws a whole stage as one picture in which black is air and anything brighter is ground. A
 * layout function first builds a mask of solid pixels out of a height profile, blobs, islands and
 * noise caves. Start pads are then cut and specks tidied, and only after that do the colour passes
 * read the mask and paint. Some of these passes also turn pixels solid, so image and mask travel
 * together until a last sweep in MakeStage blacks out whatever the mask calls air. Randomness
 * comes from fixed seeds, so the order of calls and of random draws is part of the result.
 */
#include "stages.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "noise.h"

namespace assetgen {

namespace {

// The masks and work buffers are row-major arrays of W * H entries, with pixel (x, y) at y * W + x
// and y growing downwards.
constexpr int W = kStageWidth;
constexpr int H = kStageHeight;
constexpr double kPi = 3.14159265358979323846;

// The tank's foot row meets the ground at anchor y + 11; the pads sit a few pixels lower so
// the tanks drop gently onto them when a stage starts.
constexpr int kRestBelowAnchor = 11;
// An anchor at y 100 puts the tank's foot row at 111 and the first solid row of the pad at 117.
constexpr int kStartDrop = 6;
// The pad is level for 46 pixels either side of the anchor and eases into the natural ground over
// the next 110, so a start reshapes the profile up to 156 pixels away.
constexpr int kPadHalfWidth = 46;
constexpr int kPadBlend = 110;
constexpr int kAirAbovePad = 84;

// One stage's palette and layering, read by the colour passes and never by the shaping ones.
struct Theme {
    const char* name;
    Rgb topLight, topMid, topDark;  // the surface layer: grass, sand, snow, moss, ash
    Rgb body[4];                    // strata shades of the ground below it
    Rgb deep;                       // what the body darkens towards far from the surface
    Rgb underside;                  // edge where ground hangs over air
    Rgb accent, accentLight;        // pebbles, crystals, lava
    int topThickness;
    double strataPitch;  // pixels per stratum
    double strataWave;   // how far the strata wander up and down
};

// The position in this table is the stage index. The switch in MakeStage, the literal passed to
// FlattenPads in each layout and the index tests in Decorate rely on the same order, so entries
// can't be moved on their own.
const Theme kThemes[kStageCount] = {
    {"Grassland",
     {150, 214, 88},
     {86, 170, 58},
     {52, 122, 44},
     {{140, 98, 62}, {122, 84, 54}, {156, 112, 70}, {108, 76, 52}},
     {66, 52, 46},
     {60, 44, 34},
     {128, 124, 118},
     {178, 174, 164},
     7,
     22,
     10},
    {"Desert",
     {246, 222, 150},
     {230, 196, 118},
     {206, 164, 92},
     {{214, 138, 74}, {190, 110, 62}, {226, 164, 96}, {168, 92, 58}},
     {112, 62, 48},
     {104, 56, 42},
     {240, 208, 160},
     {255, 238, 200},
     6,
     14,
     18},
    {"Snowfield",
     {250, 252, 255},
     {220, 232, 246},
     {176, 198, 226},
     {{112, 124, 144}, {96, 108, 130}, {128, 140, 160}, {84, 96, 120}},
     {54, 62, 88},
     {70, 84, 118},
     {150, 210, 240},
     {220, 246, 255},
     9,
     26,
     12},
    {"Cavern",
     {110, 172, 120},
     {74, 132, 98},
     {56, 98, 84},
     {{104, 82, 122}, {88, 70, 108}, {118, 96, 136}, {76, 62, 96}},
     {44, 36, 64},
     {48, 38, 66},
     {90, 220, 230},
     {200, 255, 255},
     4,
     18,
     16},
    {"Volcano",
     {150, 142, 136},
     {118, 110, 106},
     {92, 84, 82},
     {{96, 62, 56}, {80, 52, 50}, {108, 72, 62}, {70, 46, 46}},
     {52, 34, 38},
     {60, 34, 30},
     {255, 120, 30},
     {255, 220, 90},
     5,
     20,
     14},
};

// The ground mask with a second mask on top. Lava pixels are also set solid when the lake is
// poured; the lava mask only changes how they are coloured.
struct Terrain {
    std::vector<uint8_t> solid = std::vector<uint8_t>(static_cast<size_t>(W) * H, 0);
    std::vector<uint8_t> lava = std::vector<uint8_t>(static_cast<size_t>(W) * H, 0);
    // There is no bounds check here, so coordinates must be clipped before the call.
    uint8_t& At(int x, int y) { return solid[static_cast<size_t>(y) * W + x]; }
    // Everything outside the picture counts as ground. Edge pixels therefore have no exposed side
    // there, and Colour puts no highlight or shadow along the picture's border.
    bool Solid(int x, int y) const {
        if (x < 0 || y < 0 || x >= W || y >= H) {
            return true;
        }
        return solid[static_cast<size_t>(y) * W + x] != 0;
    }
};

// Knots must be listed by rising x, with no two alike, and there must be at least two: Profile
// reads them in pairs and divides by the gap between their x values.
struct Knot {
    double x;
    double y;
};

// Surface height per column: cosine steps between the knots, roughened by noise.
std::vector<double> Profile(const std::vector<Knot>& knots, uint32_t seed, double roughness,
                            double scale) {
    std::vector<double> h(W);
    size_t k = 0;
    for (int x = 0; x < W; ++x) {
        // The segment index only moves forward because x does. Stopping at the last but one knot
        // keeps knots[k + 1] valid for columns beyond the final knot.
        while (k + 2 < knots.size() && x > knots[k + 1].x) {
            ++k;
        }
        const Knot& a = knots[k];
        const Knot& b = knots[k + 1];
        // Clamping holds the end heights outside the knots. The cosine makes the slope zero at
        // each knot, so segments join without a kink: between (40, 60) and (200, 92), column 120
        // gives t 0.5 and a height of 76 before noise.
        double t = std::clamp((x - a.x) / (b.x - a.x), 0.0, 1.0);
        double base = a.y + (b.y - a.y) * (1 - std::cos(t * kPi)) / 2;
        // Roughness is the noise's strength in pixels, while scale stretches it sideways, so a
        // larger scale gives longer, smoother swells.
        h[x] = base + roughness * Fbm1(seed, x / scale, 5);
    }
    return h;
}

// Works on the height profile and so has to run before FillBelow turns heights into pixels.
// ClearStarts later uses the same ground row, which is why the sum must stay the same in both.
void FlattenPads(std::vector<double>& h, int index) {
    for (StartPoint s : {kPlayerStarts[index], kEnemyStarts[index]}) {
        double ground = s.y + kRestBelowAnchor + kStartDrop;
        for (int x = std::max(0, s.x - kPadHalfWidth - kPadBlend);
             x < std::min(W, s.x + kPadHalfWidth + kPadBlend); ++x) {
            double d = std::abs(x - s.x);
            // The weight is 1 on the pad and drops to 0 at the far end of the blend. A column at
            // height 100 with weight 0.5 and a pad at 120 ends up at 110.
            double w = 1.0 - SmoothStep(kPadHalfWidth, kPadHalfWidth + kPadBlend, d);
            h[x] = h[x] + (ground - h[x]) * w;
        }
    }
}

void FillBelow(Terrain& t, const std::vector<double>& h) {
    for (int x = 0; x < W; ++x) {
        // A height above the picture is clipped to row 0 and fills the column; one below the
        // picture leaves the column empty.
        int top = static_cast<int>(std::lround(h[x]));
        for (int y = std::max(0, top); y < H; ++y) {
            t.At(x, y) = 1;
        }
    }
}

// An ellipse with a ragged edge, added as ground (value 1) or carved as air (value 0).
void Blob(Terrain& t, double cx, double cy, double rx, double ry, uint8_t value, uint32_t seed,
          double ragged = 0.25) {
    // The box reaches 1.4 radii from the centre to leave room for the ragged edge to bulge past
    // the plain ellipse.
    for (int y = static_cast<int>(cy - ry * 1.4); y <= static_cast<int>(cy + ry * 1.4); ++y) {
        for (int x = static_cast<int>(cx - rx * 1.4); x <= static_cast<int>(cx + rx * 1.4); ++x) {
            if (x < 0 || y < 0 || x >= W || y >= H) {
                continue;
            }
            double dx = (x - cx) / rx, dy = (y - cy) / ry;
            // The edge noise is sampled along a circle instead of by raw angle, so the outline
            // meets itself where the angle jumps from pi to minus pi and no notch shows.
            double ang = std::atan2(dy, dx);
            double edge =
                1.0 + ragged * Fbm2(seed, std::cos(ang) * 2.5 + 7, std::sin(ang) * 2.5 + 7, 3);
            // Offsets are already divided by the radii, so this is a test against a unit circle of
            // varying radius. The pixel is overwritten whatever it held, so where blobs overlap
            // the later call wins.
            if (dx * dx + dy * dy < edge * edge) {
                t.At(x, y) = value;
            }
        }
    }
}

// A floating island: flat-ish top, a rounded belly that tapers to a point below.
void Island(Terrain& t, double cx, double top, double halfWidth, double depth, uint32_t seed) {
    for (int x = static_cast<int>(cx - halfWidth); x <= static_cast<int>(cx + halfWidth); ++x) {
        if (x < 0 || x >= W) {
            continue;
        }
        // Runs from -1 at the left tip through 0 at the centre to 1 at the right tip.
        double u = (x - cx) / halfWidth;
        // The top sags by 4 pixels towards the tips, on top of a noise ripple.
        double y0 = top + 3 * Fbm1(seed, x / 25.0, 3) + 4 * u * u;
        // The belly is deepest at the centre: depth 24 gives about 19 rows there when the noise is
        // zero. At the tips it shrinks to nothing. The max matters because truncating x can push u
        // just past 1, and a negative base with a fractional power is not a number.
        double y1 = top + depth * std::pow(std::max(0.0, 1 - u * u), 0.7) *
                              (0.8 + 0.3 * Fbm1(seed + 9, x / 18.0, 3));
        for (int y = static_cast<int>(y0); y <= static_cast<int>(y1); ++y) {
            if (y >= 0 && y < H) {
                t.At(x, y) = 1;
            }
        }
    }
}

// Hanging rock: a downward spike from wherever ground is above.
void Stalactite(Terrain& t, int x, int length, int halfWidth) {
    // Find the underside of the ceiling mass this column starts in.
    int y = 0;
    // A column that is air at row 0 hangs its spike from the picture's top edge, and a column
    // solid all the way down gets none.
    while (y < H && t.Solid(x, y)) {
        ++y;
    }
    for (int dy = 0; dy < length; ++dy) {
        // Half the width shrinks in step with the distance down. With length 10 and half width 4
        // it is 4 at the root, 2 at row 5 and 0 at row 9, which leaves a tip one pixel wide.
        int w = static_cast<int>(halfWidth * (1.0 - static_cast<double>(dy) / length) + 0.5);
        for (int dx = -w; dx <= w; ++dx) {
            if (x + dx >= 0 && x + dx < W && y + dy < H) {
                t.At(x + dx, y + dy) = 1;
            }
        }
    }
}

// Caves inside the ground, kept well below the surface.
void NoiseCaves(Terrain& t, uint32_t seed, double threshold, int minDepth, int x0, int x1) {
    // Depth is recorded for the whole picture before anything is carved, so a cave opened in one
    // pixel can't change which others qualify.
    std::vector<int> depth(static_cast<size_t>(W) * H, 0);
    for (int x = 0; x < W; ++x) {
        int d = 0;
        for (int y = 0; y < H; ++y) {
            // Counts solid pixels straight up to the nearest air, starting again under each gap.
            // Sideways distance is not considered, so a cave can still open through the face of a
            // cliff.
            d = t.Solid(x, y) ? d + 1 : 0;
            depth[static_cast<size_t>(y) * W + x] = d;
        }
    }
    // The bottom 30 rows are left alone, so these caves can't open through the floor of the
    // picture.
    for (int y = 0; y < H - 30; ++y) {
        for (int x = std::max(0, x0); x < std::min(W, x1); ++x) {
            // With a minimum of 70, the first pixel that can be carved is the 70th below the air,
            // which leaves a roof of at least 69 rows.
            if (depth[static_cast<size_t>(y) * W + x] < minDepth) {
                continue;
            }
            // Dividing x by twice as much as y makes the caves roughly twice as wide as they are
            // tall.
            double n = Fbm2(seed, x / 90.0, y / 45.0, 4);
            if (n > threshold) {
                t.At(x, y) = 0;
            }
        }
    }
}

// Flood fill over 4-neighbours of equal value; removes ground specks and fills pinholes.
void Tidy(Terrain& t, int minGround, int minAir) {
    // Holds -1 until a pixel has been reached, then the index of the pixel its region was started
    // from.
    std::vector<int> label(static_cast<size_t>(W) * H, -1);
    // An explicit stack is used because one region can cover most of the picture, far too deep for
    // recursion. It is empty again whenever a new region starts.
    std::vector<int> stack, members;
    for (int start = 0; start < W * H; ++start) {
        if (label[start] >= 0) {
            continue;
        }
        uint8_t v = t.solid[start];
        members.clear();
        stack.push_back(start);
        label[start] = start;
        bool touchesEdge = false;
        while (!stack.empty()) {
            int p = stack.back();
            stack.pop_back();
            members.push_back(p);
            int x = p % W, y = p / W;
            if (x == 0 || y == 0 || x == W - 1 || y == H - 1) {
                touchesEdge = true;
            }
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H) {
                    continue;
                }
                int q = ny[k] * W + nx[k];
                if (label[q] < 0 && t.solid[q] == v) {
                    // Labelling when a pixel is pushed, not when it is popped, keeps it from
                    // entering the stack twice.
                    label[q] = start;
                    stack.push_back(q);
                }
            }
        }
        int size = static_cast<int>(members.size());
        // Small ground goes wherever it lies, but small air is filled only when it doesn't touch
        // the border, where it may be a corner of the sky. With a minimum of 90, a speck of 89
        // pixels vanishes and one of 90 stays.
        bool flip = v ? size < minGround : (!touchesEdge && size < minAir);
        if (flip) {
            for (int p : members) {
                // Flipped pixels keep their label, so they are not visited again and don't add to
                // the size of a neighbouring region counted later.
                t.solid[p] = v ? 0 : 1;
            }
        }
    }
}

// The tanks must land on flat ground with headroom, whatever the shapes above did.
void ClearStarts(Terrain& t, int index) {
    for (StartPoint s : {kPlayerStarts[index], kEnemyStarts[index]}) {
        int ground = s.y + kRestBelowAnchor + kStartDrop;
        for (int x = s.x - kPadHalfWidth; x <= s.x + kPadHalfWidth; ++x) {
            if (x < 0 || x >= W) {
                continue;
            }
            // Rock is removed for 84 rows above the pad, and the box is cut short where the pad
            // lies close to the top of the picture.
            for (int y = std::max(0, ground - kAirAbovePad); y < ground; ++y) {
                t.At(x, y) = 0;
            }
            // A slab 24 rows thick is laid under the pad, so a cave carved just below can't leave
            // the tank without a footing.
            for (int y = ground; y < std::min(H, ground + 24); ++y) {
                t.At(x, y) = 1;
            }
        }
    }
}

// Only the horizontal distance counts, so the test covers the whole column above and below a pad,
// not just the ground around it.
bool NearStart(int index, int x, int margin) {
    return std::abs(x - kPlayerStarts[index].x) < margin ||
           std::abs(x - kEnemyStarts[index].x) < margin;
}

// ---- The five layouts ----

void ShapeGrassland(Terrain& t) {
    // Gentle: rolling meadows at about the tanks' height, low hills and a shallow dip, with
    // rising ground behind each tank that sends long shots back.
    auto h = Profile({{0, 34},
                      {40, 60},
                      {200, 92},
                      {360, 110},
                      {520, 122},
                      {660, 108},
                      {800, 100},
                      {960, 118},
                      {1110, 126},
                      {1260, 106},
                      {1400, 92},
                      {1580, 92},
                      {1720, 62},
                      {1860, 44},
                      {2000, 36}},
                     11, 5, 160);
    // The index has to be this layout's own stage number, as it selects the start points that the
    // profile is bent to meet.
    FlattenPads(h, 0);
    FillBelow(t, h);
    Blob(t, 1010, 290, 90, 36, 0, 15);  // a hollow under the dip
    // Caves need 70 rows of cover and stay between columns 300 and 1700.
    NoiseCaves(t, 16, 0.42, 70, 300, 1700);
}

void ShapeDesert(Terrain& t) {
    // Dunes below, the opponent on a broad mesa whose far side climbs to a high rock wall.
    auto h = Profile({{0, 362},
                      {260, 380},
                      {420, 420},
                      {560, 388},
                      {700, 432},
                      {850, 380},
                      {960, 300},
                      {1080, 372},
                      {1220, 440},
                      {1330, 430},
                      {1400, 117},
                      {1660, 117},
                      {1740, 64},
                      {1860, 40},
                      {2000, 44}},
                     21, 10, 90);
    FlattenPads(h, 1);
    FillBelow(t, h);
    Blob(t, 1378, 140, 50, 18, 1, 22);      // the mesa's lip overhangs the desert floor
    Blob(t, 965, 262, 64, 44, 1, 23, 0.1);  // a sandstone butte...
    // Has to follow the blob that builds the butte, because carving first would let the butte fill
    // the arch again.
    Blob(t, 965, 292, 30, 22, 0, 24, 0.1);  // ...with an arch through it
    Island(t, 690, 205, 46, 24, 25);
    Island(t, 1200, 250, 40, 20, 26);
    NoiseCaves(t, 27, 0.45, 60, 300, 1900);
}

void ShapeSnow(Terrain& t) {
    auto h = Profile({{0, 428},
                      {210, 447},
                      {360, 452},
                      {500, 418},
                      {650, 330},
                      {790, 236},
                      {920, 176},
                      {1040, 236},
                      {1190, 330},
                      {1340, 420},
                      {1520, 458},
                      {1740, 447},
                      {1880, 436},
                      {2000, 400}},
                     31, 14, 110);
    FlattenPads(h, 2);
    FillBelow(t, h);
    Blob(t, 1075, 250, 70, 16, 1, 32);  // a snow cornice on the lee side of the peak
    Island(t, 560, 205, 52, 30, 33);
    Island(t, 1330, 215, 56, 30, 34);
    Blob(t, 920, 420, 110, 40, 0, 35);  // an ice cave in the mountain's heart
    NoiseCaves(t, 36, 0.44, 70, 350, 1650);
}

void ShapeCavern(Terrain& t) {
    // A long cave: the ground falls gently from the player's ledge to the opponent's under a
    // roof of hanging rock, with islands of stone in the gloom between.
    auto h = Profile({{0, 100},
                      {240, 108},
                      {380, 150},
                      {540, 222},
                      {700, 262},
                      {840, 240},
                      {980, 286},
                      {1120, 304},
                      {1260, 282},
                      {1420, 262},
                      {1600, 236},
                      {1767, 226},
                      {1900, 190},
                      {2000, 150}},
                     41, 10, 80);
    FlattenPads(h, 3);
    FillBelow(t, h);
    // The cave roof: thicker in the middle, thinning towards the openings on both sides.
    for (int x = 330; x < 1640; ++x) {
        // Maps columns 330 to 1640 onto -1 to 1. Before noise the roof is 30 rows thick at column
        // 985 and 8 rows at either end.
        double u = (x - 985) / 655.0;
        double thick = 8 + 22 * (1 - u * u) + 8 * Fbm1(42, x / 60.0, 4);
        for (int y = 0; y < static_cast<int>(thick); ++y) {
            t.At(x, y) = 1;
        }
    }
    // One seeded stream feeds the random sizes and gaps from here on, so an extra draw anywhere
    // changes everything that is drawn after it.
    Rng rng(43);
    // The roof has to be in place already, since Stalactite looks for its underside to hang from.
    for (int x = 560; x < 1560; x += rng.Int(40, 80)) {
        Stalactite(t, x, rng.Int(10, 26), rng.Int(3, 6));
    }
    Island(t, 650, 196, 44, 20, 44);
    Island(t, 1010, 224, 52, 22, 45);
    Island(t, 1350, 204, 40, 18, 46);
    // Stalagmites rising from the floor.
    for (int x : {760, 1060, 1200}) {
        int top = 0;
        while (top < H && !t.Solid(x, top)) {
            ++top;
        }
        int height = rng.Int(16, 30);
        for (int dy = 0; dy < height; ++dy) {
            int w = static_cast<int>(1 + 6.0 * dy / height);
            int y = top + 4 - height + dy;
            for (int dx = -w; dx <= w; ++dx) {
                if (y >= 0 && y < H) {
                    t.At(x + dx, y) = 1;
                }
            }
        }
    }
    NoiseCaves(t, 47, 0.40, 50, 400, 1500);
}

void ShapeVolcano(Terrain& t) {
    auto h = Profile({{0, 410},
                      {305, 427},
                      {440, 440},
                      {600, 470},
                      {720, 390},
                      {830, 270},
                      {900, 192},
                      {926, 204},
                      {950, 252},
                      {974, 204},
                      {1000, 192},
                      {1080, 270},
                      {1200, 360},
                      {1330, 330},
                      {1440, 211},
                      {1700, 211},
                      {1790, 120},
                      {1890, 64},
                      {2000, 48}},
                     51, 12, 70);
    FlattenPads(h, 4);
    FillBelow(t, h);
    Blob(t, 1420, 232, 60, 18, 1, 52);  // a basalt ledge over the right-hand valley
    Island(t, 640, 250, 52, 32, 53);
    Island(t, 1230, 215, 44, 26, 54);
    Island(t, 420, 270, 40, 22, 55);
    Blob(t, 950, 440, 100, 34, 0, 56);  // the magma chamber, drained
    // A lava lake fills the crater up to a level surface.
    for (int x = 880; x < 1020; ++x) {
        // Each column fills from row 226 down to the first rock, and one that is already rock at
        // that row gets no lava. The rims stand near row 192 and the crater floor near 252, so
        // before noise the lake is about 26 rows deep at most. The lava is solid, so it counts as
        // cover when NoiseCaves measures depth.
        for (int y = 226; y < H && !t.Solid(x, y); ++y) {
            t.At(x, y) = 1;
            t.lava[static_cast<size_t>(y) * W + x] = 1;
        }
    }
    NoiseCaves(t, 57, 0.43, 60, 450, 1500);
}

// ---- Colouring ----

Rgb Floor(Rgb c, int lowest) {
    // The brightest channel stands for brightness, and one factor for all three keeps the hue:
    // with a lowest of 24, (12, 6, 3) is doubled to (24, 12, 6).
    int m = std::max({c.r, c.g, c.b});
    if (m >= lowest) {
        return c;
    }
    double f = m > 0 ? static_cast<double>(lowest) / m : 0;
    // Pure black has no hue to scale up, so it becomes an even grey at the lowest level.
    Rgb lifted = m > 0 ? Scale(c, f)
                       : Rgb{static_cast<uint8_t>(lowest), static_cast<uint8_t>(lowest),
                             static_cast<uint8_t>(lowest)};
    return KeepVisible(lifted);
}

Image Colour(const Terrain& t, int index) {
    const Theme& th = kThemes[index];
    // Each noise pattern adds its own small offset to this seed. Stages lie 77 apart, so the
    // offsets of one stage never run into the seeds of the next.
    const uint32_t seed = 1000u + static_cast<uint32_t>(index) * 77u;
    Image img(W, H);
    std::vector<int> depth(static_cast<size_t>(W) * H, 0), under(static_cast<size_t>(W) * H, 0);
    for (int x = 0; x < W; ++x) {
        // Depth below the air above: -1 in air, 0 on the first solid pixel under it, then 1, 2 and
        // so on. The count of 400 for a column solid at the top is far beyond any surface layer,
        // so no grass or snow grows there.
        int d = 0;
        for (int y = 0; y < H; ++y) {
            if (!t.Solid(x, y)) {
                d = -1;
            } else if (y == 0) {
                d = 400;  // ground touching the top edge is the roof of the world, not a surface
            } else {
                d = d < 0 ? 0 : d + 1;
            }
            depth[static_cast<size_t>(y) * W + x] = d;
        }
        // The count upwards from the air below gives 1 on the lowest pixel of an overhang.
        // Starting at 400 keeps ground that rests on the bottom edge from being taken for one.
        int u = 400;
        for (int y = H - 1; y >= 0; --y) {
            u = t.Solid(x, y) ? u + 1 : 0;
            under[static_cast<size_t>(y) * W + x] = u;
        }
    }
    // Distance to the nearest air in any direction (chamfer 3-4), for shading the rock mass.
    std::vector<int> dist(static_cast<size_t>(W) * H, 0);
    // Larger than any real distance in the picture, yet small enough that adding a step can't
    // overflow an int.
    const int kFar = 1 << 20;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            int v = t.Solid(x, y) ? kFar : 0;
            if (v) {
                // This pass carries distances from the left and from above, using neighbours that
                // are already final for it. Neighbours outside the picture are skipped, so the
                // border doesn't count as air.
                if (x > 0)
                    v = std::min(v, dist[y * W + x - 1] + 3);
                if (y > 0)
                    v = std::min(v, dist[(y - 1) * W + x] + 3);
                if (x > 0 && y > 0)
                    v = std::min(v, dist[(y - 1) * W + x - 1] + 4);
                if (x + 1 < W && y > 0)
                    v = std::min(v, dist[(y - 1) * W + x + 1] + 4);
            }
            dist[y * W + x] = v;
        }
    }
    // The second pass runs backwards to bring in air to the right and below. Both are needed
    // before any value is right.
    for (int y = H - 1; y >= 0; --y) {
        for (int x = W - 1; x >= 0; --x) {
            int v = dist[y * W + x];
            if (x + 1 < W)
                v = std::min(v, dist[y * W + x + 1] + 3);
            if (y + 1 < H)
                v = std::min(v, dist[(y + 1) * W + x] + 3);
            if (x + 1 < W && y + 1 < H)
                v = std::min(v, dist[(y + 1) * W + x + 1] + 4);
            if (x > 0 && y + 1 < H)
                v = std::min(v, dist[(y + 1) * W + x - 1] + 4);
            dist[y * W + x] = v;
        }
    }
    // Air that reaches the picture's edge is open sky; the rest is caves, whose floors get no
    // grass or snow.
    std::vector<uint8_t> open(static_cast<size_t>(W) * H, 0);
    {
        std::vector<int> stack;
        for (int x = 0; x < W; ++x) {
            for (int y : {0, H - 1}) {
                if (!t.Solid(x, y))
                    stack.push_back(y * W + x);
            }
        }
        for (int y = 0; y < H; ++y) {
            for (int x : {0, W - 1}) {
                if (!t.Solid(x, y))
                    stack.push_back(y * W + x);
            }
        }
        while (!stack.empty()) {
            int p = stack.back();
            stack.pop_back();
            // Pixels are marked when popped, so one can be waiting in the stack several times; the
            // corners are even pushed twice at the start. Later copies are dropped here.
            if (open[p])
                continue;
            open[p] = 1;
            int x = p % W, y = p / W;
            if (x > 0 && !t.Solid(x - 1, y) && !open[p - 1])
                stack.push_back(p - 1);
            if (x + 1 < W && !t.Solid(x + 1, y) && !open[p + 1])
                stack.push_back(p + 1);
            if (y > 0 && !t.Solid(x, y - 1) && !open[p - W])
                stack.push_back(p - W);
            if (y + 1 < H && !t.Solid(x, y + 1) && !open[p + W])
                stack.push_back(p + W);
        }
    }
    std::vector<uint8_t> caveFloor(static_cast<size_t>(W) * H, 0);
    for (int x = 0; x < W; ++x) {
        bool cave = false;
        for (int y = 0; y < H; ++y) {
            if (!t.Solid(x, y)) {
                // Remembers what kind of air was last crossed on the way down. All ground below a
                // closed hollow, down to the next air, is therefore treated as cave floor, and
                // ground with no air above it is not.
                cave = !open[y * W + x];
            } else {
                caveFloor[y * W + x] = cave;
            }
        }
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (!t.Solid(x, y)) {
                continue;
            }
            const int d = depth[static_cast<size_t>(y) * W + x];
            // A straight step costs 3 in the distance table, so dividing by 3 gives pixels. A
            // diagonal step of 4 comes out as 1.33, close to the true 1.41.
            const double rock = dist[static_cast<size_t>(y) * W + x] / 3.0;
            const int u = under[static_cast<size_t>(y) * W + x];
            const double grain = HashUnit(seed, x, y) - 0.5;
            Rgb c;
            // Body: wavy strata, darker with depth.
            double s = (y + th.strataWave * std::sin(x / 70.0 + 3 * Fbm1(seed + 1, x / 260.0, 3)) +
                        9 * Fbm2(seed + 2, x / 50.0, y / 30.0, 3)) /
                       th.strataPitch;
            // Noise and the sine can push s below zero near the top. Floor and the mask still give
            // a valid shade there: s of -0.25 has floor -1, which becomes band 3 with a fraction
            // of 0.75.
            int band = static_cast<int>(std::floor(s)) & 3;
            double frac = s - std::floor(s);
            c = th.body[band];
            if (frac < 0.12) {
                c = Scale(c, 0.88);  // a thin seam between strata
            }
            // The darkening grows with distance from any air, up to 60 percent at 140 pixels; at
            // 70 pixels it is 30 percent.
            c = Mix(c, th.deep, std::min(1.0, rock / 140.0) * 0.6);
            c = Scale(c, 1.0 + 0.09 * grain + 0.05 * Fbm2(seed + 3, x / 6.0, y / 6.0, 2));
            // Pebbles and inclusions.
            double peb = Fbm2(seed + 4, x / 7.0, y / 5.0, 2);
            // Pebbles start well under the surface layer so that they don't break up its lower
            // edge.
            if (d > th.topThickness + 4 && peb > 0.66) {
                // The share of the light accent starts at zero at the threshold, so a pebble has
                // no hard highlight: noise of 0.76 mixes in 30 percent.
                c = Mix(Mix(c, th.accent, 0.6), th.accentLight, (peb - 0.66) * 3);
                c = Mix(c, th.deep, std::min(1.0, rock / 200.0) * 0.4);
            }
            // Surface layer with a dithered lower edge.
            int top = th.topThickness + static_cast<int>(2.5 * Fbm1(seed + 5, x / 14.0, 2));
            const bool cave = caveFloor[static_cast<size_t>(y) * W + x] != 0;
            // The two rows just below the layer belong to it only where the grain is high, which
            // breaks the boundary into speckles.
            bool inTop = !cave && (d < top || (d < top + 2 && grain > 0.15));
            if (cave && d == 0) {
                c = Mix(c, th.topDark, 0.35);
            }
            if (t.lava[static_cast<size_t>(y) * W + x]) {
                // The two top rows glow brightest. Below them the colour moves towards the plain
                // accent, which is reached six rows down.
                c = d <= 1 ? th.accentLight
                           : Mix(th.accentLight, th.accent, std::min(1.0, d / 6.0));
                inTop = false;
            } else if (inTop && d >= 0) {
                if (d == 0) {
                    c = th.topLight;
                } else {
                    // Noise is subtracted from the layer's thickness, so the max keeps the
                    // division valid should it reach zero.
                    double k = static_cast<double>(d) / std::max(1, top);
                    c = Mix(th.topMid, th.topDark, k);
                    c = Scale(c, 1.0 + 0.07 * grain);
                }
            }
            // The surface layer shades the ground just under it.
            if (!inTop && !cave && d >= 0 && d < top + 6 &&
                !t.lava[static_cast<size_t>(y) * W + x]) {
                // The shadow is strongest right under the layer at 40 percent, halves three rows
                // further down and is gone after six.
                c = Mix(c, Scale(th.topDark, 0.55), 0.4 * (1.0 - (d - top) / 6.0));
            }
            // Light from the upper left.
            if (!t.Solid(x - 1, y) && !inTop) {
                c = Mix(c, Rgb{255, 255, 255}, 0.18);
            }
            if (!t.Solid(x + 1, y)) {
                c = Scale(c, 0.8);
            }
            // Applied last so that the lowest pixel above air shows the edge colour whatever it
            // was before, including surface colour on ground one pixel thick. The pixel above it
            // gets half the effect.
            if (u <= 1 && y + 1 < H) {
                c = th.underside;
            } else if (u == 2 && y + 1 < H) {
                c = Mix(c, th.underside, 0.5);
            }
            img.Set(x, y, c);
        }
    }
    return img;
}

// Small things on the surface: tufts, icicles, crystals, lava. All stay clear of the pads.
void Decorate(Image& img, Terrain& t, int index) {
    const Theme& th = kThemes[index];
    // A fixed seed per stage makes the decoration the same on every run. How many draws are made
    // depends on the terrain, so a changed layout also moves the decorations.
    Rng rng(2000u + static_cast<uint64_t>(index));
    // Each column is scanned downwards while the mask is being changed. What grows upwards lies
    // behind the scan, but what hangs down lies ahead of it, so the tip of a new icicle is seen as
    // a ceiling again and may grow longer.
    for (int x = 1; x < W - 1; ++x) {
        for (int y = 1; y < H - 1; ++y) {
            bool surface = t.Solid(x, y) && !t.Solid(x, y - 1);
            bool ceiling = t.Solid(x, y) && !t.Solid(x, y + 1) && y + 1 < H - 1;
            if (surface && !NearStart(index, x, 70)) {
                if (index == 0 && rng.Chance(0.22)) {
                    int len = rng.Int(1, 3);
                    for (int k = 1; k <= len; ++k) {
                        img.Set(x, y - k, k == len ? th.topLight : th.topMid);
                        // A decoration in the air has to be marked solid as well as painted,
                        // because the final sweep in MakeStage blacks out every pixel the mask
                        // calls air.
                        t.At(x, y - k) = 1;
                    }
                    // Flowers sit only on tufts three pixels tall, one pixel above the tip.
                    if (len == 3 && rng.Chance(0.08)) {
                        img.Set(x, y - 4, rng.Chance(0.5) ? Rgb{250, 230, 80} : Rgb{240, 110, 150});
                        t.At(x, y - 4) = 1;
                    }
                } else if (index == 3 && rng.Chance(0.05)) {
                    // A glowing crystal growing out of the moss.
                    int len = rng.Int(2, 5);
                    for (int k = 1; k <= len; ++k) {
                        img.Set(x, y - k, k == len ? th.accentLight : th.accent);
                        t.At(x, y - k) = 1;
                    }
                } else if (index == 4 && rng.Chance(0.02)) {
                    img.Set(x, y, th.accentLight);
                    // The mask is left alone for these embers, so if the pixel below is air the
                    // final sweep clears it again.
                    img.Set(x, y + 1, th.accent);
                }
            }
            if (ceiling && (index == 2 || index == 3) && rng.Chance(index == 2 ? 0.12 : 0.05)) {
                int len = rng.Int(2, index == 2 ? 7 : 5);
                for (int k = 1; k <= len && y + k < H - 1; ++k) {
                    // Stops at the first ground below, so an icicle in a narrow gap joins the
                    // floor without painting over it.
                    if (t.Solid(x, y + k)) {
                        break;
                    }
                    Rgb c = index == 2
                                ? Mix(Rgb{230, 248, 255}, Rgb{150, 200, 236},
                                      static_cast<double>(k) / len)
                                : Mix(th.body[0], th.underside, static_cast<double>(k) / len);
                    img.Set(x, y + k, c);
                    t.At(x, y + k) = 1;
                }
            }
        }
    }
    if (index == 4) {
        // Lava: glowing veins in the rock and a pool in the crater.
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                if (!t.Solid(x, y) || NearStart(index, x, 60)) {
                    continue;
                }
                // The lake already has its colours from Colour, so veins are not drawn across it.
                if (t.lava[static_cast<size_t>(y) * W + x]) {
                    continue;
                }
                // Noise crosses zero along thin winding lines, so keeping only values close to
                // zero yields veins instead of patches. Below 0.012 is the bright core; up to 0.03
                // a glow fades out, which at 0.021 mixes in 15 percent of the accent.
                double v = std::abs(Fbm2(58, x / 130.0, y / 90.0, 4));
                if (v < 0.012) {
                    img.Set(x, y, Mix(th.accent, th.accentLight, 1.0 - v / 0.012));
                } else if (v < 0.03) {
                    img.Set(x, y, Mix(img.At(x, y), th.accent, 0.3 * (1.0 - (v - 0.012) / 0.018)));
                }
            }
        }
    }
    if (index == 1) {
        // Wind ripples across the sand.
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                Rgb c = img.At(x, y);
                if (c == kClear) {
                    continue;
                }
                // On level ground every ninth surface pixel takes the darker middle shade. On a
                // slope the pattern shifts by one pixel for every two rows, so the ripples lean.
                if (((x + y / 2) % 9 == 0) && y > 0 && t.Solid(x, y) && !t.Solid(x, y - 1)) {
                    img.Set(x, y, kThemes[1].topMid);
                }
            }
        }
    }
}

// Air that no opening connects to the picture's edge. Nothing can ever fly into it, and sky
// showing through solid ground would look wrong, so such hollows are painted as dark caves
// and become ground.
std::vector<uint8_t> EnclosedAir(const Terrain& t) {
    std::vector<uint8_t> open(static_cast<size_t>(W) * H, 0);
    std::vector<int> stack;
    auto push = [&](int x, int y) {
        // The bounds test comes first, so the lookup in open never leaves the array. Marking here,
        // at the push, lets each air pixel in just once.
        if (x >= 0 && y >= 0 && x < W && y < H && !t.Solid(x, y) && !open[y * W + x]) {
            open[y * W + x] = 1;
            stack.push_back(y * W + x);
        }
    };
    for (int x = 0; x < W; ++x) {
        push(x, 0);
        push(x, H - 1);
    }
    for (int y = 0; y < H; ++y) {
        push(0, y);
        push(W - 1, y);
    }
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        int x = p % W, y = p / W;
        push(x - 1, y);
        push(x + 1, y);
        push(x, y - 1);
        push(x, y + 1);
    }
    std::vector<uint8_t> enclosed(static_cast<size_t>(W) * H, 0);
    for (int p = 0; p < W * H; ++p) {
        // Whatever is neither ground nor reached from the border is a sealed hollow.
        enclosed[p] = !t.solid[p] && !open[p];
    }
    return enclosed;
}

void PaintHollows(Image& img, Terrain& t, const std::vector<uint8_t>& enclosed, int index) {
    const Theme& th = kThemes[index];
    const Rgb dark = Mix(th.deep, th.underside, 0.4);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The neighbour tests below read this list, not the mask, because the loop turns
            // hollows solid as it goes and the mask would then hide the rest of the same hollow.
            if (!enclosed[static_cast<size_t>(y) * W + x]) {
                continue;
            }
            // Darker towards the roof of the hollow, a little light on its floor.
            int up = 0;
            // Looks up at most 12 pixels, so brightness rises from 0.7 at the roof to 0.94 from
            // the twelfth row down, before noise.
            while (up < 12 && y - up - 1 >= 0 &&
                   enclosed[static_cast<size_t>(y - up - 1) * W + x]) {
                ++up;
            }
            int down = 0;
            while (down < 6 && y + down + 1 < H &&
                   enclosed[static_cast<size_t>(y + down + 1) * W + x]) {
                ++down;
            }
            Rgb c = Scale(dark, 0.7 + 0.02 * up + 0.04 * Fbm2(3000 + index, x / 5.0, y / 5.0, 2));
            // Only the two lowest rows of a hollow get the lighter tint.
            if (down < 2) {
                c = Mix(c, th.body[2], 0.35);
            }
            img.Set(x, y, c);
            // From here on the hollow is ground, so Decorate finds no surface or ceiling inside it
            // and the final sweep keeps its colours.
            t.At(x, y) = 1;
        }
    }
}

// Boulders and big stones set into the ground, colour only.
void Boulders(Image& img, const Terrain& t, int index) {
    const Theme& th = kThemes[index];
    Rng rng(4000u + static_cast<uint64_t>(index));
    const Rgb stone = Mix(th.accent, th.body[3], 0.35);
    // These are 60 attempts, not 60 boulders: a bad spot is dropped without another try. All four
    // values are drawn before the test, so a rejection doesn't shift the boulders after it.
    for (int i = 0; i < 60; ++i) {
        // A boulder's box reaches at most 15 pixels from its centre, so these margins keep it
        // within the picture.
        int cx = rng.Int(20, W - 20), cy = rng.Int(40, H - 20);
        double r = rng.Range(5, 14), squash = rng.Range(0.55, 0.85);
        // Only well inside the ground.
        bool inside = true;
        for (int k = 0; k < 8 && inside; ++k) {
            // Eight probes, 45 degrees apart, on an ellipse 6 pixels wider than the stone. All of
            // them have to hit ground.
            double a = k * 0.785398;
            int px = cx + static_cast<int>((r + 6) * std::cos(a));
            int py = cy + static_cast<int>((r + 6) * squash * std::sin(a));
            // Solid also answers true outside the picture, so the limits have to be tested
            // separately.
            inside = t.Solid(px, py) && px > 0 && py > 0 && px < W - 1 && py < H - 1;
        }
        if (!inside || NearStart(index, cx, 60)) {
            continue;
        }
        for (int y = cy - static_cast<int>(r) - 1; y <= cy + static_cast<int>(r) + 1; ++y) {
            for (int x = cx - static_cast<int>(r) - 1; x <= cx + static_cast<int>(r) + 1; ++x) {
                double dx = (x - cx) / r, dy = (y - cy) / (r * squash);
                // Squashed distance with some noise added, so the outline is uneven. It is 1 at
                // the plain edge, and above 0.8 the pixel belongs to the dark rim.
                double d = dx * dx + dy * dy + 0.15 * Fbm2(4100 + i, x / 4.0, y / 4.0, 2);
                if (d > 1.0 || !t.Solid(x, y)) {
                    continue;
                }
                // Both offsets are negative at the upper left, which makes the value positive
                // there. Offsets of -0.6 and -0.6 give 0.6 and a brightness of 1.03; the opposite
                // side gets 0.67.
                double lit = -(dx + dy) * 0.5;  // from the upper left
                Rgb c = Scale(stone, 0.85 + 0.3 * lit);
                if (d > 0.8) {
                    c = Scale(stone, 0.6);
                }
                img.Set(x, y, c);
            }
        }
    }
}

}  // namespace

// The index is not checked and must be a valid stage number. The returned text is a literal that
// lives as long as the program, so the caller must not free it.
const char* StageName(int index) {
    return kThemes[index].name;
}

// The index goes unchecked into the start point and theme tables, so it has to be from 0 to
// kStageCount - 1.
Image MakeStage(int index) {
    Terrain t;
    switch (index) {
        case 0:
            ShapeGrassland(t);
            break;
        case 1:
            ShapeDesert(t);
            break;
        case 2:
            ShapeSnow(t);
            break;
        case 3:
            ShapeCavern(t);
            break;
        default:
            ShapeVolcano(t);
            break;
    }
    // Clearing before Tidy lets slivers of rock cut loose by the pad's box be removed as specks.
    // The repeat afterwards gives the pads the last word over anything Tidy flipped.
    ClearStarts(t, index);
    Tidy(t, 90, 60);
    ClearStarts(t, index);
    const std::vector<uint8_t> enclosed = EnclosedAir(t);
    // Colour has to see the hollows while they are still air, so that it can tell cave floors from
    // open ground.
    Image img = Colour(t, index);
    // Boulders skip air, so running before PaintHollows keeps them from spreading over a hollow.
    Boulders(img, t, index);
    PaintHollows(img, t, enclosed, index);
    Decorate(img, t, index);
    // Nothing solid may come out dark enough to vanish, and air stays pure black.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            img.Set(x, y, t.Solid(x, y) ? Floor(img.At(x, y), 24) : kClear);
        }
    }
    return img;
}

}  // namespace assetgen
