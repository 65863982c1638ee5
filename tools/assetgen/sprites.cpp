/*
 * Draws the game's pictures in code and hands them out as ordered lists of frames: tank, blast,
 * user interface and duel. Each Draw function starts from a see-through image, paints from back to
 * front, and most end with Sanitise, which adjusts the opaque colours. The Make functions attach
 * hot spots and fix the order, and a frame's place in its list is its only identity. The duel list
 * reuses the tank list by index and the panel by cropping, so changes to either reach it as well.
 */
#include "sprites.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "font.h"
#include "noise.h"

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

const Rgb kOutline{26, 32, 42};
const Rgb kHullLight{150, 178, 200}, kHull{92, 122, 150}, kHullDark{58, 80, 106};
const Rgb kStripe{236, 150, 44};
const Rgb kTread{58, 60, 66}, kTreadLink{112, 114, 120}, kWheel{136, 140, 132},
    kWheelHub{196, 196, 184}, kSpoke{70, 72, 70};

// Puts a 1-pixel dark outline around everything drawn so far.
void Outline(Image& img, Rgb colour) {
    // Neighbours are looked up in a copy; reading the image being changed would let fresh outline
    // pixels count as drawn and spread the outline across the picture.
    Image src = img;
    for (int y = 0; y < img.Height(); ++y) {
        for (int x = 0; x < img.Width(); ++x) {
            if (src.At(x, y) != kClear) {
                continue;
            }
            bool near = false;
            for (int k = 0; k < 4 && !near; ++k) {
                // k picks right, left, below and above in turn. Diagonals are not tested, so the
                // outline stays thin at corners, and neighbours outside the picture count as
                // empty.
                int nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
                near = src.Contains(nx, ny) && src.At(nx, ny) != kClear;
            }
            if (near) {
                img.Set(x, y, colour);
            }
        }
    }
}

// Blends a soft disc; over see-through pixels it paints instead of mixing with black.
void Puff(Image& img, double cx, double cy, double r, Rgb c) {
    for (int y = 0; y < img.Height(); ++y) {
        for (int x = 0; x < img.Width(); ++x) {
            // Cover is 1 up to half a pixel inside the radius and falls to 0 half a pixel outside
            // it. With r = 2, a pixel centre at distance 2 gets 0.5.
            double cover = std::clamp(r - std::hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0, 1.0);
            if (cover <= 0) {
                continue;
            }
            if (img.At(x, y) == kClear) {
                // A see-through pixel has no colour to mix with, so it is either taken whole, from
                // half cover up, or left alone.
                if (cover >= 0.5) {
                    img.Set(x, y, c);
                }
            } else {
                img.Blend(x, y, c, cover * 0.85);
            }
        }
    }
}

// Everything the game sees as opaque must stay visible on its 16-bit display.
void Sanitise(Image& img) {
    for (int y = 0; y < img.Height(); ++y) {
        for (int x = 0; x < img.Width(); ++x) {
            Rgb c = img.At(x, y);
            if (c != kClear) {
                img.Set(x, y, KeepVisible(c));
            }
        }
    }
}

// ---- Tank ----

enum class Barrel { Right, Up };

// One pose of the tank. The defaults give it standing still with the barrel up, so callers set
// only what differs.
struct TankPose {
    Barrel barrel = Barrel::Up;
    int treadPhase = 0;   // 0..2, moves the tread links and turns the wheels
    int antennaSway = 0;  // -1, 0, 1
    int exhaust = 0;      // 0 none, 1..3 a puff growing and drifting
    double glow = 0;      // charge glow radius at the muzzle
    bool firing = false;
};

// phase must be 0 to 2. Links repeat every 3 pixels, so phase 3 would look like phase 0 and the
// three steps loop without a jump.
void DrawTread(Image& img, int phase) {
    // A stadium from x 3 to 32, rows 17 to 23, links every 3 pixels along its rim.
    const int top = 17, bottom = 23, left = 3, right = 32;
    for (int y = top; y <= bottom; ++y) {
        // Rounds the ends: the outer rows run from x 5 to 30, the next ones in from 4 to 31, and
        // the middle three from 3 to 32.
        int inset = (y == top || y == bottom) ? 2 : (y == top + 1 || y == bottom - 1) ? 1 : 0;
        for (int x = left + inset; x <= right - inset; ++x) {
            bool rim = y == top || y == bottom || x == left + inset || x == right - inset;
            Rgb c = kTread;
            if (rim) {
                // Position along the rim: top runs right, bottom runs left.
                int along = y == top ? x : (y == bottom ? 64 - x : x + y);
                // Each step of phase moves the links by one pixel, in opposite directions on the
                // top and bottom rows because along counts x up on one and down on the other.
                c = ((along + phase) % 3 == 0) ? kTreadLink : Scale(kTread, 1.15);
            }
            img.Set(x, y, c);
        }
    }
    // Road wheels with a spoke that turns a third of a revolution per step.
    const int wheels[5] = {7, 12, 18, 24, 29};
    for (int i = 0; i < 5; ++i) {
        double cx = wheels[i] + 0.5, cy = 20.5;
        // The end wheels are smaller, since the tread narrows there.
        double r = (i == 0 || i == 4) ? 2.0 : 2.6;
        img.FillCircle(cx, cy, r, kWheel);
        img.Set(wheels[i], 20, kWheelHub);
        // The 40 degrees per wheel keep neighbouring spokes from pointing the same way. For phase
        // 0 the first wheel's angle is 0, which puts its spoke pixel at (9, 20), two to the right
        // of the hub.
        double a = (phase * 120.0 + i * 40.0) * kPi / 180.0;
        int sx = static_cast<int>(std::lround(cx - 0.5 + 1.6 * std::cos(a)));
        int sy = static_cast<int>(std::lround(cy - 0.5 + 1.6 * std::sin(a)));
        img.Set(sx, sy, kSpoke);
    }
}

