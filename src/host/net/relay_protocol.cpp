/*
 * Turns the relay's text messages and invite codes into strings and back. The small builders write
 * one message each, and ParseMessage is their inverse: it tells the kinds apart by exact word or
 * prefix and passes codes through NormalizeCode, so a code it accepts is in the one normal form.
 * The functions keep no state and check no order of messages.
 */
#include "host/net/relay_protocol.h"

namespace relay {

namespace {

// The symbol's value in the alphabet, the look-alikes read as what they stand for, or -1.
int SymbolValue(char c) {
    // Upper case first, so the look-alike tests below need only capitals. U is not in the alphabet
    // and ends as -1.
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O')
        c = '0';
    else if (c == 'I' || c == 'L')
        c = '1';
    for (int i = 0; i < 32; ++i)
        if (kCodeAlphabet[i] == c)
            return i;
    return -1;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    // substr stops at the end of s, so a text shorter than the prefix compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string CodeFromBits(uint64_t bits) {
    std::string out;
    for (int i = kCodeSymbols - 1; i >= 0; --i) {
        // Five bits a symbol, from a shift of 35 down to 0, so bits above the fortieth are
        // ignored. 33 is binary 1 00001 and gives "0000-0011".
        out.push_back(kCodeAlphabet[(bits >> (5 * i)) & 31]);
        if (i == kCodeSymbols / 2)
            out.push_back('-');
    }
    return out;
}

bool NormalizeCode(std::string_view code, std::string& normal) {
    std::string symbols;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '-') {
            // Both counts must be 4, which also refuses a second dash. "oil0-abcd" passes and
            // becomes "0110-ABCD".
            if (symbols.size() != kCodeSymbols / 2 || i != kCodeSymbols / 2)
                return false;
            continue;
        }
        const int n = SymbolValue(code[i]);
        if (n < 0 || symbols.size() >= kCodeSymbols)
            return false;
        symbols.push_back(kCodeAlphabet[n]);
    }
    if (symbols.size() != kCodeSymbols)
        return false;
    normal = symbols.substr(0, 4) + "-" + symbols.substr(4);
    return true;
}

std::string CodeForLog(std::string_view normalCode) {
    std::string out(normalCode.substr(0, 2));
    out += "**-****";
    return out;
}

std::string Make() {
    return "make";
}

std::string Join(std::string_view code) {
    return "join " + std::string(code);
}

std::string Code(std::string_view code) {
    return "code " + std::string(code);
}

std::string Paired() {
    return "paired";
}

std::string Gone() {
    return "gone";
}

std::string Error(std::string_view line) {
    std::string out = "error ";
    for (char c : line) {
        // The limit of 120 includes "error ", which leaves 114 bytes for the line.
        if (out.size() >= kMaxTextBytes)
            break;
        out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    // A cut must not leave half a UTF-8 sequence at the end.
    while (out.size() > 6 && (static_cast<uint8_t>(out.back()) & 0xc0) == 0x80)
        out.pop_back();
    if (out.size() > 6 && static_cast<uint8_t>(out.back()) >= 0xc0)
        out.pop_back();
    return out;
}

bool ParseMessage(std::string_view text, Message& out, std::string& why) {
    out = Message();
    if (text.size() > kMaxTextBytes) {
        why = "a relay message is over " + std::to_string(kMaxTextBytes) + " bytes";
        return false;
    }
    if (text == "make") {
        out.kind = Kind::kMake;
        return true;
    }
    if (text == "paired") {
        out.kind = Kind::kPaired;
        return true;
    }
    if (text == "gone") {
        out.kind = Kind::kGone;
        return true;
    }
    if (StartsWith(text, "join ") || StartsWith(text, "code ")) {
        out.kind = text[0] == 'j' ? Kind::kJoin : Kind::kCode;
        // Both prefixes are 5 bytes long, so the code starts at the same place.
        if (!NormalizeCode(text.substr(5), out.code)) {
            why = "that is not an invite code (8 letters and digits, XXXX-XXXX)";
            return false;
        }
        return true;
    }
    if (StartsWith(text, "error ")) {
        out.kind = Kind::kError;
        out.line = std::string(text.substr(6));
        return true;
    }
    why = "the relay knows no message of that kind";
    return false;
}

}  // namespace relay
