// The relay's own words: the text messages the game and corvale-server say to each other over
// the duel's WebSocket (GET /duel, subprotocol corvale-duel.1), and the invite code that names
// a room. The duel's own messages pass between the two sides as binary frames, one message a
// frame, and are none of this file's business.
//
//   client -> server   "make"                 a new room; the server answers "code XXXX-XXXX"
//                      "join XXXX-XXXX"       join that room
//   server -> client   "code XXXX-XXXX"       the room made
//                      "paired"               both sides are in: binary frames pass from here
//                      "gone"                 the other side left; a close frame follows
//                      "error ONE LINE"       a refusal or an ending; a close frame follows
//
// An invite code is 8 symbols of Crockford's base 32 (no I, L, O, U), 40 bits, written
// XXXX-XXXX. Read, it may be in either case, with or without the dash; O reads as 0, I and L
// as 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace relay {

constexpr uint16_t kDefaultPort = 28732;
constexpr char kPath[] = "/duel";
constexpr char kSubprotocol[] = "corvale-duel.1";

constexpr char kCodeAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int kCodeSymbols = 8;
constexpr int kCodeBits = 40;

// The longest relay text message (an error's line is cut to fit).
constexpr size_t kMaxTextBytes = 120;

// The code XXXX-XXXX of the low 40 bits of BITS, the first symbol from the highest bits.
std::string CodeFromBits(uint64_t bits);

// The code CODE written in its one form (upper case, the dash in the middle, look-alikes read
// as the symbols they stand for), or false when it is not a code: 8 symbols, with at most one
// dash and that one after the fourth.
bool NormalizeCode(std::string_view code, std::string& normal);

// The start of a code as a log may show it: its first two symbols and the rest hidden
// ("7K**-****"), so a log never holds a code someone could join with.
std::string CodeForLog(std::string_view normalCode);

enum class Kind { kMake, kJoin, kCode, kPaired, kGone, kError };

struct Message {
    Kind kind = Kind::kMake;
    std::string code;  // kJoin and kCode: normalised
    std::string line;  // kError: the line as sent (show it through text::Printable)
};

// The text of a message (as a text frame's payload).
std::string Make();
std::string Join(std::string_view code);
std::string Code(std::string_view code);
std::string Paired();
std::string Gone();
// "error LINE", the line cut to fit kMaxTextBytes; a line break within it becomes a space.
std::string Error(std::string_view line);

// Reads a text frame's payload. False with WHY (one sentence) when it is none of the messages
// above, over kMaxTextBytes, or a code that is not one. Which messages a side may receive is
// the reader's to check.
bool ParseMessage(std::string_view text, Message& out, std::string& why);

}  // namespace relay
