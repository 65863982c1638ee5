// CSurface::LoadBmp on BMP files written by ImageMagick in every depth and encoding, compared
// pixel for pixel with ImageMagick's own decoding of the same file.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "test_host.h"

namespace {

// The real ImageMagick; /usr/local/bin/convert on this machine is something else.
constexpr char kConvert[] = "/usr/bin/convert";
// Compared character for character with the text of the one message box that each refused file
// raises.
constexpr char kLoadFailed[] = "그림 읽기 실패";
constexpr int kWidth = 37;  // odd, so every depth has row padding
constexpr int kHeight = 23;

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened comes back as an empty vector, just like an empty file, so a caller
// learns of it from the size.
Bytes ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening without append empties the file first. The broken-file test relies on that, as it writes
// one path again and again with contents of different lengths.
void WriteFile(const std::string& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Little-endian, as BMP stores its numbers. The top byte is widened before the shift because a
// byte promotes to int, and 128 or more shifted by 24 does not fit a signed int. The caller must
// know that four bytes lie at the offset.
uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// Overwrites in place, low byte first, and does not grow the vector: -23 passed as 0xFFFFFFE9
// becomes E9 FF FF FF.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header fields that decide how the pixels are laid out. The height is signed because a
// negative one means that the top row is stored first.
struct Header {
    uint32_t nHeaderSize;
    int nBitCount;
    uint32_t nCompression;
    int32_t nHeight;
};

// The info header follows the 14-byte file header and starts with its own size, which tells the
// two layouts apart. No length is checked, so the bytes must hold a whole header.
Header ReadHeader(const Bytes& b) {
    Header h = {U32(b, 14), 0, 0, 0};
    // The 12-byte OS/2 header has 16-bit sizes and no compression field, so nCompression keeps its
    // 0.
    if (h.nHeaderSize == 12) {
        h.nBitCount = U16(b, 24);
        h.nHeight = U16(b, 20);
    } else {
        h.nBitCount = U16(b, 28);
        h.nCompression = U32(b, 30);
        h.nHeight = static_cast<int32_t>(U32(b, 22));
    }
    return h;
}

// Channel levels that every depth, 5-bit ones included, keeps exactly.
constexpr uint8_t kLevels[5] = {0, 33, 66, 132, 255};

struct Rgb {
    uint8_t r, g, b;
};

// Reads the index as three base-5 digits, one per channel: 42 is 1, 3, 2 and gives 33, 132, 66.
// Indexes 0 to 124 give 125 different colours; from 125 on they repeat.
Rgb PaletteColour(int i) {
    return {kLevels[i / 25 % 5], kLevels[i / 5 % 5], kLevels[i % 5]};
}

// A picture of nColours colours in a diagonal pattern, or in runs of five when bRuns.
Bytes MakePicture(int nColours, bool bRuns) {
    Bytes ppm;
    // Binary PPM: after the 255 exactly one whitespace byte may stand, then the pixels follow at
    // three bytes each.
    const std::string head =
        "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    ppm.assign(head.begin(), head.end());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Without runs, neighbours in a row differ: two colours make a chequerboard. With
            // runs, the 37 pixels of a row fall into seven runs of five and a last one of two,
            // which gives MakeRle4 both long runs and a short tail.
            const int i = bRuns ? (x / 5 + y) % nColours : (x * 7 + y * 13) % nColours;
            // Spread the few colours over the cube so neighbours differ in every channel.
            const Rgb c = PaletteColour(nColours <= 16 ? (i * 37 + 5) % 125 : i);
            ppm.push_back(c.r);
            ppm.push_back(c.g);
            ppm.push_back(c.b);
        }
    }
    return ppm;
}

// The same picture with its rows stored top-down: the height turns negative.
void MakeTopDown(const std::string& from, const std::string& to) {
    Bytes b = ReadFile(from);
    // The height sits at offset 22 as a 32-bit number only in the longer header, and rows can be
    // moved as blocks only when they are uncompressed and so equally long.
    ASSERT_EQ(ReadHeader(b).nHeaderSize, 40u);
    ASSERT_EQ(ReadHeader(b).nCompression, 0u);
    const uint32_t nOffset = U32(b, 10);
    // Rows are padded to a multiple of four bytes: 37 pixels of 24 bits are 888 bits, (888 + 31) /
    // 32 is 28, and 28 * 4 gives 112 bytes for 111 bytes of colour.
    const size_t nPitch = (static_cast<size_t>(kWidth) * ReadHeader(b).nBitCount + 31) / 32 * 4;
    ASSERT_GE(b.size(), nOffset + nPitch * kHeight);
    // The rows are read from b and written to the copy; swapping within one buffer this way would
    // overwrite the second half before it was read.
    Bytes flipped = b;
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(&flipped[nOffset + y * nPitch], &b[nOffset + (kHeight - 1 - y) * nPitch],
                    nPitch);
    }
    Put32(flipped, 22, static_cast<uint32_t>(-kHeight));
    WriteFile(to, flipped);
}

