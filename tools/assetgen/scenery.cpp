/*
 * Paints the full-screen pictures and icons pixel by pixel from gradients, noise and fixed seeds.
 * PaintSky works from back to front, so each layer covers or tints what was laid before it, and
 * its steps can't be reordered freely. The background is that sky alone, while the logo adds
 * ground, tanks, a shell's arc and lettering on top. The desktop icon is resampled from the small
 * badge that MakeIcon draws, so a change to the badge shows in both.
 */
#include "scenery.h"

#include <algorithm>
#include <cmath>

#include "font.h"
#include "noise.h"
#include "sprites.h"

namespace assetgen {

namespace {

// Both callers fill this by position, so the order of the fields is part of the contract.
struct SkyColours {
    Rgb zenith, middle, horizon;
    Rgb farHills, nearHills, cloud, cloudLit;
};

// Dusk: deep blue overhead, warm at the horizon, two ranges of hills, stars and a moon.
void PaintSky(Image& img, const SkyColours& c, uint32_t seed, bool moon) {
    const int w = img.Width(), h = img.Height();
    for (int y = 0; y < h; ++y) {
        // t runs from 0 in the top row to 1 in the bottom one. The two gradients meet at t = 0.55,
        // where both give the middle colour, so there is no seam.
        double t = y / (h - 1.0);
        Rgb base = t < 0.55 ? Mix(c.zenith, c.middle, t / 0.55)
                            : Mix(c.middle, c.horizon, (t - 0.55) / 0.45);
        for (int x = 0; x < w; ++x) {
            // Ordered dither hides the banding of the 16-bit display.
            double d = ((x & 1) * 2 + (y & 1) * 3) % 4 / 4.0 - 0.375;
            // In each 2 x 2 block d takes the values -0.375, 0.125, 0.375 and -0.125. They add up
            // to zero, so the block keeps its average while a channel moves by less than two
            // steps.
            img.Set(x, y, MakeRgb(base.r + d * 5, base.g + d * 5, base.b + d * 5));
        }
    }
    // Stars, fewer towards the horizon.
    Rng rng(seed);
    // The stars share one generator, so adding or removing a random draw in this loop changes
    // every star after it.
    for (int i = 0; i < 260; ++i) {
        int x = rng.Int(0, w - 1), y = rng.Int(0, h * 3 / 5);
        // Fade falls from 1 in the top row to 0 at row 288 of 480, so low stars melt into the sky.
        double fade = 1.0 - static_cast<double>(y) / (h * 0.6);
        double b = rng.Range(0.35, 1.0) * fade;
        Rgb s = Mix(img.At(x, y), rng.Chance(0.2) ? Rgb{255, 220, 180} : Rgb{230, 240, 255}, b);
        img.Set(x, y, s);
        if (b > 0.8 && rng.Chance(0.3)) {
            for (int k : {-1, 1}) {
                img.Blend(x + k, y, s, 0.45);
                img.Blend(x, y + k, s, 0.45);
            }
        }
    }
    if (moon) {
        // Centre and radius are fixed for a 640 x 480 picture. Both loops below visit just a box
        // around the moon; the first lays a faint glow that fades out 30 pixels beyond the rim,
        // and the second draws the disc over it.
        const double mx = 498, my = 92, mr = 26;
        for (int y = 40; y < 150; ++y) {
            for (int x = 440; x < 560; ++x) {
                double d = std::hypot(x + 0.5 - mx, y + 0.5 - my);
                if (d < mr + 30) {
                    img.Blend(x, y, Rgb{200, 200, 230}, 0.18 * std::pow(1 - d / (mr + 30), 2));
                }
            }
        }
        for (int y = 60; y < 125; ++y) {
            for (int x = 465; x < 530; ++x) {
                double d = std::hypot(x + 0.5 - mx, y + 0.5 - my);
                if (d > mr) {
                    continue;
                }
                // A few dark seas and craters, then soft shading from the upper left.
                double dark = 0;
                const double seas[5][3] = {
                    {-8, -6, 9}, {7, 4, 7}, {-3, 10, 5}, {10, -9, 4}, {-12, 6, 3}};
                for (const auto& sea : seas) {
                    double sd = std::hypot(x + 0.5 - (mx + sea[0]), y + 0.5 - (my + sea[1]));
                    // Each sea is an offset from the centre and a radius, darkening over three
                    // pixels inside its edge. Taking the largest value instead of the sum keeps
                    // overlapping seas from going darker than one alone.
                    dark = std::max(dark, std::clamp((sea[2] - sd) / 3.0, 0.0, 1.0) * 0.14);
                }
                // The centre gets 0.84, the upper left rim about 1.07 and the lower right rim
                // about 0.61.
                double lit = 0.84 + 0.16 * ((mx - x) + (my - y)) / mr;
                Rgb m =
                    Scale(Rgb{236, 232, 214},
                          lit * (1.0 - dark) * (1.0 + 0.04 * Fbm2(seed + 7, x / 3.0, y / 3.0, 2)));
                // Coverage drops from 1 at d = 25.5 to 0.5 at d = 26, which softens the rim
                // against the glow.
                img.Blend(x, y, m, std::clamp(mr - d + 0.5, 0.0, 1.0));
            }
        }
    }
    // Long thin clouds lit from below by the sunset.
    for (int y = 0; y < h * 3 / 4; ++y) {
        for (int x = 0; x < w; ++x) {
            // Dividing x by 140 but y by only 22 stretches the noise sideways into long streaks.
            double n = Fbm2(seed + 11, x / 140.0, y / 22.0, 5);
            // Band is 1 on a wavering line around row 150 and reaches 0 ninety rows above and
            // below it, which confines the clouds to a belt.
            double band = 1.0 - std::abs((y - 150.0 - 60 * Noise1(seed + 12, x / 300.0)) / 90.0);
            double a = std::clamp((n - 0.15) * 2.2, 0.0, 1.0) * std::clamp(band, 0.0, 1.0);
            if (a > 0) {
                // Compares the noise with its value four rows further down: equal density gives
                // 0.5, a denser spot below gives more of the lit colour, a thinner one less.
                double lit = std::clamp(
                    (Fbm2(seed + 11, x / 140.0, (y + 4) / 22.0, 5) - n) * 6 + 0.5, 0.0, 1.0);
                img.Blend(x, y, Mix(c.cloud, c.cloudLit, lit), a * 0.75);
            }
        }
    }
    // The sun comes before the hills because they overwrite what lies below their ridge lines,
    // which lets them hide its lower part.
    if (!moon) {
        // A sun setting behind the hills.
        img.BlendCircle(w / 2, h * 0.56, 72, Rgb{255, 190, 110}, 0.45);
        img.BlendCircle(w / 2, h * 0.56, 54, Rgb{255, 226, 150}, 0.9);
    }
    // Far and near hills.
    for (int x = 0; x < w; ++x) {
        // Each ridge is a base height plus noise for the bumps and a slow sine for the long swell.
        // Rows count downwards, so a smaller value is a higher hill.
        double far = h * 0.63 + 34 * Fbm1(seed + 20, x / 110.0, 5) - 30 * std::sin(x / 190.0);
        double near = h * 0.78 + 28 * Fbm1(seed + 21, x / 80.0, 5) + 18 * std::sin(x / 130.0 + 1);
        for (int y = 0; y < h; ++y) {
            if (y >= far) {
                double haze = std::clamp((y - far) / 160.0, 0.0, 1.0);
                img.Set(x, y, Mix(c.farHills, Mix(c.farHills, c.horizon, 0.3), haze));
            }
            // Tested after the far range so that the near hills win where the two overlap.
            if (y >= near) {
                double shade = 0.9 + 0.1 * Fbm2(seed + 22, x / 9.0, y / 9.0, 2);
                img.Set(x, y,
                        Scale(Mix(c.nearHills, c.horizon, 0.12 * (1 - (y - near) / 80.0)), shade));
            }
        }
        // Rim light on the far ridge.
        img.Blend(x, static_cast<int>(std::ceil(far)), c.cloudLit, 0.35);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb p = img.At(x, y);
            // Pixels whose brightest channel is under 20 are pulled towards a dark blue; pure
            // black ends near 12, 13, 24.
            img.Set(x, y, std::max({p.r, p.g, p.b}) < 20 ? Mix(p, Rgb{20, 22, 40}, 0.6) : p);
        }
    }
}

}  // namespace

