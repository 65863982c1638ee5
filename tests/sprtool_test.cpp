// sprtool (tools/sprtool): info, unpack and pack of sprite files, and its refusal of broken
// files. The tool is run as a program, the way people use it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The tests build command lines, run them through the shell and judge the tool by its exit status,
// its printed text and the files it leaves on disk. Input bytes are put together by hand with
// Header, Put32 and WithFrame, so the expected layout does not depend on the tool's own writer.
// The fixture gives a test its own temporary folder in m_Dir and removes it at the end. Paths go
// into the commands unquoted, so the build and data folders must have names without spaces.
const std::string kSprtool = std::string(CORVALE_BINARY_DIR) + "/tools/sprtool/sprtool";
const std::string kDataDir = CORVALE_DATA_DIR;

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector, not as an error. The round trip test
    // therefore asserts that its originals are not empty before comparing anything with them.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Exit status of the command (-1 when it died of a signal) and everything it printed.
int Shell(const std::string& cmd, std::string* pOut = nullptr) {
    // Joining stderr to the pipe puts error messages into the captured text, where the refusal
    // tests look for them.
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) {
        return -1;
    }
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    // The pipe has been read to its end by now, so the command cannot block on a full pipe while
    // pclose waits for it.
    int status = pclose(p);
    // The text is replaced, not appended, so a test can reuse one string for several commands.
    if (pOut) {
        *pOut = out;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class sprtool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/sprtool_test_XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        m_Dir = dir;
    }
    void TearDown() override { Shell("rm -rf " + m_Dir); }

    // Unpacks, packs again and returns the packed bytes.
    Bytes RoundTrip(const std::string& file) {
        const std::string frames = m_Dir + "/frames", packed = m_Dir + "/packed.Spr";
        // One test calls this for several files in the same m_Dir. Without the clean-up, a failed
        // pack could leave the previous result to be read as the new one.
        Shell("rm -rf " + frames + " " + packed);
        std::string out;
        // ASSERT macros cannot be used in a function that returns a value. After a failure here
        // the run goes on, and the comparison in the caller fails too.
        EXPECT_EQ(Shell(kSprtool + " unpack " + file + " " + frames, &out), 0) << out;
        EXPECT_EQ(Shell(kSprtool + " pack " + frames + " " + packed, &out), 0) << out;
        return ReadBytes(packed);
    }

    std::string m_Dir;
};

// Appends the lowest byte first. The shift works on the unsigned value, so negative numbers come
// out in two's complement: -4 becomes FC FF FF FF.
void Put32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    }
}

// Lays out the 14 header bytes: seven of signature, the spare byte, four of frame count and two of
// depth, low byte first. The spare byte can be set so that a round trip shows whether it is kept.
Bytes Header(int32_t count, uint16_t depth, uint8_t spare = 0) {
    Bytes b{'G', 'L', 'M', 'X', '1', '.', '0', spare};
    Put32(b, count);
    b.push_back(static_cast<uint8_t>(depth & 0xFF));
    b.push_back(static_cast<uint8_t>(depth >> 8));
    return b;
}

// The smallest useful 16-bit file: one 2 x 1 frame, red and black, hot spot (1, 0).
Bytes TinySixteenBit() {
    Bytes b = Header(1, 16);
    // A frame header is four 32-bit values: width, height, hot spot x, hot spot y.
    for (int32_t v : {2, 1, 1, 0}) {
        Put32(b, v);
    }
    // Two pixels of two bytes fill four bytes, so the row needs no padding. Red is 0x7C00, stored
    // low byte first.
    b.insert(b.end(), {0x00, 0x7C, 0x00, 0x00});
    return b;
}

// An 8-bit file: a palette and a 5 x 2 frame (stride 8), then an empty 0 x 3 frame.
Bytes EightBit() {
    Bytes b = Header(2, 8, 0xA5);
    // The palette takes 256 x 4 = 1024 bytes. Its four columns follow different formulas, so
    // swapped or dropped channels would change the bytes.
    for (int i = 0; i < 256; ++i) {
        b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                           static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i ^ 0x55)});
    }
    for (int32_t v : {5, 2, 2, 1}) {
        Put32(b, v);
    }
    b.insert(b.end(), {1, 2, 3, 4, 5, 0, 0, 0, 250, 251, 252, 253, 254, 0, 0, 0});
    // A zero width means no pixel bytes follow, yet the height of 3 and the negative hot spot
    // still have to survive the round trip.
    for (int32_t v : {0, 3, -4, 7}) {
        Put32(b, v);
    }
    return b;
}

