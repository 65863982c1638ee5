// The duel over the network in a page: a page can send no UDP datagrams (a browser gives it no
// such sockets), so the network duel is the native program's alone and a page links none of
// ENet. The game still asks between its steps whether a duel runs and who acts; in a page none
// ever runs, and the game goes on as on one machine. Only what the game itself calls is here:
// starting a duel is corvale-sim's, which the page does not build.
#include "host/net/duel.h"

namespace net {

bool DuelActive() {
    return false;
}

int ActingSide() {
    return 0;
}

void HandOver(int, uint32_t, uint64_t) {}
void MarkState(uint32_t, uint64_t) {}

}  // namespace net
