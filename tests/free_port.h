// A port free on this machine for a test's network duel: the system's choice, given back at
// once for the host to take.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

inline uint16_t FreePort() {
    const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 a = {};
    a.sin6_family = AF_INET6;
    socklen_t n = sizeof a;
    uint16_t nPort = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        nPort = ntohs(a.sin6_port);
    if (fd >= 0)
        close(fd);
    return nPort;
}
