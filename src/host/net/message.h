// The duel's messages on the wire, and their reading. Every message is one ENet packet: a type
// byte, then the fields of that type. The reader checks each length and each value against
// what it may be before anything is kept; a message that breaks any rule is refused whole, with
// a sentence saying what was wrong, and the duel ends on it.
//
//   HELLO      who this side is and what decides its game (see Hello below)
//   ACCEPT     the other side's hello was compared and agrees
//   REFUSE     it does not: the sentence naming what differs
//   ITEMS      the acting side's answers to the game's questions, in the order they were
//              given, with state marks and hand-overs among them (see Item)
//   ACK        the watching side has played this many items; its state at the last mark
//   OUT_OF_STEP  a mark did not match: the frame, for both to say
//   BYE        this side ends the duel, and why
//
// Numbers are little-endian; counts and frames are LEB128 varints; strings are a byte of length
// and their bytes. An answer is packed against the last answer to the same question, as in a
// replay file, so the state of that packing lives on both sides (Packer and Unpacker) and
// carries from one ITEMS message to the next; ENet delivers them all and in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/replay/replay_file.h"

namespace net {

// The duel's protocol: both sides must speak the same.
constexpr uint32_t kProtocolVersion = 1;

enum MessageType : uint8_t {
    MSG_HELLO = 1,
    MSG_ACCEPT,
    MSG_REFUSE,
    MSG_ITEMS,
    MSG_ACK,
    MSG_OUT_OF_STEP,
    MSG_BYE,
};

// Bounds of what a message may hold.
constexpr int kMaxDataFiles = 64;
constexpr int kMaxSettings = 32;
constexpr int kMaxItemsPerMessage = 4096;
constexpr size_t kMaxReasonBytes = 255;

enum Role : uint8_t { ROLE_HOST = 0, ROLE_JOIN = 1 };

// Everything that decides one side's game, said before the first frame.
struct Hello {
    uint32_t nProtocol = kProtocolVersion;
    uint8_t nRole = ROLE_HOST;
    std::string gameVersion;
    uint32_t nRecordFormat = replay::kFormatVersion;
    std::vector<replay::DataDigest> data;
    std::vector<replay::Setting> settings;
    // The hosting side's choice, which both play with: the calendar second the dice read at
    // the game's start and the game's clock at its start. The joining side sends zeros.
    int64_t nSeed = 0;
    uint32_t nClockStart = 0;
};

enum ByeReason : uint8_t {
    BYE_QUIT = 0,     // the person quit (Escape) or the game ended
    BYE_CLOSED,       // the window was closed, or the program was asked to end
    BYE_OUT_OF_STEP,  // after OUT_OF_STEP
    BYE_REFUSED,      // after REFUSE
    BYE_BROKEN,       // the other side's messages could not be used
    BYE_REASON_COUNT,
};

// One item of the acting side's stream.
enum ItemKind : uint8_t {
    ITEM_ANSWER = 0,  // an answer to the game's question
    ITEM_MARK,        // the state of the game at a frame
    ITEM_HANDOVER,    // the other side acts from here, with the state there
};

struct Item {
    uint8_t nKind = ITEM_ANSWER;
    int nQuestion = replay::Q_END;  // ITEM_ANSWER: the question and its values
    std::vector<int64_t> values;
    uint8_t nSide = 0;     // ITEM_HANDOVER: the side that acts next
    uint32_t nFrame = 0;   // ITEM_MARK, ITEM_HANDOVER
    uint64_t nDigest = 0;  // ITEM_MARK, ITEM_HANDOVER
};

// An answer as an item and back.
Item AnswerItem(const replay::Answer& answer);
void ItemAnswer(const Item& item, replay::Answer* pAnswer);

struct Ack {
    uint64_t nItems = 0;  // items played so far
    bool bMark = false;   // the digest of the last mark this side played follows
    uint32_t nFrame = 0;
    uint64_t nDigest = 0;
};

// A decoded message of any type.
struct Message {
    uint8_t nType = 0;
    Hello hello;              // HELLO
    std::string reason;       // REFUSE
    uint64_t nFirstItem = 0;  // ITEMS: the index of its first item in the whole stream
    std::vector<Item> items;  // ITEMS
    Ack ack;                  // ACK
    uint32_t nFrame = 0;      // OUT_OF_STEP
    uint64_t nItem = 0;       // OUT_OF_STEP: the item where it was found
    uint8_t nBye = BYE_QUIT;  // BYE
};

std::vector<uint8_t> EncodeHello(const Hello& hello);
std::vector<uint8_t> EncodeAccept();
std::vector<uint8_t> EncodeRefuse(const std::string& reason);
std::vector<uint8_t> EncodeAck(const Ack& ack);
std::vector<uint8_t> EncodeOutOfStep(uint32_t nFrame, uint64_t nItem);
std::vector<uint8_t> EncodeBye(uint8_t nReason);

// Packs the items of the stream, each answer against the last one to its question.
class Packer {
public:
    // Starts an ITEMS message whose first item has this index.
    void Begin(uint64_t nFirstItem);
    void Add(const Item& item);
    void AddAnswer(const replay::Answer& answer);
    int Count() const { return m_nCount; }
    size_t Bytes() const { return m_body.size(); }
    // The message, and a fresh start for the next.
    std::vector<uint8_t> Finish();

private:
    replay::Answer m_last[replay::Q_COUNT];
    replay::Answer m_scratch;
    std::vector<uint8_t> m_body;
    uint64_t m_nFirst = 0;
    int m_nCount = 0;
};

// Reads messages; the answers of ITEMS against what it read before.
class Unpacker {
public:
    // False with a sentence when the bytes are not a message this side can use; nothing of a
    // refused message is kept, and the packing state is as before it.
    bool Decode(const uint8_t* pData, size_t nSize, Message* pMessage, std::string* pError);

private:
    replay::Answer m_last[replay::Q_COUNT];
    replay::Answer m_scratch;
    uint64_t m_nNextItem = 0;
};

// What differs between this side's hello and the other's, as the one line both print ("Stage02.bmp
// differs", "the other side has version 1.1.0"); empty when they agree.
std::string CompareHellos(const Hello& here, const Hello& there);

}  // namespace net
