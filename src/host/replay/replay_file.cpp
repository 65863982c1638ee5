/*
 * Writes answers to a replay file and reads them back. The file is a plain header followed by one
 * zlib stream of packed answers, closed by a bare Q_END tag. The writer gathers packed bytes in
 * pending and deflates them in batches, on Flush, and in Finish. The reader parses the header
 * first, then Read and Peek pull answers through Next and Decode, which draw inflated bytes from
 * FillOut and raw ones from FillIn. Both sides keep the last answer to each question and must
 * update it in the same order, since each answer is packed against it.
 */
#include "host/replay/replay_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "host/replay/packing.h"
#include "host/text/printable.h"

namespace replay {

namespace {

constexpr char kMagic[16] = "CORVALE-REPLAY\n";  // and its terminating 0: 16 bytes
// The size of the file, deflate and inflate buffers, and also how many packed bytes Write lets
// gather before it deflates them.
constexpr size_t kChunkBytes = 1 << 16;
// The writer cuts its list to this many files and the reader refuses a header that claims more, so
// both must use the same limit.
constexpr int kMaxDataFiles = 1024;

using packing::kQuestionMask;
using packing::kSame;
using packing::kSparse;
using packing::kStep;
// Nine bytes of seven bits hold only 63 bits, so a full 64-bit number needs a tenth.
constexpr int kMaxVarintBytes = 10;

// Indexed by question number, so the order must follow the Q_ constants. A name too few would
// leave a null pointer for QuestionName to return.
const char* const kQuestionNames[Q_COUNT] = {
    "the record's end",   "the window",      "the display",     "the window's place",
    "the desktop's size", "a message peek",  "a message",       "the keyboard's taking",
    "a keyboard read",    "the cursor",      "the clock",       "the calendar",
    "the sound device",   "a voice's sound", "a voice's state", "a set-up step",
    "the music ports",
};

using packing::Before;
using packing::Delta;
using packing::Encode;
using packing::Put32;
using packing::Put64;
using packing::PutString8;
using packing::PutVarint;
using packing::Remember;
using packing::Unzig;
using packing::Zig;

}  // namespace

const char* QuestionName(int nQuestion) {
    if (nQuestion < 0 || nQuestion >= Q_COUNT)
        return "an unknown question";
    return kQuestionNames[nQuestion];
}

// ---- Data digests ----------------------------------------------------------------------------

uint64_t Digest(const uint8_t* pData, size_t nSize, uint64_t nSeed) {
    // The xor-then-multiply step of FNV-1a. A result can be passed back in as the seed, so a file
    // digested in chunks gets the same digest as in one piece.
    uint64_t h = nSeed;
    for (size_t i = 0; i < nSize; ++i) {
        h ^= pData[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

DataDigest DigestFile(const std::string& dir, const std::string& name) {
    // If the file cannot be opened or fully read, d goes back with nothing but its name filled in.
    DataDigest d;
    d.name = name;
    const std::string path = dir.empty() ? name : dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return d;
    std::vector<uint8_t> buffer(kChunkBytes);
    // Digesting nothing returns the default seed, which is also the digest an empty file ends up
    // with.
    uint64_t h = Digest(nullptr, 0);
    int64_t nSize = 0;
    bool bOk = true;
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        h = Digest(buffer.data(), n, h);
        nSize += static_cast<int64_t>(n);
        // A short read means the end or an error, and ferror tells which. A file of exactly 65536
        // bytes takes a second read, of 0 bytes, to get here.
        if (n < buffer.size()) {
            bOk = std::ferror(f) == 0;
            break;
        }
    }
    std::fclose(f);
    // After a read error the size and digest cover only part of the file, so they are not handed
    // out.
    if (bOk) {
        d.nSize = nSize;
        d.nDigest = h;
    }
    return d;
}

// Returns an empty string when nothing differs, otherwise one phrase per file joined with
// semicolons. A negative size stands for a file that was not there, and a file absent on both
// sides is no difference.
std::string CompareData(const std::vector<DataDigest>& recorded,
                        const std::vector<DataDigest>& here) {
    std::string differences;
    // A record's file names are whatever bytes it holds: shown only as they may be printed.
    const auto add = [&differences](const std::string& name, const char* szWhat) {
        const std::string what = text::Printable(name) + szWhat;
        differences += differences.empty() ? what : "; " + what;
    };
    for (const DataDigest& r : recorded) {
        const DataDigest* pHere = nullptr;
        for (const DataDigest& h : here) {
            if (h.name == r.name)
                pHere = &h;
        }
        if (pHere == nullptr || pHere->nSize < 0) {
            if (r.nSize >= 0)
                add(r.name, " is missing here");
        } else if (r.nSize < 0) {
            add(r.name, " was missing when the game was recorded");
        } else if (pHere->nSize != r.nSize || pHere->nDigest != r.nDigest) {
            add(r.name, " differs");
        }
    }
    // The first pass sees only files the record names; this one finds files that are present here
    // but unknown to the record.
    for (const DataDigest& h : here) {
        bool bKnown = false;
        for (const DataDigest& r : recorded)
            bKnown = bKnown || r.name == h.name;
        if (!bKnown && h.nSize >= 0)
            add(h.name, " was not part of the recorded game");
    }
    return differences;
}

// ---- Writer ----------------------------------------------------------------------------------

struct Writer::State {
    // Non-null exactly while a record is open; Write, Flush and Finish do nothing without it.
    FILE* pFile = nullptr;
    z_stream z = {};
    bool bDeflating = false;
    // Once false it stays false until Open makes a new State. Deflate then still consumes the
    // answers but writes no more bytes, so the file gets no gap in its middle.
    bool bHealthy = true;
    std::vector<uint8_t> pending;  // packed answers not yet deflated
    std::vector<uint8_t> out = std::vector<uint8_t>(kChunkBytes);
    // What Encode packs against, one per question. The reader rebuilds the same table while
    // decoding.
    Answer last[Q_COUNT];
    long long nAnswers = 0;

    // Deflates what is pending with the given flush and writes the result.
    void Deflate(int nFlush) {
        if (!bDeflating)
            return;
        z.next_in = pending.data();
        z.avail_in = static_cast<uInt>(pending.size());
        int nResult = Z_OK;
        // A full output buffer may mean that more is waiting, so deflate runs again. With Z_FINISH
        // it must also be repeated until it stops returning Z_OK, or the stream would lack its
        // end.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            nResult = deflate(&z, nFlush);
            const size_t nHave = out.size() - z.avail_out;
            if (bHealthy && nHave > 0 && std::fwrite(out.data(), 1, nHave, pFile) != nHave)
                bHealthy = false;
        } while (z.avail_out == 0 || (nFlush == Z_FINISH && nResult == Z_OK));
        // Only now is the input used up; next_in pointed into this vector throughout the loop.
        pending.clear();
    }
};

Writer::Writer() : m_pState(new State) {}

Writer::~Writer() {
    // A writer dropped without a call to Finish still leaves a properly ended record.
    Finish();
}

bool Writer::Open(const std::string& path, const Header& header, std::string* pError) {
    // A record still open is ended first. The new State then clears the last answers, the count
    // and the health, so nothing of the old record affects the packing of the new one.
    Finish();
    m_pState.reset(new State);
    State& s = *m_pState;
    s.pFile = std::fopen(path.c_str(), "wb");
    if (s.pFile == nullptr) {
        *pError = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The header stays uncompressed, so the reader can check it before it sets up inflating.
    // OpenHeader reads the fields in exactly this order.
    std::vector<uint8_t> head(kMagic, kMagic + sizeof kMagic);
    Put32(&head, header.nFormat);
    PutString8(&head, header.gameVersion);
    const size_t nFiles = header.data.size() < kMaxDataFiles ? header.data.size() : kMaxDataFiles;
    // The count takes two bytes, low byte first: 300 files give 0x2C 0x01.
    head.push_back(static_cast<uint8_t>(nFiles));
    head.push_back(static_cast<uint8_t>(nFiles >> 8));
    for (size_t i = 0; i < nFiles; ++i) {
        PutString8(&head, header.data[i].name);
        // A negative size survives the cast: -1 is stored as eight 0xFF bytes and the reader turns
        // it back into -1.
        Put64(&head, static_cast<uint64_t>(header.data[i].nSize));
        Put64(&head, header.data[i].nDigest);
    }
    const size_t nSettings = header.settings.size() < 255 ? header.settings.size() : 255;
    head.push_back(static_cast<uint8_t>(nSettings));
    for (size_t i = 0; i < nSettings; ++i) {
        PutString8(&head, header.settings[i].name);
        Put64(&head, static_cast<uint64_t>(header.settings[i].nValue));
    }
    // deflateInit runs only after the header was written, so on either failure the file is all
    // there is to release.
    if (std::fwrite(head.data(), 1, head.size(), s.pFile) != head.size() ||
        deflateInit(&s.z, Z_DEFAULT_COMPRESSION) != Z_OK) {
        *pError = "cannot write " + path + ": " + std::strerror(errno);
        std::fclose(s.pFile);
        s.pFile = nullptr;
        return false;
    }
    s.bDeflating = true;
    // Hands the header to the system at once, so it does not wait in the stdio buffer for the
    // first Flush.
    std::fflush(s.pFile);
    return true;
}

bool Writer::IsOpen() const {
    return m_pState->pFile != nullptr;
}

void Writer::Write(const Answer& answer) {
    State& s = *m_pState;
    // Such an answer is dropped and not counted. Q_END is refused because its tag would end the
    // record early; only Finish writes it. The other bounds keep the index into last and the
    // copying of values in range.
    if (s.pFile == nullptr || answer.nQuestion <= Q_END || answer.nQuestion >= Q_COUNT ||
        answer.nCount < 0 || answer.nCount > kMaxValues)
        return;
    Answer& last = s.last[answer.nQuestion];
    // Encode must come before Remember; the other way round every answer would equal the last one
    // and be packed as kSame.
    Encode(answer, last, &s.pending);
    Remember(&last, answer);
    ++s.nAnswers;
    if (s.pending.size() >= kChunkBytes)
        s.Deflate(Z_NO_FLUSH);
}

void Writer::Flush() {
    State& s = *m_pState;
    if (s.pFile == nullptr)
        return;
    // A sync flush makes all answers up to here inflatable even if the file is cut off right
    // after. It costs some compression, so Write itself uses Z_NO_FLUSH.
    s.Deflate(Z_SYNC_FLUSH);
    if (std::fflush(s.pFile) != 0)
        s.bHealthy = false;
}

void Writer::Finish() {
    State& s = *m_pState;
    if (s.pFile == nullptr)
        return;
    // The bare tag tells a finished record from one that merely stops; Decode returns READ_END for
    // nothing else.
    s.pending.push_back(Q_END);
    s.Deflate(Z_FINISH);
    deflateEnd(&s.z);
    s.bDeflating = false;
    // Closing writes out what stdio still holds, so a full disk may show only here. Healthy gives
    // its final verdict after Finish.
    if (std::fclose(s.pFile) != 0)
        s.bHealthy = false;
    // Makes a second Finish do nothing. The State itself stays, so Healthy and Answers can still
    // be asked.
    s.pFile = nullptr;
}

bool Writer::Healthy() const {
    return m_pState->bHealthy;
}

long long Writer::Answers() const {
    return m_pState->nAnswers;
}

// ---- Reader ----------------------------------------------------------------------------------

struct Reader::State {
    // Where the file's bytes come from.
    FILE* pFile = nullptr;
    // The source when pFile is null. The bytes are neither copied nor owned, so they must outlive
    // the reading.
    const uint8_t* pBytes = nullptr;
    size_t nBytes = 0;
    size_t nBytesRead = 0;
    bool bSourceDone = false;

    std::vector<uint8_t> in = std::vector<uint8_t>(kChunkBytes);
    // The bytes from nInPos up to nInEnd are read but unused. Header parsing and inflating share
    // this buffer, so inflating starts exactly where the header stopped.
    size_t nInPos = 0;
    size_t nInEnd = 0;

    z_stream z = {};
    bool bInflating = false;
    bool bStreamEnd = false;
    bool bDamaged = false;
    std::vector<uint8_t> out = std::vector<uint8_t>(kChunkBytes);
    size_t nOutPos = 0;
    size_t nOutEnd = 0;

    Header header;
    Answer last[Q_COUNT];
    // An answer decoded ahead by Peek. Next has already entered it in last, so it must be handed
    // out by Read and never decoded again.
    bool bPeeked = false;
    Result peekResult = READ_OK;
    Answer peeked;
    // The first result other than READ_OK is final: Next repeats it from then on and does not try
    // to decode past it.
    bool bFinished = false;
    Result finalResult = READ_END;
    long long nAnswers = 0;

    ~State() {
        if (bInflating)
            inflateEnd(&z);
        if (pFile != nullptr)
            std::fclose(pFile);
    }

    // Raw bytes of the file, for the header and the stream; false at its end.
    bool FillIn() {
        // Call this only when the buffer is used up, since it refills from the start and would
        // overwrite unused bytes.
        if (bSourceDone)
            return false;
        if (pFile != nullptr) {
            nInEnd = std::fread(in.data(), 1, in.size(), pFile);
        } else {
            const size_t nLeft = nBytes - nBytesRead;
            nInEnd = nLeft < in.size() ? nLeft : in.size();
            if (nInEnd > 0)
                std::memcpy(in.data(), pBytes + nBytesRead, nInEnd);
            nBytesRead += nInEnd;
        }
        nInPos = 0;
        if (nInEnd == 0)
            bSourceDone = true;
        return nInEnd > 0;
    }

    bool RawByte(uint8_t* pb) {
        if (nInPos == nInEnd && !FillIn())
            return false;
        *pb = in[nInPos++];
        return true;
    }

    bool RawBytes(void* p, size_t n) {
        uint8_t* pOut = static_cast<uint8_t*>(p);
        // On failure the target may be partly filled; the callers then give up on the header.
        for (size_t i = 0; i < n; ++i) {
            if (!RawByte(&pOut[i]))
                return false;
        }
        return true;
    }

    bool RawNumber(size_t nBytesOfNumber, uint64_t* pn) {
        // Eight bytes is the widest number that can be asked for. The lowest byte comes first, as
        // Put32 and Put64 write it.
        uint8_t ab[8];
        if (!RawBytes(ab, nBytesOfNumber))
            return false;
        uint64_t n = 0;
        for (size_t i = 0; i < nBytesOfNumber; ++i)
            n |= static_cast<uint64_t>(ab[i]) << (8 * i);
        *pn = n;
        return true;
    }

    bool RawString8(std::string* ps) {
        uint8_t n = 0;
        if (!RawByte(&n))
            return false;
        ps->resize(n);
        return n == 0 || RawBytes(&(*ps)[0], n);
    }

    // Inflates more answers; false when there are none (cut, damaged, or the stream's end).
    bool FillOut() {
        if (!bInflating || bStreamEnd || bDamaged)
            return false;
        nOutPos = 0;
        nOutEnd = 0;
        // inflate can take in bytes without giving any out, so it is fed until there is at least
        // one byte or the stream stops.
        while (nOutEnd == 0) {
            if (nInPos == nInEnd && !FillIn())
                return false;
            z.next_in = in.data() + nInPos;
            z.avail_in = static_cast<uInt>(nInEnd - nInPos);
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const uInt nAvailBefore = z.avail_in;
            const int nResult = inflate(&z, Z_NO_FLUSH);
            // What inflate did not consume stays in the buffer for the next call.
            nInPos = nInEnd - z.avail_in;
            nOutEnd = out.size() - z.avail_out;
            // No progress with room to write in: the stream cannot go on.
            if (nResult == Z_BUF_ERROR && nOutEnd == 0 && z.avail_in == nAvailBefore &&
                nAvailBefore > 0) {
                bDamaged = true;
                break;
            }
            if (nResult == Z_STREAM_END) {
                bStreamEnd = true;
                break;
            }
            // Z_BUF_ERROR here only says that input or room ran out, and the loop goes on; other
            // codes mean broken data.
            if (nResult != Z_OK && nResult != Z_BUF_ERROR) {
                bDamaged = true;
                break;
            }
        }
        // Bytes inflated before the end or the damage still count. The check at the top makes the
        // next call return false.
        return nOutEnd > 0;
    }

    bool Byte(uint8_t* pb) {
        if (nOutPos == nOutEnd && !FillOut())
            return false;
        *pb = out[nOutPos++];
        return true;
    }

    // What ran out: the stream stopped early, or its bytes made no sense.
    Result Missing() const { return bDamaged || bStreamEnd ? READ_DAMAGED : READ_CUT; }

    bool Varint(uint64_t* pn, Result* pFailure) {
        uint64_t n = 0;
        // Undoes PutVarint: 0xAC 0x02 gives 44 + 2 * 128 = 300. Ten bytes that all announce
        // another one are damage.
        for (int i = 0; i < kMaxVarintBytes; ++i) {
            uint8_t b = 0;
            if (!Byte(&b)) {
                *pFailure = Missing();
                return false;
            }
            n |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) {
                *pn = n;
                return true;
            }
        }
        *pFailure = READ_DAMAGED;
        return false;
    }

    Result Decode(Answer* pAnswer) {
        // Undoes Encode. It only reads the last answer; Next remembers the new one, and only after
        // a full success. On failure the caller's answer may be half filled.
        uint8_t nTag = 0;
        // Running out of bytes is a failure even between two answers, because a finished record
        // has its Q_END tag.
        if (!Byte(&nTag))
            return Missing();
        const int nQuestion = nTag & kQuestionMask;
        if (nQuestion == Q_END)
            return nTag == Q_END ? READ_END : READ_DAMAGED;
        if (nQuestion >= Q_COUNT)
            return READ_DAMAGED;
        const Answer& last = this->last[nQuestion];
        Answer& a = *pAnswer;
        a.nQuestion = nQuestion;
        // At most one packing bit may be set; Encode never combines them, so a mixture is damage.
        const uint8_t nPacking = nTag & (kSame | kStep | kSparse);
        if (nPacking == kSame || nPacking == kStep) {
            // With no values in the last answer there is no first value to step.
            if (nPacking == kStep && last.nCount == 0)
                return READ_DAMAGED;
            a.nCount = last.nCount;
            std::memcpy(a.anValue, last.anValue, sizeof(int64_t) * static_cast<size_t>(a.nCount));
            // Added as unsigned so that the largest value wraps instead of overflowing.
            if (nPacking == kStep)
                a.anValue[0] = static_cast<int64_t>(static_cast<uint64_t>(a.anValue[0]) + 1);
            return READ_OK;
        }
        if (nPacking != 0 && nPacking != kSparse)
            return READ_DAMAGED;
        Result failure = READ_OK;
        uint64_t nCount = 0;
        if (!Varint(&nCount, &failure))
            return failure;
        // Checked while still 64 bits wide, before the count is narrowed to int and used as an
        // index.
        if (nCount > static_cast<uint64_t>(kMaxValues))
            return READ_DAMAGED;
        a.nCount = static_cast<int>(nCount);
        // Both forms start from the last answer's values, with 0 where it had none. The sparse
        // form then touches only the listed indexes and the dense form touches all of them.
        for (int i = 0; i < a.nCount; ++i)
            a.anValue[i] = Before(last, i);
        if (nPacking == kSparse) {
            uint64_t nChanged = 0;
            if (!Varint(&nChanged, &failure))
                return failure;
            if (nChanged > nCount)
                return READ_DAMAGED;
            int64_t nIndex = -1;
            for (uint64_t k = 0; k < nChanged; ++k) {
                uint64_t nGap = 0;
                uint64_t nDelta = 0;
                if (!Varint(&nGap, &failure) || !Varint(&nDelta, &failure))
                    return failure;
                // The gap is tested alone first, so that a huge one cannot overflow the sum or
                // turn negative in the cast.
                if (nGap >= nCount || nIndex + 1 + static_cast<int64_t>(nGap) >= a.nCount)
                    return READ_DAMAGED;
                // Starting from -1, gaps 0 and 2 lead to indexes 0 and 3.
                nIndex += 1 + static_cast<int64_t>(nGap);
                a.anValue[nIndex] =
                    static_cast<int64_t>(static_cast<uint64_t>(a.anValue[nIndex]) + Unzig(nDelta));
            }
        } else {
            for (int i = 0; i < a.nCount; ++i) {
                uint64_t nDelta = 0;
                if (!Varint(&nDelta, &failure))
                    return failure;
                a.anValue[i] =
                    static_cast<int64_t>(static_cast<uint64_t>(a.anValue[i]) + Unzig(nDelta));
            }
        }
        return READ_OK;
    }

    Result Next(Answer* pAnswer) {
        if (bFinished)
            return finalResult;
        const Result result = Decode(pAnswer);
        if (result != READ_OK) {
            bFinished = true;
            finalResult = result;
            return result;
        }
        Remember(&last[pAnswer->nQuestion], *pAnswer);
        return READ_OK;
    }
};

Reader::Reader() : m_pState(new State) {}
Reader::~Reader() = default;

bool Reader::Open(const std::string& path, std::string* pError) {
    // The fresh State also closes a file opened earlier and forgets any peeked answer.
    m_pState.reset(new State);
    m_pState->pFile = std::fopen(path.c_str(), "rb");
    if (m_pState->pFile == nullptr) {
        *pError = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return OpenHeader(pError);
}

bool Reader::OpenBytes(const uint8_t* pData, size_t nSize, std::string* pError) {
    m_pState.reset(new State);
    m_pState->pBytes = pData;
    // Null counts as no bytes at all, which OpenHeader then refuses as not being a replay.
    m_pState->nBytes = pData != nullptr ? nSize : 0;
    return OpenHeader(pError);
}

bool Reader::OpenHeader(std::string* pError) {
    State& s = *m_pState;
    char magic[sizeof kMagic];
    // A file shorter than the magic gets the same message as one with other bytes there.
    if (!s.RawBytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
        *pError = "not a Corvale replay";
        return false;
    }
    uint64_t n = 0;
    if (!s.RawNumber(4, &n)) {
        *pError = "the replay is cut off in its header";
        return false;
    }
    s.header.nFormat = static_cast<uint32_t>(n);
    // Tested before reading on, because the layout of the rest is only known for this version.
    if (s.header.nFormat != kFormatVersion) {
        *pError = "the replay is of format version " + std::to_string(s.header.nFormat) +
                  "; this Corvale plays format version " + std::to_string(kFormatVersion);
        return false;
    }
    uint64_t nFiles = 0;
    if (!s.RawString8(&s.header.gameVersion) || !s.RawNumber(2, &nFiles)) {
        *pError = "the replay is cut off in its header";
        return false;
    }
    // Two bytes can claim up to 65535 files, so the count is checked before the loop trusts it.
    if (nFiles > kMaxDataFiles) {
        *pError = "the replay's header is damaged";
        return false;
    }
    for (uint64_t i = 0; i < nFiles; ++i) {
        DataDigest d;
        uint64_t nSize = 0;
        if (!s.RawString8(&d.name) || !s.RawNumber(8, &nSize) || !s.RawNumber(8, &d.nDigest)) {
            *pError = "the replay is cut off in its header";
            return false;
        }
        d.nSize = static_cast<int64_t>(nSize);
        // -1 is let through as the mark of an absent file, which CompareData understands; anything
        // lower is damage.
        if (d.nSize < -1) {
            *pError = "the replay's header is damaged";
            return false;
        }
        s.header.data.push_back(d);
    }
    // A single byte, so 255 settings at most, and no further limit is needed.
    uint64_t nSettings = 0;
    if (!s.RawNumber(1, &nSettings)) {
        *pError = "the replay is cut off in its header";
        return false;
    }
    for (uint64_t i = 0; i < nSettings; ++i) {
        Setting setting;
        uint64_t nValue = 0;
        if (!s.RawString8(&setting.name) || !s.RawNumber(8, &nValue)) {
            *pError = "the replay is cut off in its header";
            return false;
        }
        setting.nValue = static_cast<int64_t>(nValue);
        s.header.settings.push_back(setting);
    }
    if (inflateInit(&s.z) != Z_OK) {
        *pError = "out of memory";
        return false;
    }
    // Set only once the whole header was accepted. Until then Read and Peek answer READ_DAMAGED,
    // and the destructor knows there is no inflate state to free.
    s.bInflating = true;
    return true;
}

const Header& Reader::GetHeader() const {
    return m_pState->header;
}

Reader::Result Reader::Read(Answer* pAnswer) {
    State& s = *m_pState;
    if (s.bPeeked) {
        // The peeked result is given out once. If it was a failure, the following Read gets the
        // same one again from Next.
        s.bPeeked = false;
        if (s.peekResult == READ_OK) {
            *pAnswer = s.peeked;
            // Counted when taken, not when peeked, so Answers never runs ahead of what Read gave
            // out.
            ++s.nAnswers;
        }
        return s.peekResult;
    }
    if (!s.bInflating)
        return READ_DAMAGED;
    const Result result = s.Next(pAnswer);
    if (result == READ_OK)
        ++s.nAnswers;
    return result;
}

Reader::Result Reader::Peek(Answer* pAnswer) {
    State& s = *m_pState;
    // Repeated peeks return the stored answer; decoding again would skip one. The caller's answer
    // is left untouched unless the result is READ_OK.
    if (!s.bPeeked) {
        s.peekResult = s.bInflating ? s.Next(&s.peeked) : READ_DAMAGED;
        s.bPeeked = true;
    }
    if (s.peekResult == READ_OK)
        *pAnswer = s.peeked;
    return s.peekResult;
}

long long Reader::Answers() const {
    return m_pState->nAnswers;
}

}  // namespace replay
