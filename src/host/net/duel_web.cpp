// The duel over the network in a page: a page can open no UDP socket (a browser gives it none),
// so the network duel is the native program's alone and a page links none of ENet. The game
// still asks between its steps whether a duel runs and who acts; in a page none ever runs, and
// the game goes on as on one machine. Asked for one (?host, ?join=ADDRESS), the page's program
// says that it cannot, and ends as a native program that reaches no other machine does.
#include "host/net/duel.h"

namespace net {

bool StartDuel(const DuelSetup&, std::string* pLine, int* pnEnding) {
    if (pLine != nullptr)
        *pLine = "a page cannot play a duel over the network: the native program can";
    if (pnEnding != nullptr)
        *pnEnding = END_NO_CONNECTION;
    return false;
}

bool DuelActive() {
    return false;
}

int LocalSide() {
    return 0;
}

int ActingSide() {
    return 0;
}

void SetWaitHook(void (*)(int, bool)) {}
void SetEndHook(void (*)(int, const char*)) {}
void SetLeadHook(void (*)(bool)) {}
void LeaveDuel() {}
void HandOver(int, uint32_t, uint64_t) {}
void MarkState(uint32_t, uint64_t) {}

int FinishDuel(bool, std::string* pLine) {
    if (pLine != nullptr)
        pLine->clear();
    return END_OVER;
}

}  // namespace net
