// The program's exit status and the trace's result after a network duel, the same in a page as on a
// desktop (the README and the manual page list them).
#include "host/net/duel.h"

namespace net {

int ExitStatus(int nEnding) {
    switch (nEnding) {
        case END_NONE:
        case END_OVER:
        case END_STOPPED_HERE:
            return 0;
        case END_LEFT:
        case END_LOST:
            return 3;
        case END_OUT_OF_STEP:
            return 4;
        case END_REFUSED:
            return 5;
        case END_NO_CONNECTION:
            return 6;
        case END_NO_SERVER:
            return 8;
        case END_ROOM_REFUSED:
            return 9;
        case END_SERVER_GONE:
            return 10;
        default:
            return 7;
    }
}

const char* EndingResult(int nEnding) {
    switch (nEnding) {
        case END_LEFT:
            return "left";
        case END_LOST:
            return "lost";
        case END_OUT_OF_STEP:
            return "out_of_step";
        case END_BROKEN:
            return "broken";
        case END_SERVER_GONE:
            return "server_gone";
        case END_REFUSED:
            return "refused";
        case END_NO_CONNECTION:
            return "no_connection";
        case END_NO_SERVER:
            return "no_server";
        case END_ROOM_REFUSED:
            return "server_refused";
        default:
            return "quit";
    }
}

}  // namespace net
