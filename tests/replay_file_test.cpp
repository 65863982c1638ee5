// The replay file: answers come back exactly as written, long runs of repeated answers take
// almost no room, and a file of another version, cut off or damaged is refused or ends cleanly.
#include "host/replay/replay_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using replay::Answer;
using replay::Reader;

// Copies the values in order and sets nCount to their number. The list must fit anValue; the
// longest one built here is the kMaxValues list from Keys.
Answer Make(int nQuestion, std::vector<int64_t> values) {
    Answer a;
    a.nQuestion = nQuestion;
    a.nCount = static_cast<int>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        a.anValue[i] = values[i];
    return a;
}

// Builds a full keyboard answer: slot 0 holds the call's result and slot 1 + k the state of key k,
// so key 0x39 lands in slot 0x3A. A key number must stay below kMaxValues - 1. 0x80 is the bit
// DirectInput sets for a key that is down.
Answer Keys(int nResult, std::vector<int> down) {
    std::vector<int64_t> values(replay::kMaxValues, 0);
    values[0] = nResult;
    for (int k : down)
        values[1 + k] = 0x80;
    return Make(replay::Q_READ_KEYBOARD, values);
}

// Compares only the first nCount values; what lies beyond them in anValue is not part of the
// answer.
bool Same(const Answer& a, const Answer& b) {
    if (a.nQuestion != b.nQuestion || a.nCount != b.nCount)
        return false;
    for (int i = 0; i < a.nCount; ++i) {
        if (a.anValue[i] != b.anValue[i])
            return false;
    }
    return true;
}

std::string TempPath(const std::string& name) {
    // Unique to the process: other builds may run this test at the same time.
    return testing::TempDir() + "/replay_file_test_" + std::to_string(getpid()) + "_" + name;
}

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

replay::Header TestHeader() {
    replay::Header h;
    h.gameVersion = "1.2.3";
    // The second file has size -1, the mark of a file that was not there, and the digest's eight
    // bytes all differ, so a byte lost or swapped on the way would show.
    h.data = {{"Stage01.bmp", 1234, 0x1122334455667788ULL}, {"gone.wav", -1, 0}};
    h.settings = {{"pan_step", 16}, {"negative", -5}};
    return h;
}

// Returns void because ASSERT_TRUE needs it. A failed open leaves only this function, and the
// calling test goes on.
void WriteRecord(const std::string& path, const std::vector<Answer>& answers) {
    replay::Writer w;
    std::string error;
    ASSERT_TRUE(w.Open(path, TestHeader(), &error)) << error;
    for (const Answer& a : answers)
        w.Write(a);
    w.Finish();
    EXPECT_TRUE(w.Healthy());
}

// Answers of every shape the packing knows: repeats, steps by one, a few keys changing among
// 256, every value changing, both signs, the clock wrapping, the extremes of 64 bits.
std::vector<Answer> VariedAnswers() {
    std::vector<Answer> v;
    v.push_back(Make(replay::Q_CREATE_WINDOW, {1}));
    v.push_back(Make(replay::Q_CLOCK, {0}));
    v.push_back(Make(replay::Q_CLOCK, {0}));
    v.push_back(Make(replay::Q_CLOCK, {1}));
    v.push_back(Make(replay::Q_CLOCK, {17}));
    // The largest 32-bit clock reading followed by 0 is the wrap; the value is stored in 64 bits,
    // so it must come back as 4294967295 and not as -1.
    v.push_back(Make(replay::Q_CLOCK, {0xFFFFFFFF}));
    v.push_back(Make(replay::Q_CLOCK, {0}));
    v.push_back(Make(replay::Q_CALENDAR, {INT64_MAX}));
    v.push_back(Make(replay::Q_CALENDAR, {INT64_MIN}));
    v.push_back(Make(replay::Q_CURSOR, {-5, 480}));
    v.push_back(Make(replay::Q_CURSOR, {-6, 481}));
    v.push_back(Keys(0, {}));
    v.push_back(Keys(0, {0x39}));
    v.push_back(Keys(0, {0x39, 0xC8}));
    // The cast makes the failure code a negative int, so slot 0 carries a negative 64-bit value
    // while all the keys are up.
    v.push_back(Keys(static_cast<int>(0x8007001E), {}));
    // The same question with a single value: the count may change from one answer to the next,
    // here from kMaxValues to 1 and back.
    v.push_back(Make(replay::Q_READ_KEYBOARD, {0x7FFFFFFF}));
    v.push_back(Keys(0, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}));
    v.push_back(Make(replay::Q_GET_MESSAGE, {1, 3, 27, 0}));
    v.push_back(Make(replay::Q_GET_MESSAGE, {0, 5, 0, -1}));
    v.push_back(Make(replay::Q_MUSIC_PORTS, {1, 0, 1, 0x81, 1}));
    // Two values after five for the same question, so the reader must take the count from the
    // record and not from the question.
    v.push_back(Make(replay::Q_MUSIC_PORTS, {0, -1}));
    v.push_back(Make(replay::Q_OPEN_AUDIO, {1, 44100, 0x8010, 2}));
    v.push_back(Make(replay::Q_VOICE_PLAYING, {7, 1}));
    v.push_back(Make(replay::Q_VOICE_PLAYING, {7, 1}));
    v.push_back(Make(replay::Q_VOICE_PLAYING, {8, 0}));
    return v;
}

