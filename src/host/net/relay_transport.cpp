// The parts of the relay's client that are the same in a program and a page: reading the
// server's address and an invite code, the server's words, and the duel's start through it.
#include "host/net/relay_transport.h"

#include <chrono>
#include <cstdlib>

#include "host/net/relay_protocol.h"
#include "host/net/relay_text.h"
#include "host/text/printable.h"

namespace net {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int kWaitStepMs = 50;

// Takes digits alone, so a sign or a space that strtol would accept is refused. *pnPort changes on
// success only, which lets SplitServer put the default there first.
bool ReadPort(const std::string& text, uint16_t* pnPort) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Five digits make at most 99999, which fits a long, so strtol cannot overflow here; 0 and
    // 65536 to 99999 are left to the range check.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (n < 1 || n > 65535)
        return false;
    *pnPort = static_cast<uint16_t>(n);
    return true;
}

}  // namespace

bool SplitServer(const std::string& text, std::string* pHost, uint16_t* pnPort,
                 std::string* pError) {
    std::string host = text;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const size_t nClose = text.find(']');
        if (nClose == std::string::npos) {
            *pError = "'" + text::Printable(text) + "' is not a server's address (no ']')";
            return false;
        }
        // "[::1]:80" has its ']' at 4, so host is the three characters from 1, "::1", rest is
        // ":80" and port becomes "80". An empty rest keeps the default port; a lone ":" is
        // refused.
        host = text.substr(1, nClose - 1);
        const std::string rest = text.substr(nClose + 1);
        if (!rest.empty() && (rest[0] != ':' || rest.size() == 1)) {
            *pError = "'" + text::Printable(text) + "' is not a server's address";
            return false;
        }
        if (!rest.empty())
            port = rest.substr(1);
    } else {
        const size_t nFirst = text.find(':');
        // One colon parts a name or IPv4 address from its port; more make a bare IPv6 address.
        if (nFirst != std::string::npos && text.find(':', nFirst + 1) == std::string::npos) {
            host = text.substr(0, nFirst);
            port = text.substr(nFirst + 1);
            if (port.empty()) {
                *pError = "'" + text::Printable(text) + "' names no port after its ':'";
                return false;
            }
        }
    }
    // The page's transport sets the whole text in a URL once it has passed here, so a slash or an
    // '@' would change what that URL names.
    if (host.empty() || host.find_first_of(" \t/\\@") != std::string::npos) {
        *pError = "'" + text::Printable(text) + "' is not a server's address (HOST[:PORT])";
        return false;
    }
    *pnPort = kDefaultServerPort;
    if (!port.empty() && !ReadPort(port, pnPort)) {
        *pError = "'" + text::Printable(port) + "' is not a port (1 to 65535)";
        return false;
    }
    *pHost = host;
    return true;
}

// An IPv6 address gets brackets because its own colons would hide where the port begins: "::1" and
// 80 give "[::1]:80", a form that SplitServer reads back.
std::string ServerForPeople(const std::string& host, uint16_t nPort) {
    const bool bIpv6 = host.find(':') != std::string::npos;
    return (bIpv6 ? "[" + host + "]" : host) + ":" + std::to_string(nPort);
}

bool IsInviteCode(const std::string& text, std::string* pNormal) {
    // Only the written form with its dash: eight letters and digits alone may be a machine's
    // name, which --join also takes.
    if (text.size() != 9 || text[4] != '-')
        return false;
    return relay::NormalizeCode(text, *pNormal);
}

