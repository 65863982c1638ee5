// A port free on this machine for a test's duel or server, given back at once for the program
// to take.
//
// It is chosen below the range the system hands out for ports nobody asked for (each joining
// side's socket, each TCP client's), at random for each call: a port the system chose could be
// handed to another test's socket between this look and the program's own bind, and with the
// ordinary and the sanitized suites running their network tests side by side that happens.
// Below the range only the tests' own hosts and servers take ports, each one it chose at
// random. Where the machine leaves no room below its range, the system's choice as before.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace free_port {

// Whether nobody holds nPort (0: the system's choice), for UDP and for TCP; the port tried.
inline uint16_t TryPort(uint16_t nPort) {
    uint16_t nGot = 0;
    for (int nType : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = socket(AF_INET6, nType, 0);
        if (fd < 0)
            return 0;
        sockaddr_in6 a = {};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(nType == SOCK_DGRAM ? nPort : nGot);
        socklen_t n = sizeof a;
        const bool bOk = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                         getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0;
        close(fd);
        if (!bOk)
            return 0;
        nGot = ntohs(a.sin6_port);
    }
    return nGot;
}

// The first port of the system's own range (32768 where it cannot be read).
inline unsigned SystemRangeStart() {
    unsigned nLow = 32768;
    unsigned nHigh = 0;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%u %u", &nLow, &nHigh) != 2)
            nLow = 32768;
        std::fclose(f);
    }
    return nLow;
}

}  // namespace free_port

inline uint16_t FreePort() {
    constexpr unsigned kFirst = 20000;
    const unsigned nEnd = free_port::SystemRangeStart();
    if (nEnd > kFirst + 1000) {
        // Seeded afresh from the process and the clock: a forked side and its parent, or two
        // tests started at once, draw apart.
        timespec t = {};
        clock_gettime(CLOCK_MONOTONIC, &t);
        std::seed_seq seed{static_cast<unsigned>(getpid()), static_cast<unsigned>(t.tv_nsec),
                           static_cast<unsigned>(t.tv_sec)};
        std::mt19937 random(seed);
        std::uniform_int_distribution<unsigned> pick(kFirst, nEnd - 1);
        for (int nTry = 0; nTry < 64; ++nTry) {
            const uint16_t nPort = free_port::TryPort(static_cast<uint16_t>(pick(random)));
            if (nPort != 0)
                return nPort;
        }
    }
    return free_port::TryPort(0);
}