TEST(ReplayFileTest, AnswersComeBackAsWrittenWithTheHeader) {
    const std::string path = TempPath("round.replay");
    const std::vector<Answer> answers = VariedAnswers();
    WriteRecord(path, answers);

    Reader r;
    std::string error;
    ASSERT_TRUE(r.Open(path, &error)) << error;
    EXPECT_EQ(r.GetHeader().nFormat, replay::kFormatVersion);
    EXPECT_EQ(r.GetHeader().gameVersion, "1.2.3");
    ASSERT_EQ(r.GetHeader().data.size(), 2u);
    EXPECT_EQ(r.GetHeader().data[0].name, "Stage01.bmp");
    EXPECT_EQ(r.GetHeader().data[0].nSize, 1234);
    EXPECT_EQ(r.GetHeader().data[0].nDigest, 0x1122334455667788ULL);
    EXPECT_EQ(r.GetHeader().data[1].nSize, -1);
    ASSERT_EQ(r.GetHeader().settings.size(), 2u);
    EXPECT_EQ(r.GetHeader().settings[0].name, "pan_step");
    EXPECT_EQ(r.GetHeader().settings[0].nValue, 16);
    EXPECT_EQ(r.GetHeader().settings[1].nValue, -5);

    Answer a;
    Answer peeked;
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE("answer " + std::to_string(i));
        // Peek must leave the answer in place: the Read after it has to return the same one, and
        // both are held against the written list.
        ASSERT_EQ(r.Peek(&peeked), Reader::READ_OK);
        ASSERT_EQ(r.Read(&a), Reader::READ_OK);
        EXPECT_TRUE(Same(a, answers[i]));
        EXPECT_TRUE(Same(peeked, answers[i]));
    }
    EXPECT_EQ(r.Read(&a), Reader::READ_END);
    // Reading past the end is repeatable: the second call gives READ_END again.
    EXPECT_EQ(r.Read(&a), Reader::READ_END);
    // Neither the peeks nor the two reads at the end may be counted, only the answers handed out
    // by Read.
    EXPECT_EQ(r.Answers(), static_cast<long long>(answers.size()));
    std::remove(path.c_str());
}

TEST(ReplayFileTest, RepeatedKeysAndClockStepsTakeAlmostNoRoom) {
    // Half an hour of a busy loop: a message peek, a clock reading and a keyboard read, a
    // million times over, the clock moving by 0 or 1 and the keys changing now and then.
    const std::string path = TempPath("compact.replay");
    {
        replay::Writer w;
        std::string error;
        ASSERT_TRUE(w.Open(path, TestHeader(), &error)) << error;
        uint32_t nClock = 0;
        for (int i = 0; i < 1000000; ++i) {
            w.Write(Make(replay::Q_PEEK_MESSAGE, {0, 0}));
            // The clock moves on every third turn, so two of three readings repeat the one before.
            nClock += (i % 3 == 0) ? 1 : 0;
            w.Write(Make(replay::Q_CLOCK, {nClock}));
            // The key flips every 5000 turns: up for turns 0 to 4999, down for 5000 to 9999, and
            // so on. Between flips each keyboard answer equals the last.
            w.Write(Keys(0, (i / 5000) % 2 ? std::vector<int>{0x39} : std::vector<int>{}));
        }
        w.Finish();
    }
    const size_t nBytes = ReadAll(path).size();
    // 65536 bytes for three million answers is about 46 answers to a byte, which storing each
    // answer apart could not reach.
    EXPECT_LT(nBytes, 64u * 1024u) << "three million answers took " << nBytes << " bytes";

    Reader r;
    std::string error;
    ASSERT_TRUE(r.Open(path, &error)) << error;
    Answer a;
    long long n = 0;
    while (r.Read(&a) == Reader::READ_OK)
        ++n;
    // A small file alone would prove little; the count shows that no repeated answer was dropped
    // to get there.
    EXPECT_EQ(n, 3000000);
    std::remove(path.c_str());
}

