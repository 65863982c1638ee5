// corvale-server's one thread: an epoll loop over non-blocking sockets, IPv6 and IPv4, that
// reads each connection's bytes into the relay (server/relay.h) and sends what it queues.
// SIGTERM and SIGINT end it cleanly: the duels in progress are told, what is queued is sent
// for a moment, and the loop returns.
#pragma once

#include <string>

#include "server/options.h"

namespace server {

// Listens as OPTIONS say and runs until a signal ends it. Returns the exit status: 0 after a
// signal, 1 when it cannot listen (ERROR says why, in one line).
int RunServer(const Options& options, std::string& error);

}  // namespace server