// ImageMagick writes run-length coding for 8 bits only; the 4-bit coding is made here from
// its uncompressed 4-bit file: runs, absolute stretches and short tails.
void MakeRle4(const std::string& from, const std::string& to) {
    const Bytes b = ReadFile(from);
    ASSERT_EQ(ReadHeader(b).nBitCount, 4);
    ASSERT_EQ(ReadHeader(b).nCompression, 0u);
    const uint32_t nOffset = U32(b, 10);
    // 37 pixels of 4 bits are 148 bits, which pad to 20 bytes.
    const size_t nPitch = (kWidth * 4 + 31) / 32 * 4;
    Bytes rle;
    // Rows are coded in the order in which they are stored, bottom row first, so the height in the
    // header stays as it is.
    for (int y = 0; y < kHeight; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t byte = b[nOffset + y * nPitch + x / 2];
            // Two pixels share a byte, the left one in the high half. The last pixel, x = 36,
            // stands alone in the high half of byte 18.
            row.push_back(x % 2 == 0 ? byte >> 4 : byte & 0x0F);
        }
        size_t i = 0;
        while (i < row.size()) {
            size_t nRun = 1;
            while (i + nRun < row.size() && row[i + nRun] == row[i])
                ++nRun;
            // A run is a count and a byte holding the colour twice: five pixels of colour 3 become
            // 05 33. The longest possible run is 37, well within the count byte.
            if (nRun >= 3) {
                rle.push_back(static_cast<uint8_t>(nRun));
                rle.push_back(static_cast<uint8_t>(row[i] << 4 | row[i]));
                i += nRun;
                continue;
            }
            const size_t nLeft = row.size() - i;
            // An absolute stretch cannot be shorter than three, because 0 followed by 0, 1 or 2 is
            // a control code. One or two last pixels go out as a run whose two halves alternate:
            // colours 3 and 9 become 02 39.
            if (nLeft < 3) {
                rle.push_back(static_cast<uint8_t>(nLeft));
                rle.push_back(static_cast<uint8_t>(row[i] << 4 | (nLeft > 1 ? row[i + 1] : 0)));
                i += nLeft;
                continue;
            }
            const size_t nAbsolute = std::min<size_t>(nLeft, 7);
            rle.push_back(0);
            rle.push_back(static_cast<uint8_t>(nAbsolute));
            const size_t nStart = rle.size();
            for (size_t k = 0; k < nAbsolute; k += 2) {
                rle.push_back(static_cast<uint8_t>(row[i + k] << 4 |
                                                   (k + 1 < nAbsolute ? row[i + k + 1] : 0)));
            }
            // An absolute stretch must fill whole 16-bit words. Five pixels take three bytes and
            // need a fourth; without it the decoder would read the next pair one byte off.
            if ((rle.size() - nStart) % 2 != 0)
                rle.push_back(0);
            i += nAbsolute;
        }
        rle.push_back(0);
        rle.push_back(0);  // end of line
    }
    rle.push_back(0);
    rle.push_back(1);  // end of picture

    // Header and palette are kept unchanged, so the pixel offset at byte 10 still holds. The file
    // size, compression and image size are then patched to match the new data.
    Bytes out(b.begin(), b.begin() + nOffset);
    out.insert(out.end(), rle.begin(), rle.end());
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 30, 2);  // BI_RLE4
    Put32(out, 34, static_cast<uint32_t>(rle.size()));
    WriteFile(to, out);
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

// How each file is made, and what its header must say so the case tests what it names.
struct BmpCase {
    const char* szName;
    const char* szSource;   // picture to start from: p2, p16, r16 (runs), p125
    const char* szOptions;  // ImageMagick options and output format
    // This and the two fields below describe the finished file, after any derivation: the rle4 row
    // expects compression 2 although ImageMagick writes that file uncompressed.
    int nBitCount;
    uint32_t nCompression;
    uint32_t nHeaderSize;
    const char* szDerive;  // "" or "topdown"/"rle4": made from the ImageMagick file
    bool bFiveBitGreen;    // green stored in 5 bits (see below)
};