void DrawHull(Image& img, bool facingRight) {
    // Sloped glacis at the front, a shorter slope at the back.
    for (int y = 12; y <= 16; ++y) {
        // The front moves in by one pixel per row going up and the back by one per two rows: row
        // 16 spans x 4 to 31 and row 12 spans 6 to 27 before its ends are trimmed.
        int front = 31 - (16 - y) * 1, back = 4 + (16 - y) / 2 * 1;
        if (!facingRight) {
            std::swap(front, back);
            front = 35 - front;
            back = 35 - back;
            std::swap(front, back);
        }
        int x0 = std::min(front, back), x1 = std::max(front, back);
        // Two pixels off each end round the deck's edge, leaving x 8 to 25.
        if (y == 12) {
            x0 += 2;
            x1 -= 2;
        }
        for (int x = x0; x <= x1; ++x) {
            Rgb c = y == 12 ? kHullLight : (y == 16 ? kHullDark : kHull);
            if (y == 14) {
                c = kStripe;
            }
            // Lightens the left edge of the sloped rows, the side the light falls on.
            if (x == x0 && y > 12) {
                c = Mix(c, kHullLight, 0.4);
            }
            img.Set(x, y, c);
        }
    }
    // Rivets on the skirt.
    for (int x = 8; x <= 28; x += 5) {
        img.Set(x, 15, kHullLight);
    }
}

void DrawTurret(Image& img) {
    for (int y = 7; y <= 11; ++y) {
        // Half the width of each row about the centre line x = 18. As pixel centres lie at half
        // pixels, 3.5 covers x 14 to 21, which is 8 pixels; 5.5 gives 12 and 6.5 gives 14.
        double half = y == 7 ? 3.5 : (y == 8 ? 5.5 : 6.5);
        for (int x = 0; x < 36; ++x) {
            double dx = x + 0.5 - 18.0;
            if (std::abs(dx) <= half) {
                Rgb c = kHull;
                // Light comes from the upper left, so the top two rows and the left edge are
                // bright. This test comes first, so those rows stay bright at their right end too.
                if (y <= 8 || dx < -half + 1.5) {
                    c = kHullLight;
                } else if (y == 11 || dx > half - 1.2) {
                    c = kHullDark;
                }
                img.Set(x, y, c);
            }
        }
    }
    img.Set(16, 9, kHullDark);  // hatch
    img.Set(17, 9, kHullDark);
}

// Recoil affects only the upright barrel, whose tip drops from row 1 to row 2. The lowest barrel
// row runs into the turret, which is drawn afterwards and hides the joint.
void DrawBarrel(Image& img, Barrel barrel, bool recoil) {
    if (barrel == Barrel::Up) {
        int tip = recoil ? 2 : 1;
        for (int y = tip; y <= 7; ++y) {
            img.Set(17, y, kHullLight);
            img.Set(18, y, kHull);
        }
        // Muzzle brake.
        for (int x = 16; x <= 19; ++x) {
            img.Set(x, tip, x == 16 ? kHullLight : kHullDark);
            img.Set(x, tip + 1, x == 19 ? kHullDark : kHull);
        }
    } else {
        // Raised about 40 degrees towards the front.
        for (int i = 0; i < 11; ++i) {
            // Integer division steps the barrel up 7 rows over 11 columns, from (21, 8) to (31,
            // 1). It stops short of row 0, which leaves room for the outline above it.
            int x = 21 + i, y = 8 - (i * 7) / 10;
            img.Set(x, y, kHullLight);
            img.Set(x, y + 1, kHullDark);
        }
        // The muzzle, a column three pixels tall just past the last barrel step.
        img.Set(32, 1, kHullLight);
        img.Set(32, 2, kHullDark);
        img.Set(32, 3, kHullDark);
    }
}

void DrawAntenna(Image& img, int sway, bool facingRight) {
    int base = facingRight ? 13 : 22;
    for (int y = 3; y <= 7; ++y) {
        // Only rows 3 and 4 and the lamp above them follow the sway, so the mast bends while its
        // foot stays put.
        int x = base + (y <= 4 ? sway : 0);
        img.Set(x, y, Rgb{170, 176, 168});
    }
    img.Set(base + sway, 2, Rgb{255, 90, 70});  // a little red pennant lamp
}

void DrawGlow(Image& img, double cx, double cy, double radius) {
    if (radius <= 0) {
        return;
    }
    for (int y = 0; y < img.Height(); ++y) {
        for (int x = 0; x < img.Width(); ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d > radius + 0.5) {
                continue;
            }
            // Relative distance from the centre, 0 to 1, picks one of three bands: near white,
            // yellow, then orange.
            double k = d / (radius + 0.5);
            Rgb c =
                k < 0.35 ? Rgb{255, 255, 230} : (k < 0.7 ? Rgb{255, 220, 90} : Rgb{255, 140, 40});
            Rgb under = img.At(x, y);
            // The outer band lets a quarter of what lies under it show through; the inner bands,
            // and any band over a see-through pixel, are painted solid.
            img.Set(x, y, under == kClear || k < 0.7 ? c : Mix(under, c, 0.75));
        }
    }
}

