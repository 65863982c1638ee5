// The C library's rand() as the program's C library (glibc) computes it, for the page: the
// game's dice are srand(calendar second) then rand() % n (platform/frame_timer.cpp), and a page's
// C library computes another sequence from the same seed. A page and a program that play one
// duel, or a record made in one and played in the other, must throw the same dice.
//
// The generator: 31 words seeded by the minimal standard generator (16807 modulo 2^31 - 1),
// then each new word the sum of the words 31 and 3 places back, modulo 2^32; the first 310 are
// thrown away, and each result is a word without its lowest bit.
#pragma once

#include <cstdint>

class CRand {
public:
    explicit CRand(uint32_t nSeed = 1) { Seed(nSeed); }

    void Seed(uint32_t nSeed) {
        int32_t n = static_cast<int32_t>(nSeed == 0 ? 1 : nSeed);
        m_an[0] = static_cast<uint32_t>(n);
        for (int i = 1; i < kWords; ++i) {
            // 16807 * n mod (2^31 - 1) without overflow (Schrage's way), kept positive.
            const int32_t nHigh = n / 127773;
            const int32_t nLow = n % 127773;
            n = 16807 * nLow - 2836 * nHigh;
            if (n < 0)
                n += 2147483647;
            m_an[i] = static_cast<uint32_t>(n);
        }
        m_nFront = kLag;
        m_nRear = 0;
        for (int i = 0; i < 10 * kWords; ++i)
            Next();
    }

    int Next() {
        m_an[m_nFront] += m_an[m_nRear];
        const int nResult = static_cast<int>(m_an[m_nFront] >> 1);
        m_nFront = (m_nFront + 1) % kWords;
        m_nRear = (m_nRear + 1) % kWords;
        return nResult;
    }

private:
    static constexpr int kWords = 31;
    static constexpr int kLag = 3;
    uint32_t m_an[kWords] = {};
    int m_nFront = kLag;
    int m_nRear = 0;
};