// Judges one text by how far the talk has come, as the three flags tell it. It keeps no state: the
// caller must record the pairing itself. *pCode is written with SAID_CODE only, *pLine with
// SAID_ERROR and SAID_JUNK only.
ServerSaid ReadServerText(const std::string& payload, bool bMaking, bool bCodeKnown, bool bPaired,
                          std::string* pCode, std::string* pLine) {
    relay::Message m;
    std::string why;
    const char* szWhen = bPaired ? ": the duel ends" : "";
    if (!relay::ParseMessage(payload, m, why)) {
        *pLine =
            "the server sent what the relay does not say (" + text::Printable(why) + ")" + szWhen;
        return SAID_JUNK;
    }
    switch (m.kind) {
        case relay::Kind::kCode:
            if (bMaking && !bCodeKnown && !bPaired) {
                *pCode = m.code;
                return SAID_CODE;
            }
            break;
        case relay::Kind::kPaired:
            // A joiner brought its code and may be paired at once. A maker must have been given a
            // code first, since nobody could have joined without it.
            if (!bPaired && (bCodeKnown || !bMaking))
                return SAID_PAIRED;
            break;
        case relay::Kind::kGone:
            if (bPaired)
                return SAID_GONE;
            break;
        case relay::Kind::kError:
            *pLine = (bPaired ? "the server ended the duel: " : "the server refuses: ") +
                     text::Printable(m.line);
            return SAID_ERROR;
        default:
            break;
    }
    *pLine = "the server sent '" + text::Printable(payload.substr(0, relay::kMaxTextBytes)) +
             "' out of turn" + szWhen;
    return SAID_JUNK;
}

LinkEnd OpenRelay(RelayTransport* pRelay, const RelaySetup& setup,
                  const std::function<void(const std::string&)>& tell, std::string* pLine) {
    const auto say = [&tell](const std::string& line) {
        if (tell)
            tell(line);
    };
    // Prefers the ending the transport recorded. LINK_UP from ClosedEnding means no failure was
    // recorded or the other side left, and neither may pass for a successful start, so nOtherwise
    // takes its place.
    const auto fail = [pRelay, pLine](LinkEnd nOtherwise) {
        std::string line;
        const LinkEnd nEnd = pRelay->ClosedEnding(&line);
        *pLine = line.empty() ? "the server ended the connection" : line;
        return nEnd != LINK_UP ? nEnd : nOtherwise;
    };
    const bool bMaking = setup.code.empty();
    std::string error;
    if (!pRelay->Open(setup.server, setup.code, setup.nConnectMs, &error))
        return fail(LINK_NO_SERVER);
    say(bMaking
            ? "making a room on the server " + text::Printable(setup.server)
            : "joining the room " + setup.code + " on the server " + text::Printable(setup.server));
    // The maker waits for a person, the joiner only for the server to pair it. A limit of 0 or
    // less means no limit on this side.
    const int nLimitMs = bMaking ? setup.nListenMs : setup.nConnectMs;
    const int64_t nStart = NowMs();
    bool bSaid = false;
    std::vector<uint8_t> bytes;
    while (!pRelay->Connected()) {
        if (pRelay->Service(kWaitStepMs, &bytes) == Link::EV_CLOSED)
            return fail(LINK_SERVER_GONE);
        // Looked at again before the limit, so a pairing that came during this very step is not
        // thrown away as a timeout.
        if (pRelay->Connected())
            break;
        if (bMaking && !bSaid && !pRelay->Code().empty()) {
            say("invite code " + pRelay->Code());
            bSaid = true;
        }
        // Asked on every turn, so also with an empty code before the server has given one.
        if (bMaking && setup.wait && !setup.wait(pRelay->Code())) {
            pRelay->Close(0);
            *pLine = "you stopped waiting for the other person";
            return LINK_STOPPED;
        }
        // nStart was taken after Open, so the time spent connecting does not count. The line shows
        // whole seconds: 15000 gives "15 s".
        if (nLimitMs > 0 && NowMs() - nStart >= nLimitMs) {
            pRelay->Close(0);
            *pLine = bMaking ? "nobody came within " + std::to_string(nLimitMs / 1000) + " s"
                             : "the server did not pair this side within " +
                                   std::to_string(nLimitMs / 1000) + " s";
            return LINK_NOBODY_CAME;
        }
    }
    return LINK_UP;
}

}  // namespace net