// Draws the tank facing right and mirrors the finished picture for the left. Later parts cover
// earlier ones. With the barrel up facingRight makes no difference, as that pose is never
// mirrored.
Image DrawTank(const TankPose& pose, bool facingRight) {
    Image img(kTankWidth, kTankHeight);
    // For a left-facing tank the foot goes to x 22 and the mirroring below brings it to 13, so the
    // antenna stays in the same column when the tank turns round.
    DrawAntenna(img, pose.antennaSway, pose.barrel == Barrel::Up ? true : facingRight);
    DrawBarrel(img, pose.barrel, pose.firing);
    DrawTurret(img);
    DrawHull(img, true);
    DrawTread(img, pose.treadPhase);
    // Comes after the solid parts and before smoke, flash and glow, which would otherwise get a
    // dark rim as well.
    Outline(img, kOutline);
    if (pose.exhaust > 0) {
        // Exhaust rising off the back deck and thinning out.
        const double px[3] = {6.5, 5.0, 3.5}, py[3] = {11.0, 9.0, 7.0}, pr[3] = {1.0, 1.4, 1.7};
        const Rgb shade[3] = {{200, 200, 206}, {176, 178, 186}, {150, 152, 162}};
        // exhaust counts from 1, so the tables hold stages 1 to 3 at indices 0 to 2: the puff
        // moves up and back, grows and darkens.
        const int e = pose.exhaust - 1;
        Puff(img, px[e], py[e], pr[e], shade[e]);
    }
    if (pose.firing) {
        // Muzzle flash: a bright star above the barrel, smoke to the sides.
        DrawGlow(img, 17.9, 0.6, 2.2);
        for (int k = 1; k <= 4; ++k) {
            // Each k sets one pixel on either side of the barrel, from x 15 and 20 at k = 1 out to
            // 12 and 23 at k = 4, with the outer two redder.
            img.Set(17 - k - 1, 1, k < 3 ? Rgb{255, 230, 120} : Rgb{255, 150, 50});
            img.Set(18 + k + 1, 1, k < 3 ? Rgb{255, 230, 120} : Rgb{255, 150, 50});
        }
        Puff(img, 11.5, 4.5, 2.2, Rgb{200, 196, 190});
        Puff(img, 24.5, 4.5, 2.2, Rgb{200, 196, 190});
    }
    if (pose.glow > 0) {
        DrawGlow(img, 18.0, 3.0, pose.glow);
    }
    if (!facingRight && pose.barrel == Barrel::Right) {
        img = img.MirroredX();
    }
    // Last, because the blends above can produce new colours that have to pass through KeepVisible
    // too.
    Sanitise(img);
    return img;
}

Image DrawShell() {
    Image img(kShellSize, kShellSize);
    for (int y = 0; y < kShellSize; ++y) {
        for (int x = 0; x < kShellSize; ++x) {
            // The centre is fixed at pixel (3, 3) rather than worked out from kShellSize, so
            // changing the size means changing this as well.
            double d = std::hypot(x - 3.0, y - 3.0);
            if (d > 3.3) {
                continue;
            }
            Rgb c = d < 1.2 ? Rgb{255, 252, 214} : (d < 2.3 ? Rgb{255, 190, 60} : Rgb{196, 70, 30});
            img.Set(x, y, c);
        }
    }
    img.Set(2, 2, Rgb{255, 255, 255});
    return img;
}

Image DrawMarker() {
    Image img(kMarkerSize, kMarkerSize);
    const int c = kMarkerSize / 2;
    for (int y = 0; y < kMarkerSize; ++y) {
        for (int x = 0; x < kMarkerSize; ++x) {
            // Adding the horizontal and vertical distances makes a diamond whose points touch the
            // picture's edges.
            int d = std::abs(x - c) + std::abs(y - c);
            if (d > c) {
                continue;
            }
            Rgb col = d == c ? Rgb{120, 70, 10} : Rgb{255, 206, 52};
            // Brightens the half towards the upper left. On the centre x + y is 2 * c, so the
            // limit stops just short of the middle diagonal.
            if (d < c && x + y < 2 * c - 1) {
                col = Rgb{255, 236, 140};
            }
            if (d == 0) {
                col = Rgb{255, 255, 235};
            }
            img.Set(x, y, col);
        }
    }
    return img;
}

// ---- Explosion ----

Image DrawBlast(int i) {
    static const int kSizes[10] = {24, 36, 46, 54, 58, 60, 60, 56, 50, 2 * kBlastHalf};
    const int size = kSizes[i];
    const double half = size / 2.0;
    const double heat = 1.7 - 0.16 * i;  // the fireball cools as it grows
    Image img(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double dx = x + 0.5 - half, dy = y + 0.5 - half;
            double r = std::hypot(dx, dy) / half;
            double lumps = Fbm2(300 + i, x / 6.0, y / 6.0, 3);
            // Heat falls from the centre to the rim, and the noise breaks up the edge. Leaving the
            // noise out, halfway to the rim frame 0 has 1.7 x 0.5 = 0.85, which is yellow. From
            // frame 8 on heat would drop below 0.55 (1.7 - 1.28 = 0.42), so the floor keeps a
            // cloud there.
            double h = std::max(heat, 0.55) * (1.0 - r) + 0.35 * lumps;
            if (i >= 6) {
                // The upper half loses only 0.6 of what the lower half does, which shifts the
                // remaining cloud upwards frame by frame.
                h -= 0.05 * (i - 5) * (dy < 0 ? 0.6 : 1.0);  // smoke rises, fire sinks away
            }
            if (h < 0.06) {
                continue;
            }
            // Past the peak the cloud thins out: dither it away rather than darken it.
            if (i >= 5 && HashUnit(400 + i, x, y) < (i - 4) * 0.11 * (1.2 - std::min(h, 1.0))) {
                continue;
            }
            Rgb c;
            // Thresholds run from hottest to coolest and the first match wins, so the order of the
            // tests matters.
            if (h > 1.05) {
                c = Rgb{255, 255, 228};
            } else if (h > 0.8) {
                c = Rgb{255, 232, 110};
            } else if (h > 0.55) {
                c = Rgb{255, 160, 46};
            } else if (h > 0.33) {
                c = Rgb{222, 82, 32};
            } else if (h > 0.18) {
                c = Rgb{140, 56, 40};
            } else {
                c = Rgb{110, 100, 96};  // smoke
            }
            // In the last three frames the cooler parts turn to grey smoke: frame 7 greys h below
            // 0.4 by half, frame 9 everything below 0.6 by 0.8.
            if (i >= 7 && h < 0.4 + 0.1 * (i - 7)) {
                c = Mix(c, Rgb{126, 118, 112}, 0.5 + 0.15 * (i - 7));
            }
            img.Set(x, y, c);
        }
    }
    Sanitise(img);
    return img;
}

// ---- Heads-up display ----

const Rgb kPlate{78, 86, 100}, kPlateDark{50, 56, 68}, kPlateLight{150, 160, 176};
const Rgb kWell{22, 28, 40}, kWellEdge{14, 18, 26};

