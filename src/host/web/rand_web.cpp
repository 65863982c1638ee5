// The page's srand() and rand(): the program's sequence (host/web/c_rand.h) in place of the
// page's C library's, so the dice fall alike in a page and in a program.
#include <cstdlib>

#include "host/web/c_rand.h"

namespace {

CRand& Generator() {
    static CRand s_rand;
    return s_rand;
}

}  // namespace

extern "C" void srand(unsigned nSeed) {
    Generator().Seed(nSeed);
}

extern "C" int rand() {
    return Generator().Next();
}
