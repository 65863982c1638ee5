// Between the relay's two clients (relay.cpp in a program, relay_web.cpp in a page) and their
// shared part (relay_transport.cpp): what the server said, and the server as a person writes it.
#pragma once

#include <cstdint>
#include <string>

namespace net {

enum ServerSaid {
    SAID_CODE,    // the room's code (*pCode)
    SAID_PAIRED,  // the other side is there
    SAID_GONE,    // the other side left
    SAID_ERROR,   // a refusal, or an ending: *pLine
    SAID_JUNK,    // what the relay does not say, or not now: *pLine
};

// Reads one text message of the server, given where the relay is: a room being made (else
// joined), its code said, the two sides paired.
ServerSaid ReadServerText(const std::string& payload, bool bMaking, bool bCodeKnown, bool bPaired,
                          std::string* pCode, std::string* pLine);

// "name:port", "[v6]:port".
std::string ServerForPeople(const std::string& host, uint16_t nPort);

}  // namespace net