// The format prefix ends the options because the output path is appended directly to it. It also
// picks the header: 12 bytes for BMP2, 40 for BMP3, 124 for BMP in these rows.
const BmpCase kCases[] = {
    {"1bit", "p2", "-type Palette BMP3:", 1, 0, 40, "", false},
    {"4bit", "p16", "-type Palette -compress None BMP3:", 4, 0, 40, "", false},
    {"8bit", "p125", "-type Palette -compress None BMP3:", 8, 0, 40, "", false},
    {"rle8", "p125", "-type Palette -compress RLE BMP3:", 8, 1, 40, "", false},
    {"rle4", "r16", "-type Palette -compress None BMP3:", 4, 2, 40, "rle4", false},
    {"rgb565", "p125", "-type TrueColor -define bmp:subtype=RGB565 BMP:", 16, 3, 124, "", false},
    {"rgb555", "p125", "-type TrueColor -define bmp:subtype=RGB555 BMP:", 16, 3, 124, "", true},
    {"24bit", "p125", "-type TrueColor BMP3:", 24, 0, 40, "", false},
    {"32bit", "p125", "-type TrueColorAlpha BMP:", 32, 3, 124, "", false},
    {"os2_4bit", "p16", "-type Palette BMP2:", 4, 0, 12, "", false},
    {"os2_24bit", "p125", "-type TrueColor BMP2:", 24, 0, 12, "", false},
    {"topdown", "p125", "-type TrueColor BMP3:", 24, 0, 40, "topdown", false},
};

// Serves both the parameterised test and the plain one below. GoogleTest treats them as separate
// suites, so each gets its own folder and pictures, and the plain test must not call GetParam.
class BmpImportTest : public ::testing::TestWithParam<BmpCase> {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the chosen name over the X letters, so this has to be a writable array.
        char szTemplate[] = "/tmp/corvale-bmp-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        s_dir = szTemplate;
        WriteFile(s_dir + "/p2.ppm", MakePicture(2, false));
        WriteFile(s_dir + "/p16.ppm", MakePicture(16, false));
        WriteFile(s_dir + "/r16.ppm", MakePicture(16, true));
        WriteFile(s_dir + "/p125.ppm", MakePicture(125, false));
    }
    static void TearDownTestSuite() { Shell("rm -rf '" + s_dir + "'"); }
    void SetUp() override {
        testhost::Reset();
        ASSERT_EQ(access(kConvert, X_OK), 0) << "ImageMagick is missing: run scripts/bootstrap";
    }

    static std::string s_dir;
};

std::string BmpImportTest::s_dir;

TEST_P(BmpImportTest, LoadsAsImageMagickDecodesIt) {
    const BmpCase& c = GetParam();
    const std::string made = s_dir + "/" + c.szName + "_im.bmp";
    const std::string file = s_dir + "/" + c.szName + ".bmp";
    ASSERT_EQ(Shell(std::string(kConvert) + " " + s_dir + "/" + c.szSource + ".ppm " + c.szOptions +
                    made),
              0);
    if (std::strcmp(c.szDerive, "rle4") == 0) {
        MakeRle4(made, file);
    } else if (std::strcmp(c.szDerive, "topdown") == 0) {
        MakeTopDown(made, file);
    } else {
        ASSERT_EQ(std::rename(made.c_str(), file.c_str()), 0);
    }
    // Checked before loading, so an ImageMagick that picks another depth or encoding fails here
    // instead of leaving the named case untested.
    const Header h = ReadHeader(ReadFile(file));
    ASSERT_EQ(h.nHeaderSize, c.nHeaderSize);
    ASSERT_EQ(h.nBitCount, c.nBitCount);
    ASSERT_EQ(h.nCompression, c.nCompression);
    ASSERT_EQ(std::abs(h.nHeight), kHeight);

    // ImageMagick's reading of the very file, as 8-bit red, green, blue.
    const std::string raw = s_dir + "/" + c.szName + ".rgb";
    // The derived files are decoded too, so a mistake in MakeRle4 or MakeTopDown would not pass
    // unseen into the expected pixels. The output has no header, just 37 * 23 * 3 = 2553 bytes.
    ASSERT_EQ(Shell(std::string(kConvert) + " " + file + " -depth 8 rgb:" + raw), 0);
    const Bytes rgb = ReadFile(raw);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(kWidth) * kHeight * 3);

    CSurface s;
    ASSERT_TRUE(s.LoadBmp(file.c_str()));
    EXPECT_TRUE(testhost::MessageBoxes().empty());
    ASSERT_EQ(s.m_nWidth, kWidth);
    ASSERT_EQ(s.m_nHeight, kHeight);
    CPixelReader reader(s);
    ASSERT_TRUE(reader.IsReadable());
    int nMismatches = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            // Every depth is the 8-bit colour cut to 5-6-5, except a 5-bit green: SDL widens
            // it as v * 255 / 31 rounded down where ImageMagick rounds to nearest, so levels
            // 16 and 17 of 31 come out one step lower in 6 bits than ImageMagick's reading.
            const uint32_t nGreen5 = p[1] >> 3;
            // Level 132 shows the difference: its 5-bit green is 16, 16 * 255 / 31 is 131, and 131
            // >> 2 is 32, while 132 >> 2 is 33.
            const uint32_t nGreen = c.bFiveBitGreen ? (nGreen5 * 255 / 31) >> 2 : p[1] >> 2;
            const uint32_t nExpected = (p[0] >> 3) << 11 | nGreen << 5 | p[2] >> 3;
            // The counter moves only on a differing pixel. The first five are reported one by one,
            // and the total is checked after the loop.
            if (reader.GetPixel(x, y) != nExpected && ++nMismatches <= 5) {
                ADD_FAILURE() << c.szName << " at " << x << "," << y << ": 0x" << std::hex
                              << reader.GetPixel(x, y) << " instead of 0x" << nExpected;
            }
        }
    }
    EXPECT_EQ(nMismatches, 0);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryDepthAndEncoding, BmpImportTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BmpCase>& info) {
                             return std::string(info.param.szName);
                         });

