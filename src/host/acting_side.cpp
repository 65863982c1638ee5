// Whose turn it is, as the game tells the host: the same in every host, so it lives here.
#include "host/host.h"

namespace {

int (*g_pfnActingSide)() = nullptr;

}  // namespace

void HostSetActingSide(int (*pfnActingSide)()) {
    g_pfnActingSide = pfnActingSide;
}

int HostActingSide() {
    return g_pfnActingSide != nullptr ? g_pfnActingSide() : 0;
}