// Draws only the one-pixel border; the inside is left to the caller. Swapping the two colours is
// what makes a box look raised or sunken.
void Bevel(Image& img, int x, int y, int w, int h, Rgb light, Rgb dark, bool raised) {
    Rgb a = raised ? light : dark, b = raised ? dark : light;
    for (int i = x; i < x + w; ++i) {
        img.Set(i, y, a);
        img.Set(i, y + h - 1, b);
    }
    // The sides are drawn after the top and bottom, so they decide the corners: the lower left
    // takes a and the upper right takes b.
    for (int j = y; j < y + h; ++j) {
        img.Set(x, j, a);
        img.Set(x + w - 1, j, b);
    }
}

// A sunken groove with two nested borders. The outer one lies a pixel outside the given rectangle,
// so callers must leave that margin free.
void Trough(Image& img, int x, int y, int w, int h, Rgb tint) {
    img.FillRect(x, y, w, h, kWell);
    for (int i = x + 1; i < x + w - 1; ++i) {
        img.Set(i, y + 1, kWellEdge);
    }
    Bevel(img, x, y, w, h, kPlateLight, kPlateDark, false);
    Bevel(img, x - 1, y - 1, w + 2, h + 2, Mix(kPlateDark, tint, 0.5), Mix(kPlateLight, tint, 0.3),
          false);
}

void Rivet(Image& img, int x, int y) {
    img.Set(x, y, kPlateLight);
    img.Set(x + 1, y, kPlate);
    img.Set(x, y + 1, kPlate);
    img.Set(x + 1, y + 1, kPlateDark);
}

// What the panel says: the two bars' names, the key help, and at the right the game's name or,
// in a duel, the sockets for the stages each person has won.
struct PanelText {
    // The three texts are borrowed pointers, not copies, and have to stay valid until DrawPanel
    // returns.
    const char* top;
    const char* bottom;
    const char* keys;
    bool bStageSockets;
};

// The key help's box on the panel.
constexpr int kHelpX = 150, kHelpY = 10, kHelpWidth = 480, kHelpHeight = 22;

// These two colours tie things together: each is used for a bar's label and trough, and in the
// duel also for that person's name on the banners and tag on the tank.
const Rgb kFirstTint{110, 230, 90};
const Rgb kSecondTint{255, 80, 70};
const Rgb kPipGold{255, 214, 110};

// Paints the whole panel, background first. Constants such as kDialY and kPlayerBarY are screen
// positions, so kPanelTop is subtracted to get rows in this picture; what the game draws over the
// panel lines up only while both use the same constants.
Image DrawPanel(const PanelText& text) {
    const int w = 640, h = 98;
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The noise changes slowly along x and quickly along y, which stretches it into
            // horizontal streaks like brushed metal; the hash adds fine grain.
            double brushed =
                0.05 * Noise2(500, x / 40.0, y * 1.7) + 0.03 * (HashUnit(501, x, y) - 0.5);
            img.Set(x, y, Scale(Mix(kPlate, kPlateDark, y / (h - 1.0)), 1.0 + brushed));
        }
    }
    for (int x = 0; x < w; ++x) {
        img.Set(x, 0, Rgb{186, 196, 210});
        img.Set(x, 1, kPlateLight);
        img.Set(x, h - 1, Rgb{36, 40, 50});
    }
    // Both values leave equal margins on opposite sides for the 2 x 2 rivets: columns 4 and 634,
    // rows 5 and 91.
    for (int rx : {4, w - 6}) {
        for (int ry : {5, h - 7}) {
            Rivet(img, rx, ry);
        }
    }

    // The angle dial, centred where the dial marker circles.
    const double cx = kDialX + 0.5, cy = kDialY - kPanelTop + 0.5;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 150; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double d = std::hypot(dx, dy);
            if (d <= 45 && d > 41) {
                // Dividing by d and the square root of 2 brings lit into -1 to 1: it is 1 at the
                // upper left of the ring and -1 at the lower right, so the mix runs from light to
                // dark.
                double lit = -(dx + dy) / (d * 1.4142);  // light from the upper left
                img.Set(x, y, Mix(kPlateDark, kPlateLight, 0.5 + 0.5 * lit));
            } else if (d <= 41) {
                img.Set(x, y, Mix(Rgb{40, 52, 72}, kWell, d / 41.0));
            }
        }
    }
    for (int deg = 0; deg < 360; deg += 15) {
        double a = deg * kPi / 180.0;
        bool major = deg % 90 == 0, mid = deg % 30 == 0;
        // Ticks end at the same radius and differ in where they start: the four at right angles
        // are longest, those at the other multiples of 30 degrees shorter, the rest shortest.
        double r0 = major ? 37 : (mid ? 38.5 : 39.5);
        for (double r = r0; r <= 40.5; r += 0.5) {
            int x = static_cast<int>(std::floor(cx + r * std::cos(a)));
            int y = static_cast<int>(std::floor(cy + r * std::sin(a)));
            img.Set(x, y,
                    major ? Rgb{250, 220, 120} : (mid ? Rgb{200, 210, 220} : Rgb{110, 122, 140}));
        }
    }
    // The marker's track, faint.
    for (int k = 0; k < 720; ++k) {
        // Half-degree steps, 720 to the full circle, overlap enough to leave no gaps in the ring.
        double a = k * kPi / 360.0;
        int x = static_cast<int>(std::floor(cx - 0.5 + kDialRadius * std::cos(a) + 0.5));
        int y = static_cast<int>(std::floor(cy - 0.5 + kDialRadius * std::sin(a) + 0.5));
        img.Set(x, y, Rgb{52, 72, 98});
    }
    img.FillCircle(cx, cy, 2.5, Rgb{120, 130, 146});
    img.Set(kDialX - 1, kDialY - kPanelTop - 1, Rgb{200, 206, 216});

    // Readout box for the angle printed at (62, 450): three digits, red, about 13 pixels high.
    const int bx = kReadoutX - 5, by = kReadoutY - kPanelTop - 3;
    img.FillRect(bx, by, 38, 20, Rgb{36, 14, 16});
    Bevel(img, bx, by, 38, 20, Rgb{20, 8, 10}, kPlateLight, true);
    Bevel(img, bx - 1, by - 1, 40, 22, kPlateDark, kPlateLight, false);
    // A disc with a smaller one of the background colour on top leaves a ring, the degree sign
    // after the digits.
    img.FillCircle(bx + 33.5, by + 5.5, 1.8, Rgb{220, 60, 50});
    img.FillCircle(bx + 33.5, by + 5.5, 0.8, Rgb{36, 14, 16});

    // Troughs for the two hit-point bars and the power gauge, with labels.
    Font label(true, 11, false);
    struct Row {
        const char* text;
        int top, height;
        Rgb tint;
    };
    // Heights follow the units that fill the bars. A hit-point unit is 6 high with its hot spot 3
    // down, so its trough starts 3 + 2 above the bar's position and is 6 + 2 x 2 = 10 high; a
    // power unit is 10 high with its hot spot at the top, which gives 2 above and 14 in all.
    const Row rows[3] = {{text.top, kPlayerBarY - 3 - 2 - kPanelTop, 10, kFirstTint},
                         {"POWER", kPowerBarY - 2 - kPanelTop, 14, Rgb{255, 170, 50}},
                         {text.bottom, kEnemyBarY - 3 - 2 - kPanelTop, 10, kSecondTint}};
    for (const Row& r : rows) {
        // 304 is a bar of 300 pixels plus 2 on each side.
        Trough(img, kBarX - 2, r.top, 304, r.height, r.tint);
        TextMask m = label.Render(r.text);
        // Labels of any width end 10 pixels before the bar, centred on the trough's height.
        int tx = kBarX - 10 - m.width, ty = r.top + r.height / 2 - m.height / 2;
        DrawText(img, m, tx + 1, ty + 1, Rgb{30, 34, 44});
        DrawText(img, m, tx, ty, r.tint);
    }
    // Key help along the top of the plate.
    Font help(false, 11, true);
    TextMask keys = help.Render(text.keys);
    img.FillRect(kHelpX, kHelpY, kHelpWidth, kHelpHeight, Scale(kPlateDark, 0.85));
    Bevel(img, kHelpX, kHelpY, kHelpWidth, kHelpHeight, kPlateDark, kPlateLight, false);
    // 11 is half of kHelpHeight, which centres the line in its box; the text starts 10 pixels in.
    DrawText(img, keys, kHelpX + 10, kHelpY + 11 - keys.height / 2, Rgb{206, 214, 226});

    if (text.bStageSockets) {
        // A socket for each stage a person may win, beside their bar; a won stage lights it.
        Font small(true, 9, false);
        TextMask won = small.Render("STAGES");
        // kPipX + 2 * kPipSpacing is the third of the five sockets, so the heading is centred over
        // the row. The dark copy one pixel off is its shadow.
        DrawText(img, won, kPipX + 2 * kPipSpacing - won.width / 2 + 1, 38, Rgb{30, 34, 44});
        DrawText(img, won, kPipX + 2 * kPipSpacing - won.width / 2, 37, Rgb{206, 214, 226});
        for (int row : {kPlayerBarY, kEnemyBarY}) {
            for (int i = 0; i < 5; ++i) {
                const double cx = kPipX + kPipSpacing * i + 0.5, cy = row - kPanelTop + 0.5;
                // The smaller dark disc leaves a thin bright ring of the larger one.
                img.FillCircle(cx, cy, 4.6, kPlateLight);
                img.FillCircle(cx, cy, 3.8, kWell);
            }
        }
    } else {
        // Engraved name on the right.
        Font name(true, 14, true);
        TextMask nm = name.Render("CORVALE");
        int nx = 594 - nm.width / 2, ny = 60 - nm.height / 2;
        // A light copy below and to the right of the dark letters makes them look cut into the
        // plate, the reverse of the raised labels.
        DrawText(img, nm, nx + 1, ny + 1, kPlateLight);
        DrawText(img, nm, nx, ny, Rgb{36, 42, 54});
    }
    Sanitise(img);
    // The panel is opaque everywhere.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Sanitise passes over pixels equal to kClear, so a mixed colour that happened to
            // match it would leave a hole; this fills it.
            if (img.At(x, y) == kClear) {
                img.Set(x, y, kPlateDark);
            }
        }
    }
    return img;
}

