// ENet's datagram socket on every address family. Debian's ENet (1.3) knows IPv4 alone: its
// addresses are four bytes and a port. Its socket layer (enet_socket_create, _bind, _send,
// _receive, _get_address) is taken over here, on one IPv6 socket that also speaks IPv4 (as
// ::ffff:a.b.c.d), and every address ENet sees is a key into a small book of real addresses.
// ENet keeps doing all the rest: reliability, order, fragments, pings and time-outs.
//
// The book has room for a bounded number of addresses; a datagram from yet another one takes
// the place of the one heard from longest ago, never that of a pinned address (the opponent's).
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// The port the duel listens on when none is given.
constexpr uint16_t kDefaultPort = 28731;

// "ADDRESS", "ADDRESS:PORT", "[IPV6]", "[IPV6]:PORT" or a bare IPv6 address: the address and
// the port (kDefaultPort when none is written). False with a message when it cannot be read.
bool SplitAddress(const std::string& text, std::string* pHost, uint16_t* pnPort,
                  std::string* pError);

// Looks the address up (a name, an IPv4 or an IPv6 address) and gives the ENet address that
// stands for it. False with a message when it cannot be found.
bool ResolveAddress(const std::string& host, uint16_t nPort, ENetAddress* pAddress,
                    std::string* pError);

// The real address an ENet address stands for, as a person writes it ("127.0.0.1:28731",
// "[::1]:28731").
std::string DescribeAddress(const ENetAddress& address);
// The same address, or not.
bool SameAddress(const ENetAddress& a, const ENetAddress& b);
// Keeps an address in the book whatever else arrives (the opponent's), or lets it go again.
void PinAddress(const ENetAddress& address, bool bPinned);

// This machine's addresses, IPv4 first, for a person to give the other.
std::vector<std::string> LocalAddresses();

// For tests: every datagram sent is held back this many milliseconds before it leaves.
void SetSendDelay(int nMs);
// Sends what was held back and whose time has come.
void SendDelayed();
// Every datagram this socket sends goes out twice, or once again: on a link that loses, a
// datagram lost once is seldom lost twice, and ENet drops the copy that comes second.
void SetSendTwice(int fd, bool bTwice);

// For tests: every datagram sent before this moment (milliseconds of the monotonic clock) is
// lost on the way.
void CutSending(int64_t nUntilMs);

}  // namespace net