TEST(ReplayFileTest, FlushedAnswersCanBeReadWhileTheGameGoesOn) {
    const std::string path = TempPath("flushed.replay");
    replay::Writer w;
    std::string error;
    ASSERT_TRUE(w.Open(path, TestHeader(), &error)) << error;
    const std::vector<Answer> answers = VariedAnswers();
    for (const Answer& a : answers)
        w.Write(a);
    // After Flush the file must hold every answer so far, though the writer is still open and
    // Finish has not run.
    w.Flush();

    Reader r;
    ASSERT_TRUE(r.Open(path, &error)) << error;
    Answer a;
    for (size_t i = 0; i < answers.size(); ++i) {
        ASSERT_EQ(r.Read(&a), Reader::READ_OK) << i;
        EXPECT_TRUE(Same(a, answers[i])) << i;
    }
    // No end yet: as far as the file goes, it is cut off.
    EXPECT_EQ(r.Read(&a), Reader::READ_CUT);
    w.Finish();
    std::remove(path.c_str());
}

TEST(ReplayFileTest, HeadersThatAreNotThisFormatAreRefusedByName) {
    const std::string path = TempPath("header.replay");
    WriteRecord(path, VariedAnswers());
    // The good file is kept in memory and each case changes or shortens a copy, so the reader gets
    // its bytes through OpenBytes and no file is needed.
    const std::string good = ReadAll(path);
    std::remove(path.c_str());

    std::string otherVersion = good;
    // Setting this one byte to 2 makes the reader report version 2, so kFormatVersion must be some
    // other number for the case to mean anything.
    otherVersion[16] = 2;  // the format version follows the 16-byte magic
    std::string otherMagic = good;
    otherMagic[0] = 'X';

    // The cuts follow the header's layout: 18 bytes are the magic and two bytes more, 30 end
    // further on in the header. Empty input has no magic at all, so it counts as no replay and not
    // as a cut one.
    const struct {
        const char* szName;
        std::string bytes;
        const char* szMessage;
    } kCases[] = {
        {"another format version", otherVersion, "format version 2"},
        {"not a replay", otherMagic, "not a Corvale replay"},
        {"empty", "", "not a Corvale replay"},
        {"cut in the version", good.substr(0, 18), "cut off in its header"},
        {"cut in the data list", good.substr(0, 30), "cut off in its header"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szName);
        Reader r;
        std::string error;
        EXPECT_FALSE(
            r.OpenBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &error));
        EXPECT_NE(error.find(c.szMessage), std::string::npos) << error;
    }
}

// Reads a record from bytes: how it ended and how many answers matched the written ones.
Reader::Result ReadBack(const std::string& bytes, const std::vector<Answer>& written,
                        size_t* pnMatching, bool* pbOpened) {
    Reader r;
    std::string error;
    *pnMatching = 0;
    *pbOpened = r.OpenBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error);
    // A record that does not open also returns READ_DAMAGED, so callers look at *pbOpened first to
    // tell a refused header from damage among the answers.
    if (!*pbOpened)
        return Reader::READ_DAMAGED;
    Answer a;
    bool bMatching = true;
    // Damaged bytes may decode to more answers than were written, so the loop allows for that but
    // has a limit: 25 written answers allow 350 reads before the test fails instead of hanging.
    for (size_t n = 0; n < 10 * written.size() + 100; ++n) {
        const Reader::Result result = r.Read(&a);
        if (result != Reader::READ_OK)
            return result;
        // Once one answer differs, bMatching stays false, so the count is the length of the
        // matching beginning and later chance matches add nothing. The check on n comes first
        // because it guards written[n].
        bMatching = bMatching && n < written.size() && Same(a, written[n]);
        if (bMatching)
            ++*pnMatching;
    }
    ADD_FAILURE() << "the reader never stopped";
    return Reader::READ_OK;
}