TEST_F(sprtool, InfoListsFramesSizesHotSpotsAndDepth) {
    WriteBytes(m_Dir + "/tiny.Spr", TinySixteenBit());
    std::string out;
    ASSERT_EQ(Shell(kSprtool + " info " + m_Dir + "/tiny.Spr", &out), 0);
    EXPECT_NE(out.find("1 frames, 16-bit"), std::string::npos) << out;
    EXPECT_NE(out.find("frame  0: 2 x 1, hot spot (1, 0)"), std::string::npos) << out;
    ASSERT_EQ(Shell(kSprtool + " info " + kDataDir + "/Player.Spr", &out), 0);
    EXPECT_NE(out.find("16 frames, 24-bit"), std::string::npos) << out;
    EXPECT_NE(out.find("frame  9: 7 x 7, hot spot (3, 3)"), std::string::npos) << out;
}

TEST_F(sprtool, UnpackThenPackGivesTheSameFile) {
    for (const char* name : {"Player.Spr", "dum.Spr", "ETC.Spr"}) {
        const std::string path = kDataDir + "/" + name;
        Bytes original = ReadBytes(path);
        ASSERT_FALSE(original.empty()) << name;
        // Comparing inside EXPECT_TRUE keeps a failure from printing both files byte by byte.
        EXPECT_TRUE(RoundTrip(path) == original) << name;
    }
    struct Made {
        const char* name;
        Bytes bytes;
    };
    for (const Made& m : {Made{"tiny16.Spr", TinySixteenBit()}, Made{"eight.Spr", EightBit()},
                          Made{"none.Spr", Header(0, 24, 7)}}) {
        const std::string path = m_Dir + "/" + m.name;
        WriteBytes(path, m.bytes);
        EXPECT_TRUE(RoundTrip(path) == m.bytes) << m.name;
    }
}

TEST_F(sprtool, UnpackWritesOneBmpPerFrameThatImageMagickReads) {
    std::string out;
    ASSERT_EQ(Shell(kSprtool + " unpack " + kDataDir + "/dum.Spr " + m_Dir + "/blast", &out), 0);
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/blast/frame_%02d.bmp", i);
        // The format prints only the type, without a newline, so the whole output can be compared.
        // As Shell also captures stderr, a warning would fail the comparison.
        ASSERT_EQ(Shell("/usr/bin/identify -format '%m' " + m_Dir + name, &out), 0) << name;
        EXPECT_EQ(out, "BMP3");
    }
    const Bytes text = ReadBytes(m_Dir + "/blast/sprite.txt");
    const std::string manifest(text.begin(), text.end());
    EXPECT_NE(manifest.find("frame frame_09.bmp 20 20"), std::string::npos) << manifest;
}

// A frame edited in a paint program comes back in: a changed hot spot and changed pixels.
TEST_F(sprtool, PackTakesEditedFramesAndHotSpots) {
    WriteBytes(m_Dir + "/tiny.Spr", TinySixteenBit());
    ASSERT_EQ(Shell(kSprtool + " unpack " + m_Dir + "/tiny.Spr " + m_Dir + "/f"), 0);
    std::string out;
    ASSERT_EQ(
        Shell("/usr/bin/convert -size 3x2 xc:'#00ff00' BMP3:" + m_Dir + "/f/frame_00.bmp", &out), 0)
        << out;
    // sed reports success even when no line matches. A missed edit shows up only in the final byte
    // comparison, where the hot spot would still be (1, 0).
    ASSERT_EQ(Shell("sed -i 's/^frame frame_00.bmp 1 0$/frame frame_00.bmp 1 1/' " + m_Dir +
                    "/f/sprite.txt"),
              0);
    ASSERT_EQ(Shell(kSprtool + " pack " + m_Dir + "/f " + m_Dir + "/out.Spr", &out), 0) << out;
    Bytes b = ReadBytes(m_Dir + "/out.Spr");
    Bytes expected = Header(1, 16);
    // Width and height come from the new 3 x 2 picture, not from the 2 x 1 frame first unpacked;
    // the hot spot comes from the edited text.
    for (int32_t v : {3, 2, 1, 1}) {
        Put32(expected, v);
    }
    // Two rows of three green pixels (0x03E0), each padded to 8 bytes.
    for (int row = 0; row < 2; ++row) {
        expected.insert(expected.end(), {0xE0, 0x03, 0xE0, 0x03, 0xE0, 0x03, 0x00, 0x00});
    }
    EXPECT_TRUE(b == expected);
}

struct BadFile {
    const char* what;
    Bytes bytes;
    const char* message;
};

// rowBytes is the total of pixel bytes appended, not the length of one row. It is independent of w
// and h, so a frame can claim more than it holds.
Bytes WithFrame(Bytes b, int32_t w, int32_t h, size_t rowBytes) {
    for (int32_t v : {w, h, 0, 0}) {
        Put32(b, v);
    }
    b.insert(b.end(), rowBytes, 0x11);
    return b;
}