Image MakeBackground() {
    Image img(640, 480);
    PaintSky(img,
             {{14, 20, 56},
              {58, 62, 126},
              {236, 150, 112},
              {96, 86, 136},
              {62, 58, 100},
              {120, 110, 160},
              {255, 190, 160}},
             7001, true);
    return img;
}

Image MakeLogo() {
    Image img(640, 480);
    PaintSky(img,
             {{24, 18, 60},
              {110, 60, 120},
              {255, 166, 90},
              {120, 70, 110},
              {70, 40, 80},
              {150, 90, 140},
              {255, 210, 150}},
             7002, false);
    // Foreground: a dark hill on each side with a tank on top, a shell's arc between them.
    for (int x = 0; x < 640; ++x) {
        // A parabola with its summit at row 400: 200 columns to the side it has dropped by 64
        // rows, before the noise is added.
        double left = 400 + 0.0016 * (x - 90) * (x - 90) + 6 * Fbm1(7003, x / 30.0, 3);
        double right = 400 + 0.0016 * (x - 550) * (x - 550) + 6 * Fbm1(7004, x / 30.0, 3);
        // The smallest row is the highest ground. The 470 keeps a strip of at least ten rows
        // between the two hills.
        double top = std::min({left, right, 470.0});
        for (int y = static_cast<int>(top); y < 480; ++y) {
            double k = (y - top) / 80.0;
            img.Set(x, y, Mix(Rgb{70, 44, 66}, Rgb{36, 24, 44}, std::clamp(k, 0.0, 1.0)));
        }
        img.Set(x, static_cast<int>(top), Rgb{200, 120, 110});
    }
    auto tanks = MakeTankFrames();
    // The names do not tell the positions: right is pasted on the left hill at x = 54, left on the
    // right hill at x = 514.
    Image right = tanks[3].pixels.Enlarged(2);
    Image left = tanks[0].pixels.Enlarged(2);
    img.Paste(right, 90 - 36, 400 - 46, true);
    img.Paste(left, 550 - 36, 400 - 46, true);
    // The arc, dotted, from the left tank's barrel towards the right hill.
    for (int i = 0; i < 60; ++i) {
        double t = i / 59.0;
        // Runs from (126, 360) through (316, 190) at t = 0.5 to (506, 400), where the blast is
        // pasted.
        double x = 126 + t * 380, y = 360 - 4 * 190 * t * (1 - t) + 40 * t;
        // Leaving out each third dot groups the rest in pairs.
        if (i % 3 != 2) {
            img.BlendCircle(x, y, 1.6, Rgb{255, 236, 190}, 0.8);
        }
    }
    const SpriteFrame blast = MakeBlastFrames()[3];
    img.Paste(blast.pixels, 506 - blast.hotX, 398 - blast.hotY, true);

    // The name.
    Font title(true, 118, true);
    TextMask t = title.Render("Corvale");
    int tx = 320 - t.width / 2, ty = 92;
    // Shadow, outline and fill are drawn in that order. The -6 makes up for the margin that Dilate
    // adds, and the +4 and +6 push the shadow right and down.
    DrawText(img, Dilate(t, 6), tx - 6 + 4, ty - 6 + 6, Rgb{30, 16, 40});
    DrawText(img, Dilate(t, 4), tx - 4, ty - 4, Rgb{60, 24, 30});
    DrawTextGradient(img, t, tx, ty, Rgb{255, 250, 210}, Rgb{236, 128, 40});
    // A bright edge along the top of the letters.
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            // A pixel counts as a top edge when it is mostly covered but the one two rows above is
            // mostly empty.
            if (t.At(x, y) > 128 && t.At(x, y - 2) < 64) {
                img.Blend(tx + x, ty + y, Rgb{255, 255, 255}, 0.7);
            }
        }
    }
    Font sub(true, 20, true);
    TextMask s = sub.Render("A  TANK  DUEL  IN  FIVE  LANDS");
    DrawText(img, Dilate(s, 2), 320 - s.width / 2 - 2, 250 - 2, Rgb{40, 20, 40});
    DrawText(img, s, 320 - s.width / 2, 250, Rgb{255, 236, 200});
    return img;
}