TEST(ReplayFileTest, ACutOffRecordGivesWhatItHoldsThenSaysSo) {
    const std::string path = TempPath("cut.replay");
    const std::vector<Answer> answers = VariedAnswers();
    WriteRecord(path, answers);
    const std::string whole = ReadAll(path);
    std::remove(path.c_str());

    size_t nLastMatching = 0;
    // Tries each length from nothing to the whole file, so the cut falls once at every byte of the
    // header, the answers and the ending.
    for (size_t nLength = 0; nLength <= whole.size(); ++nLength) {
        SCOPED_TRACE("cut at " + std::to_string(nLength) + " of " + std::to_string(whole.size()));
        size_t nMatching = 0;
        bool bOpened = false;
        const Reader::Result result =
            ReadBack(whole.substr(0, nLength), answers, &nMatching, &bOpened);
        // A cut inside the header is refused at opening, which leaves no answers to judge.
        if (!bOpened)
            continue;
        // Whatever it gives is the record's beginning, never something else.
        if (nLength < whole.size() && result != Reader::READ_END) {
            // A shortened record that has not reached its end must say it was cut; READ_DAMAGED
            // here would blame bytes that are sound.
            EXPECT_EQ(result, Reader::READ_CUT);
        } else {
            // Only the stream's closing checksum may be missing from a record read to its end.
            EXPECT_GE(nLength + 4, whole.size());
            EXPECT_EQ(result, Reader::READ_END);
            EXPECT_EQ(nMatching, answers.size());
        }
        // One byte more may complete an answer but never cost one, so the count cannot fall as the
        // length grows.
        EXPECT_GE(nMatching, nLastMatching);
        nLastMatching = nMatching;
    }
}

TEST(ReplayFileTest, DamagedBytesEndTheRecordWithoutHarm) {
    const std::string path = TempPath("damaged.replay");
    const std::vector<Answer> answers = VariedAnswers();
    WriteRecord(path, answers);
    const std::string whole = ReadAll(path);
    std::remove(path.c_str());

    int nNoticed = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        // For each byte the masks flip its lowest bit, its highest bit and all eight, one at a
        // time on a fresh copy.
        for (const uint8_t nFlip : {0x01, 0x80, 0xFF}) {
            std::string bytes = whole;
            bytes[i] = static_cast<char>(bytes[i] ^ nFlip);
            size_t nMatching = 0;
            bool bOpened = false;
            const Reader::Result result = ReadBack(bytes, answers, &nMatching, &bOpened);
            // Damage counts as noticed when the header is refused, the reader says so, or fewer
            // answers match than were written. A record that ends early or with a changed answer
            // falls under the last.
            if (!bOpened || result == Reader::READ_DAMAGED || nMatching < answers.size())
                ++nNoticed;
        }
    }
    // Most damage shows; the rest still reads as some record, and none of it hangs or crashes.
    EXPECT_GT(nNoticed, static_cast<int>(whole.size()));
}

TEST(ReplayFileTest, DataDifferencesAreNamedFileByFile) {
    const std::vector<replay::DataDigest> recorded = {
        {"Back.bmp", 10, 1}, {"Stage01.bmp", 20, 2}, {"1.wav", 30, 3}, {"old.Spr", -1, 0}};
    // Equal lists give an empty text, even with old.Spr missing on both sides: a file absent then
    // and now is no difference.
    EXPECT_EQ(replay::CompareData(recorded, recorded), "");

    // One entry for each outcome: the same, another digest at the same size, gone since (size -1),
    // there now but not then, and not in the record at all.
    const std::vector<replay::DataDigest> here = {{"Back.bmp", 10, 1},
                                                  {"Stage01.bmp", 20, 9},
                                                  {"1.wav", -1, 0},
                                                  {"old.Spr", 5, 4},
                                                  {"new.bmp", 1, 1}};
    const std::string differences = replay::CompareData(recorded, here);
    EXPECT_EQ(differences.find("Back.bmp"), std::string::npos) << differences;
    EXPECT_NE(differences.find("Stage01.bmp differs"), std::string::npos) << differences;
    EXPECT_NE(differences.find("1.wav is missing here"), std::string::npos) << differences;
    EXPECT_NE(differences.find("old.Spr was missing when the game was recorded"), std::string::npos)
        << differences;
    EXPECT_NE(differences.find("new.bmp was not part of the recorded game"), std::string::npos)
        << differences;
}

TEST(ReplayFileTest, DigestsTellFilesApart) {
    const std::string dir = testing::TempDir();
    const std::string name = "replay_file_test_digest_" + std::to_string(getpid()) + ".bin";
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before DigestFile reads it.
    std::ofstream(dir + "/" + name, std::ios::binary) << "Corvale";
    const replay::DataDigest first = replay::DigestFile(dir, name);
    EXPECT_EQ(first.nSize, 7);
    // Same length, with only the last letter changed: the size cannot tell the two files apart, so
    // the digest has to.
    std::ofstream(dir + "/" + name, std::ios::binary) << "Corvalf";
    const replay::DataDigest second = replay::DigestFile(dir, name);
    EXPECT_EQ(second.nSize, 7);
    EXPECT_NE(second.nDigest, first.nDigest);
    std::remove((dir + "/" + name).c_str());
    // With the file removed, DigestFile reports size -1, the mark that CompareData reads as
    // missing.
    EXPECT_EQ(replay::DigestFile(dir, name).nSize, -1);
}

}  // namespace
