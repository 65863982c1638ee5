/*
 * Produces repeatable pseudo-random numbers in two ways. Rng is a sequence whose results depend on
 * the order of calls, while Hash depends only on its seed and coordinates, so points can be
 * evaluated in any order. The noise functions blend hashed values at whole coordinates, and the
 * Fbm functions add up several such layers at doubling frequency.
 */
#include "noise.h"

#include <cmath>

namespace assetgen {

uint64_t Rng::Next() {
    // splitmix64
    uint64_t z = (m_State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::Uniform() {
    // The top 53 bits are all a double can hold exactly, and scaling by 2^-53 keeps the result
    // below 1.
    return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::Range(double lo, double hi) {
    return lo + (hi - lo) * Uniform();
}

int Rng::Int(int lo, int hi) {
    // The count includes both ends, so 3..7 takes the remainder by 5. hi must not be less than lo.
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
}

uint32_t Hash(uint32_t seed, int32_t x, int32_t y) {
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^
                 static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double HashUnit(uint32_t seed, int32_t x, int32_t y) {
    return static_cast<double>(Hash(seed, x, y) >> 8) * (1.0 / 16777216.0);
}

namespace {
// The slope is 0 at t = 0 and t = 1, so neighbouring cells join without a crease.
double Fade(double t) {
    return t * t * (3.0 - 2.0 * t);
}
double Lattice(uint32_t seed, int32_t x, int32_t y) {
    return HashUnit(seed, x, y) * 2.0 - 1.0;
}
}  // namespace

double Noise1(uint32_t seed, double x) {
    // Floor, unlike a plain cast, keeps the fraction in [0, 1) for negative x: -0.25 belongs to
    // cell -1 with fraction 0.75.
    double fx = std::floor(x);
    int32_t ix = static_cast<int32_t>(fx);
    double t = Fade(x - fx);
    return Lattice(seed, ix, 0) + (Lattice(seed, ix + 1, 0) - Lattice(seed, ix, 0)) * t;
}

double Noise2(uint32_t seed, double x, double y) {
    double fx = std::floor(x), fy = std::floor(y);
    int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    double tx = Fade(x - fx), ty = Fade(y - fy);
    double a = Lattice(seed, ix, iy), b = Lattice(seed, ix + 1, iy);
    double c = Lattice(seed, ix, iy + 1), d = Lattice(seed, ix + 1, iy + 1);
    double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

double Fbm1(uint32_t seed, double x, int octaves) {
    double sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // The seed offset gives each octave its own lattice values. Dividing by the summed
        // weights, 1.75 for three octaves, keeps the result within [-1, 1]; octaves must be at
        // least 1.
        sum += amp * Noise1(seed + 101u * i, x);
        norm += amp;
        amp *= 0.5;
        x *= 2.0;
    }
    return sum / norm;
}

double Fbm2(uint32_t seed, double x, double y, int octaves) {
    double sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise2(seed + 101u * i, x, y);
        norm += amp;
        amp *= 0.5;
        x *= 2.0;
        y *= 2.0;
    }
    return sum / norm;
}

// The edges must differ, but e0 may be the larger: with edges 10 and 0 the result falls from 1 at
// x = 0 to 0 at x = 10.
double SmoothStep(double e0, double e1, double x) {
    double t = (x - e0) / (e1 - e0);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace assetgen
