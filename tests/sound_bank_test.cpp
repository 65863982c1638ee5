// The sound bank on the test host: WAV files written by sox and decoded by sox for comparison,
// WAV files crafted byte by byte, slot semantics on the driven clock, and the teardown after any
// error.
#include "platform/sound_bank.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/globals.h"
#include "fixture_files.h"
#include "game_reset.h"
#include "test_host.h"

namespace {

using fixture::Bytes;
using fixture::ExtensibleWaveFormat;
using fixture::Pcm16;
using fixture::RiffFile;
using fixture::WaveChunk;
using fixture::WaveFormat;
using fixture::WriteFile;

// The title expected on every message box of the effects side; the tests compare it whole.
const char kCaption[] = "다이렉트 사운드";

// Little-endian read. The top byte is cast before its shift because a value from 0x80 up, shifted
// by 24, does not fit a signed int. The caller must make sure four bytes exist at i.
uint32_t Get32(const Bytes& b, size_t i) {
    return b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<uint32_t>(b[i + 3]) << 24;
}

// Works on its own copy, so the caller's bytes keep their length. An n beyond the size would pad
// with zeros instead of cutting.
Bytes Prefix(Bytes a, size_t n) {
    a.resize(n);
    return a;
}

// The first argument is taken by value and returned longer, so one format can be extended in
// several cases without changing it.
Bytes Plus(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Samples in the test host's device format, 22050 Hz signed 16-bit mono: they pass unchanged.
const std::vector<int16_t> kSamples = {0, 1000, -1000, 32767, -32768, 12345, -54, 7};

// Tag 1 (PCM), one channel, 22050 Hz, 16 bits: the 16-byte form with no cbSize field, which some
// cases extend and others cut.
Bytes PcmFormat() {
    return WaveFormat(1, 1, 22050, 16);
}
Bytes PcmData() {
    return WaveChunk("data", Pcm16(kSamples));
}

// Joins byte pairs low byte first; the cast brings back the sign, so 00 80 becomes -32768. An odd
// byte at the end is dropped by the division.
std::vector<int16_t> ToSamples(const Bytes& b) {
    std::vector<int16_t> v(b.size() / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
    return v;
}

// Binary mode keeps each byte as it is. A file that cannot be opened gives an empty result and no
// error, so callers check the size or what they find in it.
Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Offset of a top-level sub-chunk of a RIFF file, or 0.
size_t FindChunk(const Bytes& b, const char* szId) {
    // The first 12 bytes are the RIFF id, its size and the form type. Sub-chunks start behind
    // them, which is why 0 can stand for "not found".
    size_t i = 12;
    while (i + 8 <= b.size()) {
        if (std::equal(szId, szId + 4, b.begin() + static_cast<long>(i)))
            return i;
        const uint32_t n = Get32(b, i + 4);
        // Skips the 8-byte header, the body and the pad byte of an odd body: a 23-byte chunk moves
        // i on by 32. Without the pad the next id would be read one byte early.
        i += 8 + n + (n & 1);
    }
    return 0;
}

// Gives each test a reset game and a directory of its own for the files it makes. Write stores
// crafted bytes there, Sox creates or converts files, and SoxDecode supplies the samples that the
// bank's voices are compared with.
class SoundBankTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGame();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char szDir[] = "/tmp/corvale_wav_XXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        m_Dir = szDir;
    }
    void TearDown() override {
        const std::string cmd = "rm -rf '" + m_Dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }

    std::string Write(const Bytes& b) {
        // The counter gives each call a new name, so the cases that run in one test do not
        // overwrite each other's files.
        const std::string path = Path("crafted" + std::to_string(m_nFiles++) + ".wav");
        EXPECT_TRUE(WriteFile(path, b)) << path;
        return path;
    }

    void Sox(const std::string& args) {
        // -D turns dithering off and -R makes sox's random numbers repeatable. Dither noise would
        // break the comparisons that allow a difference of 0 or 1.
        const std::string cmd = "sox -D -R " + args + " 2>/dev/null";
        // A fatal failure here leaves only this function and the caller runs on. After a failed
        // decode, SoxDecode reads an empty file and the size check in the test stops it.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // sox's own decoding of a file, into the test host's device format.
    std::vector<int16_t> SoxDecode(const std::string& path) {
        const HostAudioFormat f = testhost::AudioFormat();
        // The sox options below are fixed to signed 16-bit little-endian, so the host has to use
        // just that format for the samples to be comparable.
        EXPECT_EQ(f.wFormat, AUDIO_S16LSB);
        const std::string raw = path + ".raw";
        // Channels and rate follow the host's format, so sox does the same mixing down and
        // resampling as the bank's side. Raw output has no header, and the whole file can be read
        // as samples.
        Sox("'" + path + "' -t raw -e signed-integer -b 16 -L -c " + std::to_string(f.nChannels) +
            " '" + raw + "' rate -v " + std::to_string(f.nFrequency));
        return ToSamples(ReadFile(raw));
    }

    // Returning all texts in order lets a test check with one comparison both what was said and
    // that nothing else was.
    std::vector<std::string> Texts() const {
        std::vector<std::string> v;
        for (const auto& b : testhost::MessageBoxes())
            v.push_back(b.text);
        return v;
    }

    std::string m_Dir;
    int m_nFiles = 0;
};

// ---- Files written by sox ----

struct SoxCase {
    // Also used as the file name inside single quotes on a shell command line, so it may hold
    // spaces and brackets but no quote or slash.
    const char* szName;
    const char* szFormat;  // sox's output options
    // Arguments of sox's synth effect, one wave per channel: "sine 440 sine 700" puts a different
    // tone in each channel of a stereo file.
    const char* szSynth;   // what is played
    int nRate;
    bool bListChunk;  // a LIST chunk of odd size is put between "fmt " and "data"
    // Largest sample difference where no resampling happens; -1: resampled. Where the sample
    // format changes, SDL converts through floats scaled by 32767 and sox by 32768: one step.
    int nTolerance;
};

// The rate decides how a row is judged: 22050 Hz is the device's own rate and is compared sample
// by sample, the others by length and correlation. Stereo at 22050 Hz is allowed one step because
// two channels are mixed into one, which may round differently.
const SoxCase kSoxCases[] = {
    {"16-bit mono", "-b 16 -e signed-integer -c 1", "sine 440", 22050, false, 0},
    {"8-bit unsigned mono", "-b 8 -e unsigned-integer -c 1", "sine 440", 22050, false, 1},
    {"16-bit mono with a LIST chunk", "-b 16 -e signed-integer -c 1", "sine 440", 22050, true, 0},
    {"16-bit stereo", "-b 16 -e signed-integer -c 2", "sine 440 sine 700", 22050, false, 1},
    {"24-bit mono (extensible)", "-b 24 -e signed-integer -c 1", "sine 440", 22050, false, 1},
    {"32-bit integer mono", "-b 32 -e signed-integer -c 1", "sine 440", 22050, false, 1},
    {"32-bit float mono", "-b 32 -e floating-point -c 1", "sine 440", 22050, false, 1},
    {"16-bit mono 11025 Hz", "-b 16 -e signed-integer -c 1", "sine 440", 11025, false, -1},
    {"16-bit mono 44100 Hz", "-b 16 -e signed-integer -c 1", "sine 440", 44100, false, -1},
    {"8-bit unsigned stereo 11025 Hz", "-b 8 -e unsigned-integer -c 2", "sine 300 sine 500", 11025,
     false, -1},
    {"16-bit stereo 44100 Hz with a LIST chunk", "-b 16 -e signed-integer -c 2",
     "sine 440 sine 620", 44100, true, -1},
};

// The best normalised correlation of two signals over small shifts.
double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    // The result lies between -1 and 1 and does not depend on loudness: the same signal at half
    // volume still scores 1. Starting at -1 makes two silent or empty signals fail the test's
    // threshold.
    double dBest = -1;
    // Resampling filters may delay the signal by a few samples, so the best of nine shifts counts.
    for (int nLag = -4; nLag <= 4; ++nLag) {
        double dAB = 0, dAA = 0, dBB = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const long j = static_cast<long>(i) + nLag;
            // Samples without a partner at this shift are left out of all three sums, so the
            // overlap alone is scored and a shift costs nothing by itself.
            if (j < 0 || j >= static_cast<long>(b.size()))
                continue;
            dAB += static_cast<double>(a[i]) * b[j];
            dAA += static_cast<double>(a[i]) * a[i];
            dBB += static_cast<double>(b[j]) * b[j];
        }
        // With silence on either side the quotient would divide by zero.
        if (dAA > 0 && dBB > 0)
            dBest = std::max(dBest, dAB / std::sqrt(dAA * dBB));
    }
    return dBest;
}

