// A page and a program in one duel throw the same dice: the page's rand() (host/web/c_rand.h)
// gives the program's C library's sequence, seed for seed, as the game uses it (srand on the
// calendar second, then rand()).
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/web/c_rand.h"

namespace {

TEST(RelayDiceTest, ThePagesRandIsTheProgramsForEverySeedTheGameGives) {
    // Seconds of the calendar as the dice read them (the duel's clock starts, now, far on),
    // and the edges: 0 (read as 1), 1, and the largest.
    for (unsigned nSeed : {0u, 1u, 2u, 1000000000u, 1234567890u, 1500000000u, 1767225600u,
                           2147483647u, 2147483648u, 4294967295u}) {
        SCOPED_TRACE(nSeed);
        std::srand(nSeed);
        CRand page(nSeed);
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ(page.Next(), std::rand()) << "draw " << i;
    }
}

}  // namespace
