// A network duel's ending as the program reports it: its exit status and the trace's last
// word, each telling the endings apart as the README's table does.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/net/duel.h"

namespace {

TEST(ExitStatus, EveryWayADuelFailsHasItsOwnStatusOrWord) {
    struct Case {
        int nEnding;
        int nStatus;
    };
    // The README's table.
    const Case cases[] = {
        {net::END_OVER, 0},          {net::END_STOPPED_HERE, 0}, {net::END_LEFT, 3},
        {net::END_LOST, 3},          {net::END_OUT_OF_STEP, 4},  {net::END_REFUSED, 5},
        {net::END_NO_CONNECTION, 6}, {net::END_BROKEN, 7},       {net::END_NO_SERVER, 8},
        {net::END_ROOM_REFUSED, 9},  {net::END_SERVER_GONE, 10},
    };
    std::set<std::string> failures;
    for (const Case& c : cases) {
        EXPECT_EQ(net::ExitStatus(c.nEnding), c.nStatus) << c.nEnding;
        const std::string word = net::EndingResult(c.nEnding);
        if (c.nStatus == 0) {
            EXPECT_EQ(word, "quit") << c.nEnding;
            continue;
        }
        // A trace that ended badly says how, never as if this person had quit.
        EXPECT_NE(word, "quit") << c.nEnding;
        failures.insert(word);
    }
    // Left and lost share a status but not a word: each of the nine is told apart.
    EXPECT_EQ(failures.size(), 9u);
}

}  // namespace