Image DrawPowerUnit() {
    Image img(8, 10);
    for (int y = 0; y < 10; ++y) {
        Rgb c = Mix(Rgb{255, 214, 90}, Rgb{224, 96, 26}, y / 9.0);
        for (int x = 0; x < 8; ++x) {
            // The darker last column marks the unit's right edge. It is tested first, so it also
            // cuts through the bright top row.
            img.Set(x, y, x == 7 ? Scale(c, 0.7) : (y == 0 ? Rgb{255, 244, 190} : c));
        }
    }
    return img;
}

// One pixel wide, with one shade per row from light to dark; a new height needs as many shades.
Image DrawHitPointUnit() {
    Image img(1, 6);
    const Rgb shades[6] = {{196, 255, 160}, {120, 232, 90}, {96, 210, 72},
                           {80, 190, 62},   {62, 160, 50},  {44, 120, 40}};
    for (int y = 0; y < 6; ++y) {
        img.Set(0, y, shades[y]);
    }
    return img;
}

Image DrawAimMark() {
    Image img(13, 13);
    const Rgb red{255, 76, 60}, dark{96, 16, 14};
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 13; ++x) {
            double d = std::hypot(x - 6.0, y - 6.0);
            // Keeps pixels within 0.6 of radius 4.6, which draws a thin ring.
            if (std::abs(d - 4.6) < 0.6) {
                img.Set(x, y, red);
            }
        }
    }
    for (int k = 0; k < 13; ++k) {
        // Leaves out 3 to 9, so the cross shows only as three-pixel ticks reaching in from each
        // edge.
        if (k < 3 || k > 9) {
            img.Set(k, 6, red);
            img.Set(6, k, red);
        }
    }
    img.Set(6, 6, Rgb{255, 220, 200});
    Outline(img, dark);
    return img;
}