Image MakeIcon() {
    Image img(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            double d = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
            Rgb sky = Mix(Rgb{30, 40, 100}, Rgb{250, 160, 90}, y / 63.0);
            // The sky fills radius 30, a two-pixel gold ring surrounds it, and the corners stay
            // dark.
            if (d < 30) {
                img.Set(x, y, sky);
            } else if (d < 32) {
                img.Set(x, y, Rgb{236, 190, 110});
            } else {
                img.Set(x, y, Rgb{20, 24, 40});
            }
        }
    }
    for (int x = 4; x < 60; ++x) {
        for (int y = 44; y < 60; ++y) {
            // The same radius test as for the sky keeps the grass off the ring.
            if (std::hypot(x + 0.5 - 32, y + 0.5 - 32) < 30) {
                img.Set(x, y, Mix(Rgb{86, 160, 60}, Rgb{60, 100, 44}, (y - 44) / 16.0));
            }
        }
    }
    auto tanks = MakeTankFrames();
    Image tank = tanks[3].pixels.Enlarged(1);
    // Enlarge by 1.5 with nearest sampling so the tank fills the badge.
    Image big(54, 36);
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 54; ++x) {
            // Integer division makes columns 0, 1, 2, 3 read source columns 0, 0, 1, 2, so 54 x 36
            // pixels are taken from 36 x 24.
            big.Set(x, y, tank.At(x * 2 / 3, y * 2 / 3));
        }
    }
    // The last row of the 36 lands on row 44, the first row of grass.
    img.Paste(big, 5, 44 - 35, true);
    return img;
}

