// Seeded randomness that gives the same numbers on every run and every compiler: the data
// files must come out byte-identical from two builds.
#pragma once

#include <cstdint>

namespace assetgen {

class Rng {
public:
    explicit Rng(uint64_t seed) : m_State(seed) {}
    uint64_t Next();
    double Uniform();                    // [0, 1)
    double Range(double lo, double hi);  // [lo, hi)
    int Int(int lo, int hi);             // lo..hi inclusive
    bool Chance(double p) { return Uniform() < p; }

private:
    uint64_t m_State;
};

uint32_t Hash(uint32_t seed, int32_t x, int32_t y = 0);
double HashUnit(uint32_t seed, int32_t x, int32_t y = 0);  // [0, 1)

// Smooth value noise in [-1, 1], and its sum over octaves (each half the size and weight).
double Noise1(uint32_t seed, double x);
double Noise2(uint32_t seed, double x, double y);
double Fbm1(uint32_t seed, double x, int octaves);
double Fbm2(uint32_t seed, double x, double y, int octaves);

double SmoothStep(double e0, double e1, double x);

}  // namespace assetgen