Image DrawCursor() {
    // A classic arrow, tip at (0, 0).
    static const char* kRows[] = {
        "X",        "XX",       "X.X",       "X..X",       "X...X",       "X....X",
        "X.....X",  "X......X", "X.......X", "X........X", "X.....XXXXX", "X..X..X",
        "X.X X..X", "XX  X..X", "X    X..X", "     X..X",  "      XX",
    };
    Image img(11, 17);
    for (int y = 0; y < 17; ++y) {
        // Stops at the end of each string, so short rows need no padding; blanks and whatever
        // follows a row stay see-through. The longest row has 11 characters, matching the image
        // width.
        for (int x = 0; kRows[y][x]; ++x) {
            char ch = kRows[y][x];
            if (ch == 'X') {
                img.Set(x, y, Rgb{24, 26, 36});
            } else if (ch == '.') {
                img.Set(x, y, Mix(Rgb{255, 255, 255}, Rgb{200, 210, 226}, y / 16.0));
            }
        }
    }
    return img;
}

// Filled by position in braces, so the order of the fields matters. rim colours the borders, title
// is the second colour of the lettering's gradient and titleEdge its outline.
struct BannerStyle {
    Rgb top, bottom, rim, title, titleEdge;
};

// A banner's panel: rounded corners left see-through, a shaded fall from the style's top
// colour to its bottom one, and a double rim; the noise's seed gives each banner its grain.
void DrawBannerPanel(Image& img, const BannerStyle& st, int nNoiseSeed) {
    const int w = img.Width(), h = img.Height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distance past the centre of the corner's circle, and zero away from the corners. At
            // (3, 3) it is 7 and 7, and 49 + 49 = 98 is painted; at (2, 2) 64 + 64 = 128 is left
            // see-through.
            double cornerX = std::max(0.0, std::max(10.0 - x, x - (w - 11.0)));
            double cornerY = std::max(0.0, std::max(10.0 - y, y - (h - 11.0)));
            if (cornerX * cornerX + cornerY * cornerY > 100.0) {
                continue;  // rounded corners stay see-through
            }
            double shade = 0.04 * Noise2(nNoiseSeed, x / 30.0, y / 12.0);
            img.Set(x, y, Scale(Mix(st.top, st.bottom, y / (h - 1.0)), 1.0 + shade));
        }
    }
    // A double rim.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (img.At(x, y) == kClear) {
                continue;
            }
            // Distance to the nearest edge: 0 to 2 make the outer rim and 6 and 7 the inner line,
            // with the panel's shading visible between them.
            int e = std::min({x, y, w - 1 - x, h - 1 - y});
            if (e == 6 || e == 7) {
                img.Set(x, y, st.rim);
            } else if (e <= 2) {
                img.Set(x, y, Scale(st.rim, 0.75));
            }
        }
    }
}

Image DrawBanner(const std::string& title, const std::string& line1, const std::string& line2,
                 const BannerStyle& st) {
    const int w = 440, h = 170;
    Image img(w, h);
    DrawBannerPanel(img, st, 600);
    Font big(true, 54, true), small(false, 17, true);
    TextMask t = big.Render(title);
    int tx = w / 2 - t.width / 2, ty = 22;
    // Painted from back to front: shadow, outline, letters. Subtracting the dilation's radius
    // keeps the grown shape centred on the letters, and the added 2 and 3 push the shadow right
    // and down.
    DrawText(img, Dilate(t, 3), tx - 3 + 2, ty - 3 + 3, Scale(st.bottom, 0.5));
    DrawText(img, Dilate(t, 2), tx - 2, ty - 2, st.titleEdge);
    DrawTextGradient(img, t, tx, ty, Rgb{255, 255, 240}, st.title);
    TextMask l1 = small.Render(line1);
    DrawText(img, l1, w / 2 - l1.width / 2, 100, Rgb{236, 236, 240});
    // The second line is optional; the defeat banner passes an empty one.
    if (!line2.empty()) {
        TextMask l2 = small.Render(line2);
        DrawText(img, l2, w / 2 - l2.width / 2, 126, Rgb{255, 226, 130});
    }
    Sanitise(img);
    return img;
}

Image DrawPrompt() {
    const int w = 280, h = 34;
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // dx is zero from x 17 to 262, so the middle is straight and only the ends curve,
            // forming a capsule. The gap between the radii 16.5 and 14.5 is its rim.
            double dx = std::max(0.0, std::max(17.0 - x, x - (w - 18.0)));
            double dy = y - 16.5;
            if (dx * dx + dy * dy > 16.5 * 16.5) {
                continue;
            }
            bool rim = dx * dx + dy * dy > 14.5 * 14.5;
            img.Set(x, y,
                    rim ? Rgb{150, 160, 180} : Mix(Rgb{70, 80, 100}, Rgb{36, 42, 58}, y / 33.0));
        }
    }
    Font f(true, 17, true);
    TextMask m = f.Render("Press SPACE to exit");
    DrawText(img, m, w / 2 - m.width / 2, h / 2 - m.height / 2, Rgb{255, 255, 255});
    Sanitise(img);
    return img;
}

// A banner of the duel: the title, a line, the tally's row (the game draws the two numbers
// and the dash between the names) and the prompt.
Image DrawDuelBanner(const std::string& title, const std::string& line1, const std::string& line2,
                     const BannerStyle& st) {
    const int w = 440, h = kDuelBannerHeight;
    Image img(w, h);
    DrawBannerPanel(img, st, 610);
    Font big(true, 44, true), small(false, 17, true), name(true, 15, true);
    TextMask t = big.Render(title);
    int tx = w / 2 - t.width / 2, ty = 18;
    DrawText(img, Dilate(t, 3), tx - 3 + 2, ty - 3 + 3, Scale(st.bottom, 0.5));
    DrawText(img, Dilate(t, 2), tx - 2, ty - 2, st.titleEdge);
    DrawTextGradient(img, t, tx, ty, Rgb{255, 255, 240}, st.title);
    TextMask l1 = small.Render(line1);
    DrawText(img, l1, w / 2 - l1.width / 2, 76, Rgb{236, 236, 240});
    // The tally's row: a darker band, the names outside the numbers.
    const int rowY = kDuelTallyY - (240 - h / 2);
    img.FillRect(40, rowY - 22, w - 80, 44, Scale(st.bottom, 0.7));
    Bevel(img, 40, rowY - 22, w - 80, 44, Scale(st.bottom, 0.45), st.rim, false);
    TextMask n1 = name.Render("PLAYER 1");
    TextMask n2 = name.Render("PLAYER 2");
    // Both names keep the same distance from the middle: the first ends and the second starts
    // kDuelTallyGap + 26 pixels away, which leaves the space between for the numbers.
    const int nx1 = w / 2 - kDuelTallyGap - 26 - n1.width, nx2 = w / 2 + kDuelTallyGap + 26;
    DrawText(img, n1, nx1, rowY - n1.height / 2, kFirstTint);
    DrawText(img, n2, nx2, rowY - n2.height / 2, kSecondTint);
    if (!line2.empty()) {
        TextMask l2 = small.Render(line2);
        DrawText(img, l2, w / 2 - l2.width / 2, h - 36, Rgb{255, 226, 130});
    }
    Sanitise(img);
    return img;
}