class sprtool_bad_file : public sprtool, public ::testing::WithParamInterface<BadFile> {};

TEST_P(sprtool_bad_file, IsRefusedWithAClearMessage) {
    const BadFile& c = GetParam();
    const std::string path = m_Dir + "/bad.Spr";
    WriteBytes(path, c.bytes);
    // Both commands that read a sprite file must refuse it alike, with status 1 and the file's
    // path in the message.
    for (const std::string& cmd :
         {kSprtool + " info " + path, kSprtool + " unpack " + path + " " + m_Dir + "/out"}) {
        std::string out;
        EXPECT_EQ(Shell(cmd, &out), 1) << c.what << ": " << out;
        EXPECT_NE(out.find("sprtool: " + path + ": not a valid sprite file: "), std::string::npos)
            << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    }
}

// The sizes are chosen to break one rule at a time. A 10 x 10 frame at 24 bits needs rows of 30
// bytes padded to 32, so 320 bytes, but gets 100. A side of 1 << 30 would overflow 32-bit size
// arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Corruptions, sprtool_bad_file,
    ::testing::Values(
        BadFile{"empty", {}, "shorter than the 14-byte header"},
        BadFile{"header cut short", Bytes{'G', 'L', 'M', 'X', '1', '.', '0', 0, 1, 0},
                "shorter than the 14-byte header"},
        BadFile{"wrong signature",
                [] {
                    Bytes b = Header(0, 16);
                    b[6] = '1';
                    return b;
                }(),
                "signature"},
        BadFile{"32-bit", Header(0, 32), "bit depth 32"},
        BadFile{"palette cut short",
                [] {
                    Bytes b = Header(0, 8);
                    // Header and palette together need 14 + 1024 = 1038 bytes, so the file now
                    // ends inside the palette.
                    b.resize(500);
                    return b;
                }(),
                "palette"},
        BadFile{"negative count", Header(-3, 24), "negative"},
        BadFile{"enormous count", Header(0x7FFFFFFF, 24), "does not fit"},
        BadFile{"negative width", WithFrame(Header(1, 24), -1, 1, 4), "out of range"},
        BadFile{"enormous size", WithFrame(Header(1, 24), 1 << 30, 1 << 30, 4), "out of range"},
        BadFile{"rows cut short", WithFrame(Header(1, 24), 10, 10, 100), "pixel rows"},
        BadFile{"second header cut short",
                [] {
                    Bytes b = WithFrame(Header(2, 16), 2, 1, 4);
                    // The first frame is complete with its 4 pixel bytes; 12 of the 16 header
                    // bytes follow, so the message must name frame 1.
                    b.insert(b.end(), 12, 0);
                    return b;
                }(),
                "frame 1: file ends inside the frame header"}));

TEST_F(sprtool, PackRefusesBrokenFolders) {
    struct Case {
        const char* manifest;
        const char* message;
    };
    // The file a.bmp is not created in the folder, so its two cases rely on the line being judged
    // before the picture is opened. The palette length of 2048 digits is 1024 bytes at two digits
    // each.
    const Case cases[] = {
        {"depth 32\n", "depth must be 8, 16 or 24"},
        {"frame a.bmp 0 0\n", "the depth line must come before the frames"},
        {"depth 24\nframe missing.bmp 0 0\n", "not a readable BMP"},
        {"depth 24\nframe a.bmp 0\n", "expected: frame FILE HOTX HOTY"},
        {"depth 24\nempty 3 3 0 0\n", "with a zero side"},
        {"depth 24\nwobble\n", "unknown line \"wobble\""},
        {"depth 8\npalette 00\n", "palette must be 2048 hex digits"},
        {"# nothing but a comment\n", "no depth line"},
    };
    std::string out;
    EXPECT_EQ(Shell(kSprtool + " pack " + m_Dir + "/nowhere " + m_Dir + "/x.Spr", &out), 1);
    EXPECT_NE(out.find("cannot read the manifest"), std::string::npos) << out;
    for (const Case& c : cases) {
        const std::string dir = m_Dir + "/in";
        Shell("rm -rf " + dir + " && mkdir " + dir);
        // The range stops before the terminating zero, so the manifest on disk holds only its
        // text.
        WriteBytes(dir + "/sprite.txt",
                   Bytes(c.manifest, c.manifest + std::string(c.manifest).size()));
        EXPECT_EQ(Shell(kSprtool + " pack " + dir + " " + m_Dir + "/x.Spr", &out), 1) << c.manifest;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.manifest << " -> " << out;
    }
    // Wrong usage has its own status, 2, apart from the 1 for bad input.
    EXPECT_EQ(Shell(kSprtool, &out), 2);
    EXPECT_EQ(Shell(kSprtool + " info", &out), 2);
}

}  // namespace