// Each case goes from a sox-made file through two decoders, sox's and the bank's, and the two
// results are compared in the device's format.
TEST_F(SoundBankTest, FilesWrittenBySoxDecodeAsSoxDecodesThem) {
    for (const SoxCase& c : kSoxCases) {
        SCOPED_TRACE(c.szName);
        // SetUp runs once for the whole test, so every case has to start from a reset of its own.
        ResetGame();
        const std::string path = Path(std::string(c.szName) + ".wav");
        // -n means no input file; synth makes the sound. Half volume keeps the wave well away from
        // the limits, where clipping could hide or cause differences.
        Sox("-n -r " + std::to_string(c.nRate) + " " + c.szFormat + " '" + path + "' synth 0.3 " +
            c.szSynth + " vol 0.5");
        if (c.bListChunk) {
            Bytes b = ReadFile(path);
            const size_t nData = FindChunk(b, "data");
            // An offset of 0 means the chunk was not found, and inserting there would put the LIST
            // chunk in front of the RIFF header.
            ASSERT_GT(nData, 0u);
            Bytes info = {'I', 'N', 'F', 'O'};
            const Bytes comment = WaveChunk("ICMT", {'C', 'o', 'r', 'v', 'a', 'l', 'e', 0, 'x'});
            info.insert(info.end(), comment.begin(), comment.end());
            info.push_back('!');  // an odd size: the chunk is padded
            // INFO is 4 bytes, the comment chunk 8 + 9 + 1 = 18 and the mark 1, together 23. With
            // an even size the case would no longer test the pad byte.
            ASSERT_EQ(info.size() % 2, 1u);
            const Bytes list = WaveChunk("LIST", info);
            b.insert(b.begin() + static_cast<long>(nData), list.begin(), list.end());
            // The RIFF size counts everything after its own 8-byte header, so it grows with the
            // inserted chunk and must be written again, low byte first. A stale size would place
            // the end of the data outside the RIFF chunk.
            const uint32_t nRiff = static_cast<uint32_t>(b.size() - 8);
            for (int i = 0; i < 4; ++i)
                b[4 + i] = static_cast<uint8_t>(nRiff >> (8 * i));
            ASSERT_TRUE(WriteFile(path, b)) << path;
        }
        const std::vector<int16_t> expected = SoxDecode(path);
        // 0.3 s at 22050 Hz is about 6615 samples. Without this check a failed decode on both
        // sides would compare two empty lists as equal.
        ASSERT_GT(expected.size(), 1000u);

        CSoundBank bank(nullptr);
        // Slots must exist before a file is loaded, since a load into a slot outside the bank is
        // ignored without a message.
        bank.SetSlotCount(8);
        bank.LoadWav(path.c_str(), 3);
        ASSERT_TRUE(Texts().empty()) << Texts()[0];
        const std::vector<int16_t> got = ToSamples(testhost::VoiceSamples(3));

        if (c.nTolerance >= 0) {
            // Fatal because the loop below indexes expected by the size of got.
            ASSERT_EQ(got.size(), expected.size());
            int nWorst = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                nWorst = std::max(nWorst, std::abs(got[i] - expected[i]));
            }
            EXPECT_LE(nWorst, c.nTolerance);
        } else {
            // Resampling filters differ a little; the sound must be the same sound.
            const double dLength = static_cast<double>(got.size()) / expected.size();
            // One per cent of about 6615 samples leaves room for some 66 at the ends, while a
            // wrong rate would be off by a factor of two.
            EXPECT_NEAR(dLength, 1.0, 0.01);
            EXPECT_GT(Correlation(got, expected), 0.995);
        }
    }
}