// A digit of the tally, large and lit from above.
Image DrawTallyDigit(int n) {
    Font f(true, 36, true);
    TextMask m = f.Render(std::to_string(n));
    // Three pixels of margin on each side: the letters start at 3, and the outline grown by 2
    // starts at 1, so it stays clear of the border.
    Image img(m.width + 6, m.height + 6);
    DrawText(img, Dilate(m, 2), 1, 1, Rgb{60, 40, 20});
    DrawTextGradient(img, m, 3, 3, Rgb{255, 250, 220}, kPipGold);
    Sanitise(img);
    return img;
}

Image DrawTallyDash() {
    Image img(18, 6);
    img.FillRect(0, 0, 18, 6, Rgb{60, 40, 20});
    // One pixel smaller on every side, so the dark rectangle remains as an outline.
    img.FillRect(1, 1, 16, 4, kPipGold);
    Sanitise(img);
    return img;
}

// The number a tank carries in a duel, in its person's colour.
Image DrawTankTag(int n, Rgb tint) {
    Image img(13, 13);
    // The darker disc is one pixel larger and shows as a rim round the tinted one; 6.5 is the
    // middle of 13 pixels.
    img.FillCircle(6.5, 6.5, 6.4, Scale(tint, 0.45));
    img.FillCircle(6.5, 6.5, 5.4, tint);
    Font f(true, 10, false);
    TextMask m = f.Render(std::to_string(n));
    DrawText(img, m, 7 - m.width / 2, 7 - m.height / 2, Rgb{24, 26, 36});
    Sanitise(img);
    return img;
}

// A stage won, lighting a socket of the duel's panel.
Image DrawStagePip() {
    Image img(9, 9);
    img.FillCircle(4.5, 4.5, 3.9, Scale(kPipGold, 0.7));
    img.FillCircle(4.5, 4.5, 3.0, kPipGold);
    // A small highlight, set off towards the upper left to make the pip look round.
    img.FillCircle(3.5, 3.5, 1.1, Rgb{255, 250, 220});
    Sanitise(img);
    return img;
}

// A plain square of the plate's colour, used for frames 1 and 5 of the user interface list.
Image SmallPlate() {
    Image img(4, 4, kPlate);
    return img;
}

}  // namespace

// Gives 16 frames in a fixed order. MakeDuelFrames picks from them by index, so inserting or
// moving one means changing it too. All tank poses share one hot spot, which keeps the tank still
// when the frame changes.
std::vector<SpriteFrame> MakeTankFrames() {
    std::vector<SpriteFrame> frames;
    auto add = [&frames](const Image& img) {
        frames.push_back(MakeFrame(img, kTankHotX, kTankHotY));
    };
    // 0-2 walking left (links run the other way), 3-5 walking right.
    for (int i = 0; i < 3; ++i) {
        TankPose p;
        p.barrel = Barrel::Right;
        // Gives phases 0, 2, 1, so the tread runs through its steps in reverse.
        p.treadPhase = (3 - i) % 3;
        add(DrawTank(p, false));
    }
    for (int i = 0; i < 3; ++i) {
        TankPose p;
        p.barrel = Barrel::Right;
        p.treadPhase = i;
        add(DrawTank(p, true));
    }
    // 6-8 standing: the antenna sways, the engine puffs.
    const int sway[3] = {0, 1, -1};
    for (int i = 0; i < 3; ++i) {
        TankPose p;
        p.antennaSway = sway[i];
        p.exhaust = i + 1;
        add(DrawTank(p, true));
    }
    // Frames 9 and 10, the shell and the dial marker, have hot spots of their own.
    frames.push_back(MakeFrame(DrawShell(), kShellHot, kShellHot));
    frames.push_back(MakeFrame(DrawMarker(), kMarkerSize / 2, kMarkerSize / 2));
    // 11-14 charging: the glow at the muzzle grows.
    const double glow[4] = {1.3, 2.1, 2.9, 3.7};
    for (int i = 0; i < 4; ++i) {
        TankPose p;
        p.glow = glow[i];
        p.antennaSway = i % 2;
        add(DrawTank(p, true));
    }
    // Frame 15, the shot: a recoiling barrel with flash and smoke.
    TankPose fire;
    fire.firing = true;
    add(DrawTank(fire, true));
    return frames;
}

std::vector<SpriteFrame> MakeBlastFrames() {
    std::vector<SpriteFrame> frames;
    for (int i = 0; i < 10; ++i) {
        Image img = DrawBlast(i);
        // Every blast picture has an even size, so half of it is the exact centre and the cloud
        // grows around one point.
        frames.push_back(MakeFrame(img, img.Width() / 2, img.Height() / 2));
    }
    return frames;
}