// pAlpha must point to a vector, whose old contents are replaced, and nSize must be positive.
Image MakeDesktopIcon(int nSize, std::vector<uint8_t>* pAlpha) {
    // Each pixel averages a grid of samples of the 64-pixel badge: small sizes blend its
    // details, large ones repeat its pixels (crisp, as the game's screen is). The badge's
    // round edge is measured at the samples too, so it is smooth at every size.
    constexpr int kBadge = 64;
    constexpr int kGrid = 8;
    constexpr double kRadius = kBadge / 2.0;
    const Image badge = MakeIcon();
    Image out(nSize, nSize);
    pAlpha->assign(static_cast<size_t>(nSize) * nSize, 0);
    for (int y = 0; y < nSize; ++y) {
        for (int x = 0; x < nSize; ++x) {
            double r = 0, g = 0, b = 0;
            int inside = 0;
            for (int j = 0; j < kGrid; ++j) {
                for (int i = 0; i < kGrid; ++i) {
                    // At size 16 an output pixel spans four badge pixels and its samples lie half
                    // a badge pixel apart, the first at 0.25.
                    const double u = (x + (i + 0.5) / kGrid) * kBadge / nSize;
                    const double v = (y + (j + 0.5) / kGrid) * kBadge / nSize;
                    // Samples outside the circle add neither colour nor count, so the badge's dark
                    // corners don't bleed into the edge.
                    if (std::hypot(u - kRadius, v - kRadius) >= kRadius) {
                        continue;
                    }
                    const Rgb c = badge.At(static_cast<int>(u), static_cast<int>(v));
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    ++inside;
                }
            }
            if (inside == 0) {
                continue;
            }
            // Dividing by the samples inside keeps edge pixels at full colour, and alpha alone
            // carries the coverage: 32 of 64 samples give 128.
            out.Set(x, y, MakeRgb(r / inside, g / inside, b / inside));
            (*pAlpha)[static_cast<size_t>(y) * nSize + x] =
                static_cast<uint8_t>(std::lround(255.0 * inside / (kGrid * kGrid)));
        }
    }
    return out;
}

}  // namespace assetgen