// ---- Crafted files ----

struct CraftedCase {
    const char* szName;
    Bytes bytes;
    const char* szText;           // the message, or null when the file loads
    std::vector<int16_t> loaded;  // what the slot then holds
};

// The cases fall into two groups: files that load despite an oddity, with the samples they must
// give, and files that are refused, with the message of the stage that stops them: the RIFF
// header, finding fmt, finding data, reading the format, or creating the buffer.
std::vector<CraftedCase> CraftedCases() {
    const Bytes fmt = WaveChunk("fmt ", PcmFormat());
    const Bytes data = PcmData();
    const std::vector<int16_t> kHead(kSamples.begin(), kSamples.begin() + 3);
    // The chunk's header claims 1000 bytes but only the 16 of kSamples follow; all eight samples
    // must still load.
    Bytes truncated = RiffFile({fmt, WaveChunk("data", Pcm16(kSamples), 1000)});
    Bytes oddRiffSize = RiffFile({fmt, data});
    oddRiffSize[4] = 0xFF;  // a RIFF size far beyond the file
    oddRiffSize[5] = 0xFF;
    oddRiffSize[6] = 0xFF;
    oddRiffSize[7] = 0x7F;
    Bytes cutInSample = RiffFile({fmt, data});
    // The data shrinks from 16 bytes to 15, which is seven whole samples, so the expected list
    // lacks the last value.
    cutInSample.pop_back();  // half a sample at the end is not a sample
    // The JUNK chunk takes 8 + 3 + 1 = 12 bytes in front of the RIFF id, so the loader has to look
    // for RIFF beyond offset 0 and respect the pad byte to find it.
    const Bytes junkFirst = Plus(WaveChunk("JUNK", {1, 2, 3}), RiffFile({fmt, data}));
    return {
        {"plain 16-byte format", RiffFile({fmt, data}), nullptr, kSamples},
        {"data before fmt", RiffFile({data, fmt}), nullptr, kSamples},
        {"18-byte PCM format", RiffFile({WaveChunk("fmt ", Plus(PcmFormat(), {0, 0})), data}),
         nullptr, kSamples},
        {"40-byte PCM format",
         RiffFile({WaveChunk("fmt ", Plus(PcmFormat(), Bytes(24, 0xAB))), data}), nullptr,
         kSamples},
        {"extensible PCM format",
         RiffFile({WaveChunk("fmt ", ExtensibleWaveFormat(1, 1, 22050, 16)), data}), nullptr,
         kSamples},
        {"odd-sized chunk before data",
         RiffFile({fmt, WaveChunk("junk", {9, 9, 9}), WaveChunk("fact", {1, 0, 0, 0}), data}),
         nullptr, kSamples},
        {"a chunk before the RIFF chunk", junkFirst, nullptr, kSamples},
        {"data claims more bytes than the file holds", truncated, nullptr, kSamples},
        {"RIFF size beyond the file", oddRiffSize, nullptr, kSamples},
        {"half a sample at the end", cutInSample, nullptr,
         std::vector<int16_t>(kSamples.begin(), kSamples.end() - 1)},
        {"data of three samples", RiffFile({fmt, WaveChunk("data", Pcm16(kHead))}), nullptr, kHead},

        {"zero bytes", {}, "RIFF WAVE 화일이 아닙니다", {}},
        {"not RIFF", Plus({'R', 'I', 'F', 'X'}, Bytes(40, 0)), "RIFF WAVE 화일이 아닙니다", {}},
        {"RIFF of another form", RiffFile({fmt, data}, "AVI "), "RIFF WAVE 화일이 아닙니다", {}},
        {"header only", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, "RIFF WAVE 화일이 아닙니다", {}},
        {"no fmt", RiffFile({data}), "화일이 fmt Chunk가 아닙니다", {}},
        {"fmt behind the RIFF's declared end",
         Plus(RiffFile({data}), fmt),
         "화일이 fmt Chunk가 아닙니다",
         {}},
        {"no data",
         RiffFile({fmt, WaveChunk("LIST", {'I', 'N', 'F', 'O'})}),
         "Data Chunk가 아닙니다",
         {}},
        {"10-byte fmt",
         RiffFile({WaveChunk("fmt ", Prefix(PcmFormat(), 10)), data}),
         "화일 읽기 실패",
         {}},
        {"fmt cut by the file's end",
         Plus(Bytes{'R', 'I', 'F', 'F', 30,  0,   0,  0, 'W', 'A',
                    'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0},
              Bytes{1, 0, 1, 0}),
         "화일 읽기 실패",
         {}},
        {"float format without cbSize",
         RiffFile({WaveChunk("fmt ", WaveFormat(3, 1, 22050, 32)), data}),
         "화일 읽기 실패",
         {}},
        {"cbSize beyond the chunk",
         RiffFile(
             {WaveChunk("fmt ", Plus(WaveFormat(0xFFFE, 1, 22050, 16), {22, 0, 16, 0})), data}),
         "화일 읽기 실패",
         {}},
        {"compressed format",
         RiffFile({WaveChunk("fmt ", Plus(WaveFormat(2, 1, 22050, 4, 256), {0, 0})), data}),
         "사운드버퍼 생성실패",
         {}},
        {"64-bit float",
         RiffFile({WaveChunk("fmt ", Plus(WaveFormat(3, 1, 22050, 64), {0, 0})), data}),
         "사운드버퍼 생성실패",
         {}},
        {"extensible of an unknown sub-format",
         RiffFile({WaveChunk("fmt ", ExtensibleWaveFormat(0x55, 1, 22050, 16)), data}),
         "사운드버퍼 생성실패",
         {}},
        {"12-bit PCM",
         RiffFile({WaveChunk("fmt ", WaveFormat(1, 1, 22050, 12, 2)), data}),
         "사운드버퍼 생성실패",
         {}},
        {"no channels",
         RiffFile({WaveChunk("fmt ", WaveFormat(1, 0, 22050, 16, 2)), data}),
         "사운드버퍼 생성실패",
         {}},
        {"257 channels",
         RiffFile({WaveChunk("fmt ", WaveFormat(1, 257, 22050, 16)), data}),
         "사운드버퍼 생성실패",
         {}},
        {"rate 0",
         RiffFile({WaveChunk("fmt ", WaveFormat(1, 1, 0, 16)), data}),
         "사운드버퍼 생성실패",
         {}},
        {"rate 4 GHz",
         RiffFile({WaveChunk("fmt ", WaveFormat(1, 1, 0xFFFFFFFF, 16)), data}),
         "사운드버퍼 생성실패",
         {}},
        {"block align not the frame size",
         RiffFile({WaveChunk("fmt ", WaveFormat(1, 1, 22050, 16, 3)), data}),
         "사운드버퍼 생성실패",
         {}},
        {"empty data", RiffFile({fmt, WaveChunk("data", {})}), "사운드버퍼 생성실패", {}},
        {"data chunk header at the file's end",
         RiffFile({fmt, WaveChunk("data", {}, 5000)}),
         "사운드버퍼 생성실패",
         {}},
    };
}

TEST_F(SoundBankTest, CraftedFilesLoadOrGetTheirMessage) {
    for (const CraftedCase& c : CraftedCases()) {
        SCOPED_TRACE(c.szName);
        ResetGame();
        CSoundBank bank(nullptr);
        bank.SetSlotCount(8);
        bank.LoadWav(Write(c.bytes).c_str(), 2);
        if (c.szText == nullptr) {
            EXPECT_TRUE(Texts().empty()) << Texts()[0];
            EXPECT_EQ(ToSamples(testhost::VoiceSamples(2)), c.loaded);
            EXPECT_TRUE(bank.m_lpDS);
            // Loading alone is not enough: the slot must also reach its voice, which the play
            // count shows.
            bank.Play(2);
            EXPECT_EQ(testhost::VoicePlayCount(2), 1);
        } else {
            // Exactly one box: the teardown after the error must not bring further messages. It is
            // fatal because the next lines read element 0.
            ASSERT_EQ(testhost::MessageBoxes().size(), 1u);
            EXPECT_EQ(testhost::MessageBoxes()[0].text, c.szText);
            EXPECT_EQ(testhost::MessageBoxes()[0].caption, kCaption);
            // The effects side is gone for the rest of the run.
            EXPECT_FALSE(bank.m_lpDS);
            EXPECT_FALSE(testhost::AudioOpen());
            EXPECT_EQ(bank.m_nCount, 0);
            EXPECT_FALSE(bank.IsValidSlot(2));
        }
    }
}

// A file that is not there has a message of its own; one that exists but holds zero bytes is
// reported as not being RIFF WAVE.
TEST_F(SoundBankTest, AMissingFileCannotBeRead) {
    CSoundBank bank(nullptr);
    bank.SetSlotCount(8);
    bank.LoadWav(Path("none.wav").c_str(), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"WAV 화일을 읽을수 없음"});
    EXPECT_FALSE(bank.m_lpDS);
}

