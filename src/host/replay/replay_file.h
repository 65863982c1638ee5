// The replay file: a header that names the program and the data a game was played with, then
// every answer the host gave the game, in the order the game asked. The answers are packed
// against the last answer to the same question and deflated, so the long runs of identical key
// snapshots and clock readings of a game take almost no room.
//
//   magic "CORVALE-REPLAY\n" and a 0 byte (16 bytes)
//   u32 format version
//   u8 length + the game's version
//   u16 count of data files, each: u8 name length + name, i64 size (-1: missing), u64 digest
//   u8 count of the game's settings, each: u8 name length + name, i64 value
//   a zlib stream of answers, ending with an end tag when the game ended in the record
//
// Numbers are little-endian. The writer flushes the stream now and then, so a record cut off
// by a crash still reads up to its last flush.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/replay/answer.h"

namespace replay {

constexpr uint32_t kFormatVersion = 1;

// The question's name for messages ("the clock", "a keyboard read").
const char* QuestionName(int nQuestion);

struct DataDigest {
    std::string name;
    int64_t nSize = -1;  // -1: the file was not there
    uint64_t nDigest = 0;
};

// A setting of the game that changes how it plays (the camera's pan step): the recorded game's
// are put back before it is played back.
struct Setting {
    std::string name;
    int64_t nValue = 0;
};

struct Header {
    uint32_t nFormat = kFormatVersion;
    std::string gameVersion;
    std::vector<DataDigest> data;
    std::vector<Setting> settings;
};

// FNV-1a, 64 bits: enough to tell one data file from another.
uint64_t Digest(const uint8_t* pData, size_t nSize, uint64_t nSeed = 0xcbf29ce484222325ULL);
// The size and digest of a file; nSize -1 when it cannot be read.
DataDigest DigestFile(const std::string& dir, const std::string& name);
// Empty when the data are the same; otherwise what differs, file by file, for a message.
std::string CompareData(const std::vector<DataDigest>& recorded,
                        const std::vector<DataDigest>& here);

class Writer {
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Creates the file and writes the header; false with a message when it cannot.
    bool Open(const std::string& path, const Header& header, std::string* pError);
    bool IsOpen() const;
    void Write(const Answer& answer);
    // Everything written so far reaches the file.
    void Flush();
    // Writes the end tag and closes the file. Safe to call twice, or on a writer never opened.
    void Finish();
    // False once a write failed (a full disk): the record stops there, the game goes on.
    bool Healthy() const;
    long long Answers() const;

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

class Reader {
public:
    enum Result {
        READ_OK,
        READ_END,      // the record's end: the game ended here
        READ_CUT,      // the file stops before its end (cut off)
        READ_DAMAGED,  // the bytes make no sense from here on
    };

    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens the file and reads its header: false with a message naming the problem when the
    // file is not a replay or is of another format version.
    bool Open(const std::string& path, std::string* pError);
    // The same from bytes in memory (the fuzzer's input).
    bool OpenBytes(const uint8_t* pData, size_t nSize, std::string* pError);
    const Header& GetHeader() const;
    // The next answer; anything but READ_OK ends the record.
    Result Read(Answer* pAnswer);
    // The next answer without taking it.
    Result Peek(Answer* pAnswer);
    long long Answers() const;

private:
    bool OpenHeader(std::string* pError);
    struct State;
    std::unique_ptr<State> m_pState;
};

}  // namespace replay
