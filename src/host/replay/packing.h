// How an answer's values are packed into bytes, the same in a record and on the network: each
// answer against the last one to the same question, as the same values, as the first one
// stepped by one, or as the deltas of all values or of only those that changed, by index; the
// numbers as zigzag varints and little-endian words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/replay/answer.h"

namespace replay {
namespace packing {

// The tag byte of an answer: the question in the low bits and how the values are packed.
constexpr uint8_t kQuestionMask = 0x1F;
constexpr uint8_t kSame = 0x80;    // the same values as the last answer to this question
constexpr uint8_t kStep = 0x40;    // the first value one more, the others the same
constexpr uint8_t kSparse = 0x20;  // only the values that changed, by index

uint64_t Zig(uint64_t nDelta);
uint64_t Unzig(uint64_t n);
uint64_t Delta(int64_t nNow, int64_t nLast);
int64_t Before(const Answer& last, int i);
void PutVarint(std::vector<uint8_t>* p, uint64_t n);
void Put32(std::vector<uint8_t>* p, uint32_t n);
void Put64(std::vector<uint8_t>* p, uint64_t n);
void PutString8(std::vector<uint8_t>* p,
                const std::string& s);  // its length in one byte, 255 at most
void Remember(Answer* pLast, const Answer& a);
void Encode(const Answer& a, const Answer& last, std::vector<uint8_t>* pOut);

}  // namespace packing
}  // namespace replay
