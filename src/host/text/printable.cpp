/*
 * Walks a byte string from front to back and builds a copy fit for showing. At each position
 * SequenceLength either accepts one whole UTF-8 character and gives its code, or returns 0.
 * Printable then copies or escapes what was accepted, and escapes a single byte of what was not.
 */
#include "host/text/printable.h"

#include <cstdint>
#include <cstdio>

namespace text {

namespace {

void AppendEscaped(std::string* pOut, const char* szForm, unsigned nValue) {
    char buf[8];
    std::snprintf(buf, sizeof buf, szForm, nValue);
    *pOut += buf;
}

// The length of the valid UTF-8 sequence at p (at most n bytes there), or 0 when it is not one.
// Follows RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF.
size_t SequenceLength(const uint8_t* p, size_t n, uint32_t* pnCode) {
    const uint8_t b = p[0];
    size_t nLength = 0;
    uint32_t nCode = 0;
    if (b < 0x80) {
        *pnCode = b;
        return 1;
    }
    // C0 and C1 could only begin overlong forms; with them left out, two-byte codes need no
    // overlong test below.
    if (b >= 0xC2 && b <= 0xDF) {
        nLength = 2;
        nCode = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        nLength = 3;
        nCode = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        nLength = 4;
        nCode = b & 0x07;
    } else {
        return 0;
    }
    if (n < nLength)
        return 0;
    for (size_t i = 1; i < nLength; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
        nCode = (nCode << 6) | (p[i] & 0x3F);
    }
    const bool bOverlong = (nLength == 3 && nCode < 0x800) || (nLength == 4 && nCode < 0x10000);
    const bool bSurrogate = nCode >= 0xD800 && nCode <= 0xDFFF;
    if (bOverlong || bSurrogate || nCode > 0x10FFFF)
        return 0;
    *pnCode = nCode;
    return nLength;
}

}  // namespace

std::string Printable(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t i = 0;
    while (i < bytes.size()) {
        uint32_t nCode = 0;
        const size_t nLength = SequenceLength(p + i, bytes.size() - i, &nCode);
        if (nLength == 0) {
            // Only one byte is passed over, so a valid character right after a broken lead byte is
            // still found.
            AppendEscaped(&out, "\\x%02x", p[i]);
            ++i;
            continue;
        }
        if (nCode < 0x20 || nCode == 0x7F)
            AppendEscaped(&out, "\\x%02x", nCode);
        else if (nCode >= 0x80 && nCode <= 0x9F)
            AppendEscaped(&out, "\\u%04x", nCode);
        else if (nCode == '\\')
            out += "\\\\";
        else
            out.append(bytes.data() + i, nLength);
        i += nLength;
    }
    return out;
}

}  // namespace text
