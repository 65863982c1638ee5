/*
 * Packs one answer as a tag byte and, unless a short form fits, a count and a body of deltas
 * against the previous answer to the same question. Encode only reads that previous answer. Its
 * caller must then call Remember, and a decoder must do the same after each answer, or the two
 * sides measure from different values. Differences are taken in unsigned arithmetic, so they wrap
 * instead of overflowing.
 */
#include "host/replay/packing.h"

#include <cstring>

namespace replay {
namespace packing {

// Zigzag: small deltas of either sign in few bytes.
uint64_t Zig(uint64_t nDelta) {
    // The sign goes to bit 0: 0, -1, 1, -2 become 0, 1, 2, 3. Left as it is, -1 would need a
    // ten-byte varint.
    return (nDelta << 1) ^ (static_cast<int64_t>(nDelta) < 0 ? ~0ULL : 0ULL);
}
uint64_t Unzig(uint64_t n) {
    return (n >> 1) ^ (0 - (n & 1));
}

void PutVarint(std::vector<uint8_t>* p, uint64_t n) {
    // Seven bits a byte, lowest first, the high bit meaning that more follow: 300 becomes 0xAC
    // 0x02.
    while (n >= 0x80) {
        p->push_back(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    p->push_back(static_cast<uint8_t>(n));
}

uint64_t Delta(int64_t nNow, int64_t nLast) {
    return static_cast<uint64_t>(nNow) - static_cast<uint64_t>(nLast);
}

// What the last answer to a question held at an index; nothing beyond its count.
int64_t Before(const Answer& last, int i) {
    return i < last.nCount ? last.anValue[i] : 0;
}

void Remember(Answer* pLast, const Answer& a) {
    pLast->nQuestion = a.nQuestion;
    pLast->nCount = a.nCount;
    // Values past nCount stay stale in the target; Before hides them by answering 0 there.
    std::memcpy(pLast->anValue, a.anValue, sizeof(int64_t) * static_cast<size_t>(a.nCount));
}

void Encode(const Answer& a, const Answer& last, std::vector<uint8_t>* pOut) {
    const uint8_t nQuestion = static_cast<uint8_t>(a.nQuestion) & kQuestionMask;
    int nChanged = 0;
    int nFirstChanged = -1;
    for (int i = 0; i < a.nCount; ++i) {
        if (a.anValue[i] != Before(last, i)) {
            ++nChanged;
            if (nFirstChanged < 0)
                nFirstChanged = i;
        }
    }
    // The short forms carry no count, so they are used only when the count is unchanged.
    if (a.nCount == last.nCount) {
        if (nChanged == 0) {
            pOut->push_back(nQuestion | kSame);
            return;
        }
        if (nChanged == 1 && nFirstChanged == 0 && Delta(a.anValue[0], last.anValue[0]) == 1) {
            pOut->push_back(nQuestion | kStep);
            return;
        }
    }
    std::vector<uint8_t> dense;
    std::vector<uint8_t> sparse;
    for (int i = 0; i < a.nCount; ++i)
        PutVarint(&dense, Zig(Delta(a.anValue[i], Before(last, i))));
    PutVarint(&sparse, static_cast<uint64_t>(nChanged));
    int nPrevious = -1;
    for (int i = 0; i < a.nCount; ++i) {
        if (a.anValue[i] == Before(last, i))
            continue;
        // The gap counts the unchanged values skipped: changes at indexes 0 and 3 give gaps 0 and
        // 2.
        PutVarint(&sparse, static_cast<uint64_t>(i - nPrevious - 1));
        PutVarint(&sparse, Zig(Delta(a.anValue[i], Before(last, i))));
        nPrevious = i;
    }
    const bool bSparse = sparse.size() < dense.size();
    pOut->push_back(nQuestion | (bSparse ? kSparse : 0));
    PutVarint(pOut, static_cast<uint64_t>(a.nCount));
    const std::vector<uint8_t>& body = bSparse ? sparse : dense;
    pOut->insert(pOut->end(), body.begin(), body.end());
}

void Put32(std::vector<uint8_t>* p, uint32_t n) {
    for (int i = 0; i < 4; ++i)
        p->push_back(static_cast<uint8_t>(n >> (8 * i)));
}
void Put64(std::vector<uint8_t>* p, uint64_t n) {
    for (int i = 0; i < 8; ++i)
        p->push_back(static_cast<uint8_t>(n >> (8 * i)));
}
void PutString8(std::vector<uint8_t>* p, const std::string& s) {
    const size_t n = s.size() < 255 ? s.size() : 255;
    p->push_back(static_cast<uint8_t>(n));
    p->insert(p->end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace packing
}  // namespace replay