// ---- Slots ----

class SoundSlotTest : public SoundBankTest {
protected:
    void SetUp() override {
        // The base has to run first: Path and Sox below need the directory it creates.
        SoundBankTest::SetUp();
        // Half a second at the device's own rate.
        m_File = Path("half.wav");
        // 0.5 s at 22050 Hz is 11025 samples and needs no resampling, so a voice plays for 500 ms.
        // The clock steps in the tests below rely on that length.
        Sox("-n -r 22050 -b 16 -c 1 '" + m_File + "' synth 0.5 sine 440");
        m_pBank = new CSoundBank(nullptr);
        m_pBank->SetSlotCount(8);
        for (int i = 0; i < 8; ++i)
            m_pBank->LoadWav(m_File.c_str(), i);
        ASSERT_TRUE(Texts().empty());
    }
    void TearDown() override {
        // Deleting null does nothing, so a test may delete the bank itself as long as it then
        // clears the pointer.
        delete m_pBank;
        SoundBankTest::TearDown();
    }

    std::string m_File;
    CSoundBank* m_pBank = nullptr;
};

TEST_F(SoundSlotTest, PlayingIsOnAtOnceAndOffWhenTheSoundHasEnded) {
    EXPECT_EQ(m_pBank->IsPlaying(0), 0);
    m_pBank->Play(0);  // slot 0 can be played
    EXPECT_EQ(m_pBank->IsPlaying(0), 1);
    // 490 ms is just short of the 500 ms sound, and the 20 ms that follow bring the clock to 510,
    // just past its end.
    testhost::AdvanceClock(490);
    EXPECT_EQ(m_pBank->IsPlaying(0), 1);
    testhost::AdvanceClock(20);
    EXPECT_EQ(m_pBank->IsPlaying(0), 0);
}