// Files that are not pictures: each is refused with the message, and nothing breaks.
TEST_F(BmpImportTest, BrokenFilesAreRefusedWithTheMessage) {
    const std::string full = s_dir + "/whole.bmp";
    ASSERT_EQ(Shell(std::string(kConvert) + " " + s_dir + "/p125.ppm -type TrueColor BMP3:" + full),
              0);
    const std::string rle = s_dir + "/whole_rle.bmp";
    ASSERT_EQ(Shell(std::string(kConvert) + " " + s_dir +
                    "/p125.ppm -type Palette -compress RLE BMP3:" + rle),
              0);
    const Bytes whole = ReadFile(full);
    const Bytes wholeRle = ReadFile(rle);
    // Shows that a real picture was made, so the cuts below fall inside it: the 20-byte one ends
    // within the info header, the half-length one among the rows.
    ASSERT_GT(whole.size(), 1000u);

    const struct {
        const char* szName;
        std::function<Bytes()> make;
    } kBroken[] = {
        {"zero-byte", [] { return Bytes(); }},
        {"text",
         [] {
             const std::string t = "This is not a picture.\nJust some words.\n";
             return Bytes(t.begin(), t.end());
         }},
        {"header cut", [&] { return Bytes(whole.begin(), whole.begin() + 20); }},
        {"rows cut", [&] { return Bytes(whole.begin(), whole.begin() + whole.size() / 2); }},
        {"runs cut",
         [&] { return Bytes(wholeRle.begin(), wholeRle.begin() + wholeRle.size() / 2); }},
        {"only the magic",
         [] {
             return Bytes{'B', 'M'};
         }},
    };
    for (const auto& b : kBroken) {
        // Each case must raise exactly one message of its own, so the earlier ones are dropped
        // first.
        testhost::ClearRecords();
        const std::string file = s_dir + "/broken.bmp";
        WriteFile(file, b.make());
        CSurface s;
        // Gives the surface a picture to lose: a refused load must leave both the pointer and the
        // width of 3 as they were.
        ASSERT_TRUE(s.Create(3, 3));
        SDL_Surface* pHeld = s.m_lpDDrawSurface;
        EXPECT_FALSE(s.LoadBmp(file.c_str())) << b.szName;
        ASSERT_EQ(testhost::MessageBoxes().size(), 1u) << b.szName;
        EXPECT_EQ(testhost::MessageBoxes()[0].text, kLoadFailed);
        EXPECT_EQ(testhost::MessageBoxes()[0].caption, "Corvale");
        EXPECT_EQ(s.m_lpDDrawSurface, pHeld) << b.szName << ": the picture held stays";
        EXPECT_EQ(s.m_nWidth, 3);
    }
}

}  // namespace
