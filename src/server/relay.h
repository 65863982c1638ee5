// The server's rooms and its reading of every client, without a socket: the event loop
// (server/event_loop.cpp) hands it the bytes each connection sends and sends what it queues,
// so the whole of a client's conversation can be driven from a test or a fuzzer.
//
// A connection starts with an HTTP head. GET /duel upgrades it to the duel's WebSocket
// (relay_protocol.h): its first message says "make" or "join CODE" within the hello time; a
// made room waits for its second side, then every binary message of one side is queued whole
// for the other. GET /status answers the counts as JSON; any other GET a file of --web DIR.
//
// Every refusal is one line to that client (an HTTP body, or an "error" text frame and a close
// frame) and one line in the log; its other side, if it had one, is told "gone"; no other
// connection is touched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/net/websocket.h"
#include "server/options.h"

namespace server {

using ConnId = uint64_t;

struct Counts {
    size_t nRoomsWaiting = 0;
    size_t nRoomsPlaying = 0;
    size_t nClients = 0;        // connections open
    uint64_t nBytesPassed = 0;  // duel messages' bytes passed from one side to the other
    uint64_t nMessagesPassed = 0;
    uint64_t nRoomsMade = 0;
    uint64_t nRefusals = 0;
};

class Relay {
public:
    using LogFn = std::function<void(const std::string& line)>;
    // 40 bits from the system's random source, for a room's code.
    using RandomFn = std::function<uint64_t()>;

    Relay(const Options& options, LogFn log, RandomFn random, int64_t nStartMs);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // A connection accepted from ADDRESS (as printed: "192.0.2.7", "2001:db8::1"). Its id is
    // ID when one is given (the loop gives the socket's descriptor, unique among the open
    // connections), else the next of the relay's own.
    ConnId Open(const std::string& address, int64_t nowMs, ConnId id = 0);
    // Bytes it sent.
    void Read(ConnId id, std::string_view bytes, int64_t nowMs);
    // Its connection was lost (closed by the client, reset): its other side is told.
    void Hangup(ConnId id, int64_t nowMs);
    // The loop has closed it: forgotten.
    void Forget(ConnId id);

    // What waits to be sent to it, and how much of that was sent.
    std::string_view Pending(ConnId id) const;
    void Sent(ConnId id, size_t nBytes, int64_t nowMs);
    // True once it is to be closed when what is pending has gone (or at once, if it cannot).
    bool Finished(ConnId id) const;
    // True while its bytes are wanted (false once finished: the loop only drains it).
    bool Exists(ConnId id) const { return m_connections.count(id) != 0; }

    // The connections whose pending bytes or state changed since the last call, into OUT
    // (cleared first; its capacity is kept from turn to turn).
    void TakeTouched(std::vector<ConnId>& out);
    std::vector<ConnId> TakeTouched() {
        std::vector<ConnId> out;
        TakeTouched(out);
        return out;
    }

    // The time limits: hello, idle, pings, codes expiring.
    void Tick(int64_t nowMs);
    // The server ends: every duel and every waiting room is told so.
    void ShutDown(int64_t nowMs);

    Counts Count() const;
    // GET /status's body.
    std::string StatusJson(int64_t nowMs) const;

private:
    struct Connection;
    struct Room;

    Connection* Find(ConnId id) const;
    void Touch(Connection& c);
    void Queue(Connection& c, std::string_view bytes);
    void QueueFrame(Connection& c, ws::Opcode op, std::string_view payload);

    void ReadHead(Connection& c, std::string_view bytes, int64_t nowMs);
    void Answer(Connection& c, const ws::HttpRequest& request, std::string_view rest,
                int64_t nowMs);
    void Respond(Connection& c, int nStatus, std::string_view body, bool bHeadOnly,
                 std::string_view extraFields = {});
    void ServeFile(Connection& c, const ws::HttpRequest& request, bool bHeadOnly);
    void RefillFile(Connection& c);
    void ReadFrames(Connection& c, int64_t nowMs);
    void OnText(Connection& c, const std::string& text, int64_t nowMs);
    void OnBinary(Connection& c, std::string_view payload, int64_t nowMs);

    // Refuses C: one line to it and one in the log; its other side is told "gone".
    void Refuse(Connection& c, const std::string& line, uint16_t nCloseCode, int nHttpStatus);
    // C leaves its room (if any) for REASON; the other side is told "gone".
    void Leave(Connection& c, const char* reason);
    void EndRoom(const std::string& code, const char* reason);
    void Finish(Connection& c);
    void Log(const std::string& line) const;

    Options m_options;
    std::string m_webRoot;
    LogFn m_log;
    RandomFn m_random;
    int64_t m_nStartMs;
    ConnId m_nNextId = 1;
    std::unordered_map<ConnId, std::unique_ptr<Connection>> m_connections;
    // The same connections by id where the id is small (a descriptor, as the loop gives): a
    // message relayed looks its connection up several times, so this is an index, not a hash.
    std::vector<Connection*> m_byId;
    std::unordered_map<std::string, std::unique_ptr<Room>> m_rooms;
    std::unordered_map<std::string, int> m_connectionsFrom;  // by address key
    std::unordered_map<std::string, int> m_roomsFrom;
    std::vector<ConnId> m_touched;
    Counts m_counts;
    bool m_bShuttingDown = false;
};

// The key an address counts under for the per-address limits: an IPv4 address itself, an IPv6
// address by its first 64 bits.
std::string AddressKey(const std::string& address);

}  // namespace server