TEST_F(SoundSlotTest, PlayingAgainRestartsTheSameVoice) {
    m_pBank->Play(7);
    // The second start at 300 ms moves the end from 500 to 800. The checks fall at 600, when only
    // a restarted voice still sounds, and at 850.
    testhost::AdvanceClock(300);
    m_pBank->Play(7);
    EXPECT_EQ(testhost::VoicePlayCount(7), 2);
    testhost::AdvanceClock(300);  // past the first start's end, not the second's
    EXPECT_EQ(m_pBank->IsPlaying(7), 1);
    testhost::AdvanceClock(250);
    EXPECT_EQ(m_pBank->IsPlaying(7), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(testhost::VoicePlayCount(i), 0);
}

TEST_F(SoundSlotTest, StopAndStopAll) {
    m_pBank->Play(1);
    m_pBank->Play(2);
    m_pBank->Stop(1);
    EXPECT_EQ(m_pBank->IsPlaying(1), 0);
    EXPECT_EQ(m_pBank->IsPlaying(2), 1);
    // Started after the single stop, so that StopAll finds two slots playing, 2 and 3, next to
    // ones that are already silent.
    m_pBank->Play(3);
    m_pBank->StopAll();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m_pBank->IsPlaying(i), 0);
}

TEST_F(SoundSlotTest, SlotsOutsideTheBankAreIgnored) {
    // With eight slots, -1 and 8 are the nearest values outside the range on either side; the
    // other two lie far from it.
    for (int nSlot : {-1, 8, 1000, INT32_MIN}) {
        m_pBank->Play(nSlot);
        m_pBank->Stop(nSlot);
        EXPECT_EQ(m_pBank->IsPlaying(nSlot), 0);
        EXPECT_FALSE(m_pBank->IsValidSlot(nSlot));
        // The file itself is good, so a message or a closed device could come only from the slot
        // number. A bad slot, unlike a bad file, must not tear the effects down.
        m_pBank->LoadWav(m_File.c_str(), nSlot);
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(testhost::VoicePlayCount(i), 0);
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(m_pBank->m_lpDS);
}

TEST_F(SoundSlotTest, AnErrorSilencesEverySlot) {
    m_pBank->Play(4);
    // The failing load goes to slot 5 while slot 4 is playing, to show that one bad file ends the
    // sound of the other slots too.
    m_pBank->LoadWav(Path("none.wav").c_str(), 5);
    EXPECT_EQ(Texts(), std::vector<std::string>{"WAV 화일을 읽을수 없음"});
    EXPECT_EQ(m_pBank->IsPlaying(4), 0);
    m_pBank->Play(4);
    // The count of 1 is from the start before the error; the Play after it must not reach the
    // voice.
    EXPECT_EQ(testhost::VoicePlayCount(4), 1);
    m_pBank->Destroy();  // a second teardown does nothing
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(SoundSlotTest, TheBankGoesWithItsDevice) {
    delete m_pBank;
    // TearDown deletes this pointer again and would otherwise free the bank twice.
    m_pBank = nullptr;
    EXPECT_FALSE(testhost::AudioOpen());
}

TEST_F(SoundBankTest, MoreSlotsThanVoicesGetAVoiceEach) {
    const std::string file = Path("short.wav");
    Sox("-n -r 22050 -b 16 -c 1 '" + file + "' synth 0.1 sine 440");
    CSoundBank bank(nullptr);
    bank.SetSlotCount(12);
    EXPECT_GE(testhost::VoiceCount(), 12);
    // Slot 11 is the last of the twelve, the one left without a voice if their number did not grow
    // with the slots.
    bank.LoadWav(file.c_str(), 11);
    bank.Play(11);
    EXPECT_EQ(bank.IsPlaying(11), 1);
    EXPECT_TRUE(Texts().empty());

    // A negative count is taken as 0, which leaves even slot 0 invalid.
    bank.SetSlotCount(-3);
    EXPECT_EQ(bank.m_nCount, 0);
    EXPECT_FALSE(bank.IsValidSlot(0));
}

TEST_F(SoundBankTest, TheGameLoadsItsSevenFilesIntoEightSlots) {
    // The eighth slot holds the first file again, which is why voices 0 and 7 must have equal
    // samples at the end.
    const char* kFiles[] = {"1.wav", "2.wav", "3.wav", "4.wav", "5.wav", "6.wav", "7.wav", "1.wav"};
    g_pSoundBank = new CSoundBank(nullptr);
    g_pSoundBank->SetSlotCount(8);
    for (int i = 0; i < 8; ++i) {
        g_pSoundBank->LoadWav((std::string(CORVALE_DATA_DIR) + "/" + kFiles[i]).c_str(), i);
    }
    EXPECT_TRUE(Texts().empty());
    for (int i = 0; i < 8; ++i) {
        g_pSoundBank->Play(i);
        EXPECT_EQ(g_pSoundBank->IsPlaying(i), 1) << "slot " << i;
    }
    EXPECT_EQ(testhost::VoiceSamples(0), testhost::VoiceSamples(7));
}

TEST_F(SoundBankTest, AMissingThirdFileLeavesTheGameSilent) {
    // 3.wav is left out on purpose. Slots 0 and 1 load, slot 2 fails and closes the device.
    for (const char* szName : {"1.wav", "2.wav", "4.wav", "5.wav", "6.wav", "7.wav"}) {
        Sox("-n -r 22050 -b 16 -c 1 '" + Path(szName) + "' synth 0.2 sine 440");
    }
    const char* kFiles[] = {"1.wav", "2.wav", "3.wav", "4.wav", "5.wav", "6.wav", "7.wav", "1.wav"};
    g_pSoundBank = new CSoundBank(nullptr);
    g_pSoundBank->SetSlotCount(8);
    for (int i = 0; i < 8; ++i)
        g_pSoundBank->LoadWav(Path(kFiles[i]).c_str(), i);
    // One message in all: the five loads after the failed one, though their files exist, must
    // neither report anything nor bring the sound back.
    EXPECT_EQ(Texts(), std::vector<std::string>{"WAV 화일을 읽을수 없음"});
    for (int i = 0; i < 8; ++i) {
        g_pSoundBank->Play(i);
        EXPECT_EQ(g_pSoundBank->IsPlaying(i), 0);
        EXPECT_EQ(testhost::VoicePlayCount(i), 0);
    }
    EXPECT_FALSE(testhost::AudioOpen());
}

TEST_F(SoundBankTest, WithoutADeviceTheGameRunsSilently) {
    // Has to come before the bank is made, because the constructor is what opens the device and
    // reports the failure.
    testhost::SetAudioAvailable(false);
    CSoundBank bank(nullptr);
    ASSERT_EQ(testhost::MessageBoxes().size(), 2u);
    EXPECT_EQ(testhost::MessageBoxes()[0].text, "객체 생성 실패");
    EXPECT_EQ(testhost::MessageBoxes()[0].caption, kCaption);
    EXPECT_EQ(testhost::MessageBoxes()[1].text, "DMUSIC: DirectSound");  // the music set-up
    // Forgets the two boxes from the constructor, so the last check sees only what the later calls
    // add, which must be nothing.
    testhost::ClearRecords();

    bank.SetSlotCount(8);
    bank.LoadWav((std::string(CORVALE_DATA_DIR) + "/1.wav").c_str(), 1);
    bank.Play(1);
    EXPECT_EQ(bank.IsPlaying(1), 0);
    bank.StopAll();
    EXPECT_TRUE(testhost::MessageBoxes().empty());
}

TEST_F(SoundBankTest, ARefusedCooperativeLevelTearsTheEffectsDown) {
    testhost::FailStep(HS_SOUND_COOPERATIVE);
    CSoundBank bank(nullptr);
    // At least one: boxes after the first are not checked here, only that the refused step is
    // reported first.
    ASSERT_GE(testhost::MessageBoxes().size(), 1u);
    EXPECT_EQ(testhost::MessageBoxes()[0].text, "모드 설정 실패");
    EXPECT_EQ(testhost::MessageBoxes()[0].caption, kCaption);
    EXPECT_FALSE(bank.m_lpDS);
    EXPECT_FALSE(testhost::AudioOpen());
}

}  // namespace