// Gives 11 frames in a fixed order: the panel, the parts drawn on it, the cursor, then the banners
// and the prompt. Panel and cursor have their hot spot at the top left, so they are placed by that
// corner, while the banners are placed by their middle.
std::vector<SpriteFrame> MakeUiFrames() {
    std::vector<SpriteFrame> frames;
    auto centred = [](const Image& img) {
        return MakeFrame(img, img.Width() / 2, img.Height() / 2);
    };
    frames.push_back(MakeFrame(
        DrawPanel({"YOU", "ENEMY",
                   u8"\u2190 \u2192  drive      \u2191 \u2193  aim      hold SPACE to charge, "
                   u8"release to fire",
                   false}),
        0, 0));
    frames.push_back(MakeFrame(SmallPlate(), 0, 0));
    frames.push_back(MakeFrame(DrawPowerUnit(), 0, 0));
    // The hot spot halfway down the 6 rows matches the 3 that DrawPanel subtracts when it places
    // the trough.
    frames.push_back(MakeFrame(DrawHitPointUnit(), 0, 3));
    frames.push_back(centred(DrawAimMark()));
    frames.push_back(MakeFrame(SmallPlate(), 0, 0));
    frames.push_back(MakeFrame(DrawCursor(), 0, 0));
    frames.push_back(centred(
        DrawBanner("DEFEAT", "Your tank has been destroyed.", "",
                   {{150, 40, 44}, {70, 18, 28}, {230, 120, 110}, {255, 120, 90}, {90, 14, 20}})));
    frames.push_back(centred(DrawBanner(
        "STAGE CLEAR", "The enemy tank is destroyed.", "Press Enter for the next stage",
        {{40, 120, 120}, {20, 56, 70}, {150, 230, 210}, {130, 255, 200}, {12, 50, 50}})));
    frames.push_back(centred(
        DrawBanner("VICTORY", "All five lands are won.", "Well fought, commander!",
                   {{120, 80, 170}, {50, 30, 90}, {255, 214, 110}, {255, 210, 80}, {70, 40, 20}})));
    frames.push_back(centred(DrawPrompt()));
    return frames;
}

// The duel's panel with a help line of its own.
Image DrawDuelPanel(const std::string& help) {
    // The text behind c_str() belongs to the caller's string, which outlives this call even when
    // it is a temporary.
    return DrawPanel({"PLAYER 1", "PLAYER 2", help.c_str(), true});
}

// The escapes are the four arrow characters, stored as UTF-8 whatever encoding the source file
// has. Callers put an introduction in front of this text.
const char kDuelKeys[] =
    u8"\u2190 \u2192  drive    \u2191 \u2193  aim    hold SPACE to charge, release to fire";

// Gives 36 frames: the panel at 0, banners at 1 to 5, digits 0 to 5 at 6 to 11, the dash at 12,
// the tank tags at 13 and 14 and the stage pip at 15; the comments below give the rest.
std::vector<SpriteFrame> MakeDuelFrames() {
    std::vector<SpriteFrame> frames;
    auto centred = [](const Image& img) {
        return MakeFrame(img, img.Width() / 2, img.Height() / 2);
    };
    frames.push_back(MakeFrame(DrawDuelPanel(std::string("your turn: ") + kDuelKeys), 0, 0));
    const BannerStyle won{
        {40, 120, 120}, {20, 56, 70}, {150, 230, 210}, {130, 255, 200}, {12, 50, 50}};
    const BannerStyle draw{
        {110, 96, 60}, {50, 44, 30}, {230, 210, 150}, {255, 226, 130}, {60, 44, 16}};
    const BannerStyle duel{
        {120, 80, 170}, {50, 30, 90}, {255, 214, 110}, {255, 210, 80}, {70, 40, 20}};
    frames.push_back(centred(DrawDuelBanner("PLAYER 1 WINS", "Player 2's tank is destroyed.",
                                            "Press Enter for the next stage", won)));
    frames.push_back(centred(DrawDuelBanner("PLAYER 2 WINS", "Player 1's tank is destroyed.",
                                            "Press Enter for the next stage", won)));
    frames.push_back(centred(DrawDuelBanner("DRAW", "One blast destroyed both tanks.",
                                            "Press Enter to play the stage again", draw)));
    frames.push_back(centred(DrawDuelBanner("PLAYER 1", "wins the duel. Well fought, both!",
                                            "Stages won over the five lands", duel)));
    frames.push_back(centred(DrawDuelBanner("PLAYER 2", "wins the duel. Well fought, both!",
                                            "Stages won over the five lands", duel)));
    // Six digits are enough, since the panel has five sockets for each person; digit n is frame 6
    // + n.
    for (int n = 0; n <= 5; ++n) {
        frames.push_back(centred(DrawTallyDigit(n)));
    }
    frames.push_back(centred(DrawTallyDash()));
    frames.push_back(centred(DrawTankTag(1, kFirstTint)));
    frames.push_back(centred(DrawTankTag(2, kSecondTint)));
    frames.push_back(centred(DrawStagePip()));
    // 16-31: the tank set again, facing left, for the second tank of a duel. Walking left is
    // walking forwards for it, so its walking-left frames are the mirrored walking-right ones
    // and the other way round; the shell and the marker stay as they are.
    const std::vector<SpriteFrame> tank = MakeTankFrames();
    for (int i = 0; i < static_cast<int>(tank.size()); ++i) {
        // Swaps the two walking groups and keeps the other indices: 0 takes 3, 4 takes 1, 6 stays
        // 6.
        const int nFrom = i < 3 ? i + 3 : (i < 6 ? i - 3 : i);
        const SpriteFrame& f = tank[nFrom];
        if (i == 9 || i == 10) {
            frames.push_back(f);
        } else {
            // The hot spot is mirrored with the pixels, measured from the other side: in a picture
            // 36 wide, 10 would become 26.
            frames.push_back(MakeFrame(f.pixels.MirroredX(), f.width - f.hotX, f.hotY));
        }
    }
    // 32-35: help lines drawn over the panel's: the keys for the person named (both people at
    // one machine), then whose turn it is (on the machine of the person who watches it). Each
    // is the panel's help box as it is drawn with that line.
    const std::string lines[4] = {
        std::string("PLAYER 1: ") + kDuelKeys,
        std::string("PLAYER 2: ") + kDuelKeys,
        "PLAYER 1's turn: wait while they drive, aim and fire",
        "PLAYER 2's turn: wait while they drive, aim and fire",
    };
    // The whole panel is drawn for each line and then cut down to the box, so background, border
    // and text position match the panel exactly and the piece covers the old line completely.
    for (const std::string& line : lines) {
        frames.push_back(
            MakeFrame(DrawDuelPanel(line).Crop(kHelpX, kHelpY, kHelpWidth, kHelpHeight), 0, 0));
    }
    return frames;
}

}  // namespace assetgen
