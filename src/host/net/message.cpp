/*
 * Turns the duel's messages into bytes and back, and says in words how two greetings disagree. The
 * Encode functions and Packer write a type byte and then the fields; Unpacker::Decode reads them
 * in the same order through a bounds-checked Cursor, so a change to one side needs the same change
 * on the other. Packer and Unpacker each remember the last answer to each question, and a new
 * answer is packed against it. Both must therefore handle the same items in the same order from
 * the first one on. Item numbers guard this: Decode takes an items message just when it starts at
 * the next number due.
 */
#include "host/net/message.h"

#include <cstring>

#include "host/replay/packing.h"
#include "host/text/printable.h"

namespace net {

namespace {

using replay::packing::Before;
using replay::packing::Delta;
using replay::packing::kQuestionMask;
using replay::packing::kSame;
using replay::packing::kSparse;
using replay::packing::kStep;
using replay::packing::Put32;
using replay::packing::Put64;
using replay::packing::PutString8;
using replay::packing::PutVarint;
using replay::packing::Remember;
using replay::packing::Unzig;
using replay::packing::Zig;

// Follows the type byte of a greeting, so bytes from some other program are refused before their
// fields are read.
constexpr char kMagic[4] = {'C', 'V', 'N', 'D'};

// An item's tag: an answer's question in the low five bits with how its values are packed, as
// in the replay file; two tags no question takes stand for the marks.
constexpr uint8_t kTagMark = 0x1E;
constexpr uint8_t kTagHandover = 0x1F;
// Were a question numbered 0x1E, its tag with no packing bits would equal kTagMark, and
// DecodeItem, which tests the mark tags first, would read the answer as a mark.
static_assert(replay::Q_COUNT < kTagMark, "the mark tags lie beyond every question");
// Seven bits a byte: nine bytes hold 63 bits, so a full 64-bit number needs a tenth.
constexpr int kMaxVarintBytes = 10;
// Bounds the longest Q_MUSIC_PORTS answer a message may carry: 2 + 3 * 64 = 194 values.
constexpr int kMaxMusicPorts = 64;

// How many values an answer to each question has: between the two, and no other.
struct CountRule {
    int nMin;
    int nMax;
    int nOther;  // one more count allowed outside the range (-1: none)
};
// Indexed by question number, so the rows must stay in the order of the questions. The row for
// Q_END has a maximum below its minimum, so no count of zero or more fits it.
const CountRule kCounts[replay::Q_COUNT] = {
    {0, -1, -1},                      // Q_END: no answer
    {1, 1, -1},                       // Q_CREATE_WINDOW
    {2, 2, -1},                       // Q_OPEN_DISPLAY
    {4, 4, -1},                       // Q_CLIENT_RECT
    {2, 2, -1},                       // Q_SCREEN_SIZE
    {2, 2, -1},                       // Q_PEEK_MESSAGE
    {4, 4, -1},                       // Q_GET_MESSAGE
    {2, 2, -1},                       // Q_ACQUIRE_KEYBOARD
    {1, 1, replay::kMaxValues},       // Q_READ_KEYBOARD: a failed read, or the 256 keys
    {2, 2, -1},                       // Q_CURSOR
    {1, 1, -1},                       // Q_CLOCK
    {1, 1, -1},                       // Q_CALENDAR
    {1, 1, 4},                        // Q_OPEN_AUDIO: no device, or its format
    {2, 2, -1},                       // Q_SET_VOICE
    {2, 2, -1},                       // Q_VOICE_PLAYING
    {2, 2, -1},                       // Q_STEP
    {2, 2 + 3 * kMaxMusicPorts, -1},  // Q_MUSIC_PORTS
};

// The question must already be known to lie below Q_COUNT, since it indexes the table unchecked.
// For Q_OPEN_AUDIO the counts 1 and 4 pass, while 2 and 3 do not. A count of -1 would match the
// "none" in nOther, so callers must not pass a negative one.
bool CountAllowed(int nQuestion, int64_t nCount) {
    const CountRule& r = kCounts[nQuestion];
    return (nCount >= r.nMin && nCount <= r.nMax) || nCount == r.nOther;
}

// ---- Writing ---------------------------------------------------------------------------------

// ---- Reading ---------------------------------------------------------------------------------

// Reads a message's bytes, every read checked against what is left.
class Cursor {
public:
    // Keeps the pointer without copying, so the bytes must outlive the Cursor.
    Cursor(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool Byte(uint8_t* pb) {
        if (m_nPos >= m_n)
            return false;
        *pb = m_p[m_nPos++];
        return true;
    }
    // Reads an unsigned number, low byte first: 2C 01 gives 0x2C + (0x01 << 8) = 300. nBytes may
    // be at most 8. The position moves only when all the bytes are there.
    bool Number(int nBytes, uint64_t* pn) {
        // m_nPos never passes m_n, so this subtraction cannot wrap; adding nBytes to the position
        // and comparing could.
        if (m_n - m_nPos < static_cast<size_t>(nBytes))
            return false;
        uint64_t n = 0;
        for (int i = 0; i < nBytes; ++i)
            n |= static_cast<uint64_t>(m_p[m_nPos + i]) << (8 * i);
        m_nPos += static_cast<size_t>(nBytes);
        *pn = n;
        return true;
    }
    // Reads seven bits a byte, lowest first, with the high bit set while more follow: AC 02 gives
    // 0x2C + (2 << 7) = 300. After a failure the position may already have moved, so the message
    // has to be given up.
    bool Varint(uint64_t* pn) {
        uint64_t n = 0;
        for (int i = 0; i < kMaxVarintBytes; ++i) {
            uint8_t b = 0;
            if (!Byte(&b))
                return false;
            // The tenth byte is shifted by 63, which leaves room for one bit. The test also
            // refuses a continuation bit there, so the number ends within ten bytes.
            if (i == kMaxVarintBytes - 1 && b > 1)
                return false;  // more than 64 bits
            n |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) {
                *pn = n;
                return true;
            }
        }
        return false;
    }
    // One length byte and then that many bytes, so at most 255, with no terminator. A length
    // greater than what is left fails and leaves the string as it was.
    bool String8(std::string* ps) {
        uint8_t n = 0;
        if (!Byte(&n) || m_n - m_nPos < n)
            return false;
        ps->assign(reinterpret_cast<const char*>(m_p + m_nPos), n);
        m_nPos += n;
        return true;
    }
    bool AtEnd() const { return m_nPos == m_n; }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_nPos = 0;
};

// Returns false so that a reader can set the reason and give up in one statement. pError must not
// be null.
bool Fail(std::string* pError, const std::string& what) {
    *pError = what;
    return false;
}

// Only what prints: the other side's strings reach a terminal and a window.
bool Printable(const std::string& s) {
    // Taken as unsigned because a signed char would make bytes from 0x80 up negative, and so below
    // 0x20. As written they pass, which lets UTF-8 text through.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// Reads what EncodeHello writes after the type byte. On failure the greeting may be partly filled
// and must not be used.
bool DecodeHello(Cursor* pc, Hello* pHello, std::string* pError) {
    uint8_t abMagic[4] = {};
    for (uint8_t& b : abMagic) {
        if (!pc->Byte(&b))
            return Fail(pError, "a greeting that is cut off");
    }
    if (std::memcmp(abMagic, kMagic, sizeof kMagic) != 0)
        return Fail(pError, "a greeting that is not Corvale's");
    uint64_t n = 0;
    uint8_t b = 0;
    if (!pc->Number(4, &n))
        return Fail(pError, "a greeting that is cut off");
    // Set before the protocol test below, because CompareHellos needs the number to name the other
    // protocol. In that case the remaining fields keep their initial values.
    pHello->nProtocol = static_cast<uint32_t>(n);
    // Another protocol's greeting may go on differently: what is known is enough to say so.
    if (pHello->nProtocol != kProtocolVersion)
        return true;
    if (!pc->Byte(&b) || b > ROLE_JOIN)
        return Fail(pError, "a greeting with no side");
    pHello->nRole = b;
    if (!pc->String8(&pHello->gameVersion) || !Printable(pHello->gameVersion) || !pc->Number(4, &n))
        return Fail(pError, "a greeting with a damaged version");
    pHello->nRecordFormat = static_cast<uint32_t>(n);
    // The count is checked before the resize, so a damaged one cannot ask for a huge allocation.
    if (!pc->Number(2, &n) || n > kMaxDataFiles)
        return Fail(pError, "a greeting with too many data files");
    pHello->data.resize(static_cast<size_t>(n));
    for (replay::DataDigest& d : pHello->data) {
        uint64_t nSize = 0;
        if (!pc->String8(&d.name) || d.name.empty() || !Printable(d.name) ||
            !pc->Number(8, &nSize) || !pc->Number(8, &d.nDigest))
            return Fail(pError, "a greeting with a damaged data file");
        // The size travels as unsigned bits, so eight bytes of FF come back as -1. CompareHellos
        // counts a negative size as a missing file, and -1 is the one negative value accepted.
        d.nSize = static_cast<int64_t>(nSize);
        if (d.nSize < -1)
            return Fail(pError, "a greeting with a damaged data file");
    }
    if (!pc->Byte(&b) || b > kMaxSettings)
        return Fail(pError, "a greeting with too many settings");
    pHello->settings.resize(b);
    for (replay::Setting& s : pHello->settings) {
        uint64_t nValue = 0;
        if (!pc->String8(&s.name) || s.name.empty() || !Printable(s.name) ||
            !pc->Number(8, &nValue))
            return Fail(pError, "a greeting with a damaged setting");
        s.nValue = static_cast<int64_t>(nValue);
    }
    if (!pc->Number(8, &n))
        return Fail(pError, "a greeting that is cut off");
    // A number above the signed range turns negative here, and the test below then refuses it.
    pHello->nSeed = static_cast<int64_t>(n);
    // Calendar seconds a machine can have: from 1970 to the year 10000.
    if (pHello->nSeed < 0 || pHello->nSeed > 253402300799LL)
        return Fail(pError, "a greeting with a seed no calendar has");
    if (!pc->Number(4, &n))
        return Fail(pError, "a greeting that is cut off");
    pHello->nClockStart = static_cast<uint32_t>(n);
    return true;
}

}  // namespace

// Copies an answer into an item that holds just the values in use. The count is clamped to
// 0..kMaxValues, so a bad one cannot read outside anValue.
Item AnswerItem(const replay::Answer& answer) {
    Item item;
    item.nKind = ITEM_ANSWER;
    item.nQuestion = answer.nQuestion;
    const int nCount = answer.nCount < 0                    ? 0
                       : answer.nCount > replay::kMaxValues ? replay::kMaxValues
                                                            : answer.nCount;
    item.values.assign(answer.anValue, answer.anValue + nCount);
    return item;
}

// The reverse of AnswerItem. Values beyond kMaxValues are cut off, and entries of anValue past the
// new count keep what they held, so a reader must go by nCount.
void ItemAnswer(const Item& item, replay::Answer* pAnswer) {
    pAnswer->nQuestion = item.nQuestion;
    const size_t nCount = item.values.size() < static_cast<size_t>(replay::kMaxValues)
                              ? item.values.size()
                              : static_cast<size_t>(replay::kMaxValues);
    pAnswer->nCount = static_cast<int>(nCount);
    // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
    if (nCount > 0)
        std::memcpy(pAnswer->anValue, item.values.data(), sizeof(int64_t) * nCount);
}

// The order and widths here are what DecodeHello expects. Changing them without a new protocol
// number would make two unequal programs misread each other instead of naming the difference.
std::vector<uint8_t> EncodeHello(const Hello& hello) {
    std::vector<uint8_t> m;
    m.reserve(64 + hello.data.size() * 40);
    m.push_back(MSG_HELLO);
    for (char c : kMagic)
        m.push_back(static_cast<uint8_t>(c));
    Put32(&m, hello.nProtocol);
    m.push_back(hello.nRole);
    PutString8(&m, hello.gameVersion);
    Put32(&m, hello.nRecordFormat);
    // Files beyond the limit are left out, since DecodeHello refuses a whole greeting that counts
    // more of them.
    const size_t nFiles = hello.data.size() < static_cast<size_t>(kMaxDataFiles)
                              ? hello.data.size()
                              : static_cast<size_t>(kMaxDataFiles);
    // Low byte first, as Number(2) reads it: 3 files go out as 03 00.
    m.push_back(static_cast<uint8_t>(nFiles));
    m.push_back(static_cast<uint8_t>(nFiles >> 8));
    for (size_t i = 0; i < nFiles; ++i) {
        PutString8(&m, hello.data[i].name);
        Put64(&m, static_cast<uint64_t>(hello.data[i].nSize));
        Put64(&m, hello.data[i].nDigest);
    }
    const size_t nSettings = hello.settings.size() < static_cast<size_t>(kMaxSettings)
                                 ? hello.settings.size()
                                 : static_cast<size_t>(kMaxSettings);
    // The count has one byte, so kMaxSettings must stay at 255 or below.
    m.push_back(static_cast<uint8_t>(nSettings));
    for (size_t i = 0; i < nSettings; ++i) {
        PutString8(&m, hello.settings[i].name);
        Put64(&m, static_cast<uint64_t>(hello.settings[i].nValue));
    }
    Put64(&m, static_cast<uint64_t>(hello.nSeed));
    Put32(&m, hello.nClockStart);
    return m;
}

std::vector<uint8_t> EncodeAccept() {
    return {MSG_ACCEPT};
}

std::vector<uint8_t> EncodeRefuse(const std::string& reason) {
    std::vector<uint8_t> m = {MSG_REFUSE};
    PutString8(&m, reason);
    return m;
}

// The byte after nItems tells the reader whether a frame and digest follow; with 0 the message
// ends there.
std::vector<uint8_t> EncodeAck(const Ack& ack) {
    std::vector<uint8_t> m = {MSG_ACK};
    PutVarint(&m, ack.nItems);
    m.push_back(ack.bMark ? 1 : 0);
    if (ack.bMark) {
        PutVarint(&m, ack.nFrame);
        Put64(&m, ack.nDigest);
    }
    return m;
}

std::vector<uint8_t> EncodeOutOfStep(uint32_t nFrame, uint64_t nItem) {
    std::vector<uint8_t> m = {MSG_OUT_OF_STEP};
    PutVarint(&m, nFrame);
    PutVarint(&m, nItem);
    return m;
}

// Decode refuses a reason at or above BYE_REASON_COUNT.
std::vector<uint8_t> EncodeBye(uint8_t nReason) {
    return {MSG_BYE, nReason};
}

// ---- Packer ----------------------------------------------------------------------------------

void Packer::Begin(uint64_t nFirstItem) {
    // Clears the message but not m_last: the packing state runs on from one message to the next,
    // as it does in the Unpacker. Resetting it on one side alone would make later answers decode
    // to wrong values.
    m_body.clear();
    m_nFirst = nFirstItem;
    m_nCount = 0;
}

void Packer::AddAnswer(const replay::Answer& a) {
    // An answer that fails this test is neither written nor counted, so the count sent always
    // matches the items in the body.
    if (a.nQuestion <= replay::Q_END || a.nQuestion >= replay::Q_COUNT || a.nCount < 0 ||
        a.nCount > replay::kMaxValues)
        return;
    replay::Answer& last = m_last[a.nQuestion];
    // Encode must run before Remember: once the new answer had replaced the last one, there would
    // be no difference left to pack. The other side decodes against the old answer and then
    // remembers, in the same order.
    replay::packing::Encode(a, last, &m_body);
    Remember(&last, a);
    ++m_nCount;
}

void Packer::Add(const Item& item) {
    switch (item.nKind) {
        case ITEM_ANSWER: {
            ItemAnswer(item, &m_scratch);
            AddAnswer(m_scratch);
            return;
        }
        // Marks and hand-overs go out in full and leave m_last alone, so an answer after a mark is
        // still packed against the previous answer to its question.
        case ITEM_MARK:
            m_body.push_back(kTagMark);
            PutVarint(&m_body, item.nFrame);
            Put64(&m_body, item.nDigest);
            ++m_nCount;
            return;
        case ITEM_HANDOVER:
            m_body.push_back(kTagHandover);
            m_body.push_back(item.nSide);
            PutVarint(&m_body, item.nFrame);
            Put64(&m_body, item.nDigest);
            ++m_nCount;
            return;
        default:
            return;
    }
}

// Puts the first item's number and the count before the body, then starts the next message: with
// first item 40 and 5 items, the next begins at 45. Decode refuses a message of no items, so call
// this only after something was added.
std::vector<uint8_t> Packer::Finish() {
    std::vector<uint8_t> m = {MSG_ITEMS};
    PutVarint(&m, m_nFirst);
    PutVarint(&m, static_cast<uint64_t>(m_nCount));
    m.insert(m.end(), m_body.begin(), m_body.end());
    Begin(m_nFirst + static_cast<uint64_t>(m_nCount));
    return m;
}

// ---- Unpacker --------------------------------------------------------------------------------

namespace {

// One item of an ITEMS message against the packing state in pLast.
bool DecodeItem(Cursor* pc, replay::Answer* pLast, replay::Answer* pScratch, Item* pItem,
                std::string* pError) {
    // pLast is the caller's working copy of the packing state, one entry per question. It is
    // changed only at the end, once the answer has been read in full.
    uint8_t nTag = 0;
    if (!pc->Byte(&nTag))
        return Fail(pError, "a stream message that is cut off");
    uint64_t n = 0;
    if (nTag == kTagMark || nTag == kTagHandover) {
        pItem->nKind = nTag == kTagMark ? ITEM_MARK : ITEM_HANDOVER;
        if (nTag == kTagHandover) {
            if (!pc->Byte(&pItem->nSide) || pItem->nSide > ROLE_JOIN)
                return Fail(pError, "a hand-over to no side");
        }
        if (!pc->Varint(&n) || n > UINT32_MAX || !pc->Number(8, &pItem->nDigest))
            return Fail(pError, "a state mark that is damaged");
        pItem->nFrame = static_cast<uint32_t>(n);
        return true;
    }
    // The marks were handled above, so the low five bits must now name a real question. The range
    // check has to come before they index pLast.
    const int nQuestion = nTag & kQuestionMask;
    if (nQuestion <= replay::Q_END || nQuestion >= replay::Q_COUNT)
        return Fail(pError, "an answer to no question");
    replay::Answer& last = pLast[nQuestion];
    replay::Answer& a = *pScratch;
    a.nQuestion = nQuestion;
    const uint8_t nPacking = nTag & (kSame | kStep | kSparse);
    if (nPacking == kSame || nPacking == kStep) {
        // No question allows an answer of zero values, so a count of 0 here means that nothing was
        // remembered for this question yet.
        if (last.nCount == 0)
            return Fail(pError, "an answer repeating one never given");
        a.nCount = last.nCount;
        std::memcpy(a.anValue, last.anValue, sizeof(int64_t) * static_cast<size_t>(a.nCount));
        // The first value goes up by one and the others repeat. Adding as unsigned keeps the
        // largest value from overflowing a signed number.
        if (nPacking == kStep)
            a.anValue[0] = static_cast<int64_t>(static_cast<uint64_t>(a.anValue[0]) + 1);
    } else {
        // Refuses combinations of the packing bits, such as kSame together with kStep.
        if (nPacking != 0 && nPacking != kSparse)
            return Fail(pError, "an answer packed in no known way");
        uint64_t nCount = 0;
        if (!pc->Varint(&nCount))
            return Fail(pError, "an answer that is cut off");
        // Capped before the cast because a count of 2^64 - 1 would become -1 and match the "none"
        // in nOther. 100000 lies above every allowed count, so a capped count is still refused,
        // and the message shows the real one.
        if (!CountAllowed(nQuestion, static_cast<int64_t>(nCount > 100000 ? 100000 : nCount)))
            return Fail(pError, std::string("an answer to ") + replay::QuestionName(nQuestion) +
                                    " with " + std::to_string(nCount) + " values");
        a.nCount = static_cast<int>(nCount);
        // Fills in the starting values from the last answer. The differences read below are added
        // to them, and in a sparse answer the values not named stay as they are here.
        for (int i = 0; i < a.nCount; ++i)
            a.anValue[i] = Before(last, i);
        if (nPacking == kSparse) {
            uint64_t nChanged = 0;
            if (!pc->Varint(&nChanged) || nChanged > nCount)
                return Fail(pError, "an answer that is damaged");
            // Starts one before the first value, because each gap counts the values skipped since
            // the last change. If values 3 and 7 changed, the gaps are 3 and 3: -1 + 1 + 3 = 3,
            // then 3 + 1 + 3 = 7.
            int64_t nIndex = -1;
            for (uint64_t k = 0; k < nChanged; ++k) {
                uint64_t nGap = 0;
                uint64_t nDelta = 0;
                // nGap is compared with nCount first, so the cast and the sum after it stay small
                // and cannot overflow.
                if (!pc->Varint(&nGap) || !pc->Varint(&nDelta) || nGap >= nCount ||
                    nIndex + 1 + static_cast<int64_t>(nGap) >= a.nCount)
                    return Fail(pError, "an answer that is damaged");
                nIndex += 1 + static_cast<int64_t>(nGap);
                a.anValue[nIndex] =
                    static_cast<int64_t>(static_cast<uint64_t>(a.anValue[nIndex]) + Unzig(nDelta));
            }
        } else {
            for (int i = 0; i < a.nCount; ++i) {
                uint64_t nDelta = 0;
                if (!pc->Varint(&nDelta))
                    return Fail(pError, "an answer that is cut off");
                a.anValue[i] =
                    static_cast<int64_t>(static_cast<uint64_t>(a.anValue[i]) + Unzig(nDelta));
            }
        }
    }
    // A later item in the same message may be packed against this answer, so the working copy
    // moves on at once.
    Remember(&last, a);
    pItem->nKind = ITEM_ANSWER;
    pItem->nQuestion = nQuestion;
    pItem->values.assign(a.anValue, a.anValue + a.nCount);
    return true;
}

}  // namespace

// Returns true with the message filled in, or false with the reason in pError. Items messages
// change the Unpacker's state, so each must be decoded once and in the order sent; the other types
// leave that state alone.
bool Unpacker::Decode(const uint8_t* pData, size_t nSize, Message* pMessage, std::string* pError) {
    Cursor c(pData, nSize);
    Message& m = *pMessage;
    // Starts from an empty message, so nothing from an earlier decode shows through in fields this
    // type does not set.
    m = Message();
    if (!c.Byte(&m.nType))
        return Fail(pError, "an empty message");
    uint64_t n = 0;
    switch (m.nType) {
        case MSG_HELLO:
            if (!DecodeHello(&c, &m.hello, pError))
                return false;
            // A greeting of another protocol stops where it says so.
            if (m.hello.nProtocol != kProtocolVersion)
                return true;
            break;
        case MSG_ACCEPT:
            break;
        case MSG_REFUSE:
            if (!c.String8(&m.reason) || !Printable(m.reason))
                return Fail(pError, "a refusal that is damaged");
            break;
        case MSG_ITEMS: {
            uint64_t nCount = 0;
            if (!c.Varint(&m.nFirstItem) || !c.Varint(&nCount))
                return Fail(pError, "a stream message that is cut off");
            // A skipped or repeated message would be decoded against the wrong last answers and
            // give plausible but false values, so any other first item is refused.
            if (m.nFirstItem != m_nNextItem)
                return Fail(pError, "a stream message out of order (item " +
                                        std::to_string(m.nFirstItem) + " where " +
                                        std::to_string(m_nNextItem) + " was due)");
            // Checked before the resize below, which bounds the memory a message can claim. A
            // count of zero would carry nothing and is refused too.
            if (nCount == 0 || nCount > static_cast<uint64_t>(kMaxItemsPerMessage))
                return Fail(pError, "a stream message of " + std::to_string(nCount) + " items");
            // The packing state moves only when the whole message is sound.
            std::vector<replay::Answer> last(m_last, m_last + replay::Q_COUNT);
            m.items.resize(static_cast<size_t>(nCount));
            bool bSound = true;
            for (Item& item : m.items) {
                if (!DecodeItem(&c, last.data(), &m_scratch, &item, pError)) {
                    bSound = false;
                    break;
                }
            }
            if (!bSound) {
                // Items decoded before the fault are dropped, so a caller never sees part of a
                // message.
                m.items.clear();
                return false;
            }
            if (!c.AtEnd()) {
                m.items.clear();
                return Fail(pError, "a stream message with bytes after its items");
            }
            // The whole message has been read, so the working copy becomes the state for the next
            // one. After a refusal above, m_last and m_nNextItem are still as they were.
            for (int q = 0; q < replay::Q_COUNT; ++q)
                Remember(&m_last[q], last[static_cast<size_t>(q)]);
            m_nNextItem += nCount;
            // Returns directly, as the check for leftover bytes was made above, before the state
            // moved.
            return true;
        }
        case MSG_ACK: {
            uint8_t b = 0;
            if (!c.Varint(&m.ack.nItems) || !c.Byte(&b) || b > 1)
                return Fail(pError, "an acknowledgement that is damaged");
            // With no mark, the frame and digest keep their initial values, so bMark has to be
            // tested before they are used.
            m.ack.bMark = b == 1;
            if (m.ack.bMark) {
                if (!c.Varint(&n) || n > UINT32_MAX || !c.Number(8, &m.ack.nDigest))
                    return Fail(pError, "an acknowledgement that is damaged");
                m.ack.nFrame = static_cast<uint32_t>(n);
            }
            break;
        }
        case MSG_OUT_OF_STEP:
            if (!c.Varint(&n) || n > UINT32_MAX || !c.Varint(&m.nItem))
                return Fail(pError, "an out-of-step message that is damaged");
            m.nFrame = static_cast<uint32_t>(n);
            break;
        case MSG_BYE:
            if (!c.Byte(&m.nBye) || m.nBye >= BYE_REASON_COUNT)
                return Fail(pError, "a goodbye that is damaged");
            break;
        default:
            return Fail(pError, "a message of unknown type " + std::to_string(m.nType));
    }
    // Leftover bytes mean that the two sides disagree about the layout, so the message is refused
    // even though its fields could be read.
    if (!c.AtEnd())
        return Fail(pError, "a message with bytes after its end");
    return true;
}

// ---- Comparing the hellos --------------------------------------------------------------------

std::string CompareHellos(const Hello& here, const Hello& there) {
    // Must come first: DecodeHello stops after a foreign protocol number, so the other fields
    // would hold no real values to compare.
    if (there.nProtocol != here.nProtocol) {
        return "the other side speaks duel protocol " + std::to_string(there.nProtocol) +
               ", this one " + std::to_string(here.nProtocol);
    }
    if (there.nRole == here.nRole)
        return here.nRole == ROLE_HOST ? "both sides host" : "both sides join";
    if (there.gameVersion != here.gameVersion) {
        return "the other side has version " + text::Printable(there.gameVersion) + ", this one " +
               here.gameVersion;
    }
    if (there.nRecordFormat != here.nRecordFormat) {
        return "the other side records format " + std::to_string(there.nRecordFormat) +
               ", this one " + std::to_string(here.nRecordFormat);
    }
    std::string differences;
    // Joins the findings with semicolons, so that one line names all the differing files or
    // settings rather than just the first.
    const auto add = [&differences](const std::string& what) {
        differences += differences.empty() ? what : "; " + what;
    };
    for (const replay::DataDigest& h : here.data) {
        const replay::DataDigest* pThere = nullptr;
        for (const replay::DataDigest& t : there.data) {
            if (t.name == h.name)
                pThere = &t;
        }
        // A listed file of negative size counts as missing, the same as one not listed. Missing on
        // both sides is no difference.
        const bool bHere = h.nSize >= 0;
        const bool bThere = pThere != nullptr && pThere->nSize >= 0;
        // The last branch may use pThere: it is reached with bHere true only when bThere is true
        // as well, which means the file was found.
        if (bHere && !bThere)
            add(h.name + " is missing on the other side");
        else if (!bHere && bThere)
            add(h.name + " is missing here");
        else if (bHere && (pThere->nSize != h.nSize || pThere->nDigest != h.nDigest))
            add(h.name + " differs");
    }
    // The loop above goes through this side's list, so files that only the other side lists need a
    // pass of their own. Those it lists as missing are passed over.
    for (const replay::DataDigest& t : there.data) {
        bool bKnown = false;
        for (const replay::DataDigest& h : here.data)
            bKnown = bKnown || h.name == t.name;
        if (!bKnown && t.nSize >= 0)
            add(text::Printable(t.name) + " is not a data file here");
    }
    // Settings are compared only when the data files agree, so a line about files does not mention
    // settings that may differ too.
    if (!differences.empty())
        return differences;
    for (const replay::Setting& h : here.settings) {
        const replay::Setting* pThere = nullptr;
        for (const replay::Setting& t : there.settings) {
            if (t.name == h.name)
                pThere = &t;
        }
        if (pThere == nullptr) {
            add("the other side has no setting " + h.name);
        } else if (pThere->nValue != h.nValue) {
            add("the setting " + h.name + " differs: " + std::to_string(pThere->nValue) +
                " on the other side, " + std::to_string(h.nValue) + " here");
        }
    }
    // The same second pass for settings. A name unknown here is a difference whatever its value,
    // since a setting has no mark for missing.
    for (const replay::Setting& t : there.settings) {
        bool bKnown = false;
        for (const replay::Setting& h : here.settings)
            bKnown = bKnown || h.name == t.name;
        if (!bKnown)
            add("the other side has a setting this one does not know: " + text::Printable(t.name));
    }
    return differences;
}

}  // namespace net
