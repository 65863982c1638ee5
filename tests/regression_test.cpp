// Inputs the fuzzers found that broke a loader, kept as fixtures once each is understood. Each
// file is rebuilt here byte by byte from what made it fail, not copied from the fuzzer.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "battle/stage.h"
#include "fixture_files.h"
#include "game_reset.h"
#include "platform/surface.h"
#include "test_host.h"

namespace {

constexpr char kLoadFailed[] = "그림 읽기 실패";

using fixture::Bytes;

// A BMP file header and picture header that claim a size, followed by a few bytes of pixels:
// far fewer than the size needs.
struct ClaimedSize {
    const char* szName;
    uint32_t nHeaderSize;  // 12: the OS/2 core header with 16-bit sizes
    int32_t nWidth;
    int32_t nHeight;
    uint16_t nPlanes;
    uint16_t nBitCount;
    uint32_t nCompression;
    size_t nPixelBytes;
    size_t nFileBytes;  // the file cut to this length; 0: whole
};

void PrintTo(const ClaimedSize& c, std::ostream* pOut) {
    *pOut << c.szName;
}

Bytes MakeBmp(const ClaimedSize& c) {
    fixture::BmpInfo info;
    info.nHeaderSize = c.nHeaderSize;
    info.nWidth = c.nWidth;
    info.nHeight = c.nHeight;
    info.nPlanes = c.nPlanes;
    info.nBitCount = c.nBitCount;
    info.nCompression = c.nCompression;
    Bytes pixels;
    for (size_t i = 0; i < c.nPixelBytes; ++i)
        pixels.push_back(static_cast<uint8_t>(0x3C + i % 3 * 0x30));
    Bytes b = fixture::BmpFile(info, {}, pixels);
    if (c.nFileBytes != 0 && c.nFileBytes < b.size())
        b.resize(c.nFileBytes);
    return b;
}

// The process's peak memory so far, in kilobytes.
long PeakKb() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Found by the BMP fuzzer and the stage fuzzer: a picture header of a few hundred bytes that
// claims a picture of gigabytes (or terabytes). The decoder allocated, and cleared, memory for
// the claimed size before finding that the pixels are not there.
const ClaimedSize kClaims[] = {
    // bmp fuzzer: 64 x 9109506 pixels of 24 bits, 432 bytes in all: 1.7 GB claimed.
    {"tall_24bit", 40, 64, 9109506, 1, 24, 0, 378, 0},
    // The same stored top-down.
    {"tall_24bit_top_down", 40, 64, -9109506, 1, 24, 0, 378, 0},
    // stage fuzzer: two bytes inserted into a stage picture shifted every header field, giving
    // 6291456 x 3145728 pixels of 1 bit behind a 2621440-byte header: 20 TB claimed.
    {"shifted_header_1bit", 2621440, 6291456, 3145728, 0, 1, 24, 2048, 0},
    // The core header's 16-bit sizes reach past any picture the game shows as well.
    {"os2_core_24bit", 12, 16000, 16000, 1, 24, 0, 96, 0},
    // bmp fuzzer, after the first fix: a core header cut off inside its bit count (25 bytes in
    // all, 65535 x 65535 claimed). The decoder reads what is there and takes the missing byte
    // as 0; the size check must read the sizes the same way, not give up on a short header.
    {"truncated_os2_core", 12, 16000, 16000, 1, 2, 0, 0, 25},
};

class ClaimedSizeTest : public ::testing::TestWithParam<ClaimedSize> {
protected:
    void SetUp() override { ResetGame(); }
    void TearDown() override {
        ResetGame();
        if (!m_File.empty())
            std::remove(m_File.c_str());
    }

    // A file of this process's own: the sanitized suite runs the same cases at the same time.
    std::string Write(const Bytes& bytes) {
        m_File = testing::TempDir() + "/regression_" + GetParam().szName + "_" +
                 std::to_string(getpid()) + ".bmp";
        EXPECT_TRUE(fixture::WriteFile(m_File, bytes)) << m_File;
        return m_File;
    }

    std::string m_File;
};

TEST_P(ClaimedSizeTest, IsRefusedWithoutAllocatingTheClaim) {
    const std::string file = Write(MakeBmp(GetParam()));
    const long nPeakBefore = PeakKb();

    CSurface surface;
    EXPECT_FALSE(surface.LoadBmp(file.c_str()));
    EXPECT_EQ(surface.m_lpDDrawSurface, nullptr);
    ASSERT_EQ(testhost::MessageBoxes().size(), 1u);
    EXPECT_EQ(testhost::MessageBoxes()[0].text, kLoadFailed);
    EXPECT_EQ(testhost::MessageBoxes()[0].caption, "Corvale");

    // As a stage picture: the stage goes on without one, an empty box of the screen's size.
    g_Stage.LoadPicture(file.c_str());
    EXPECT_FALSE(g_Stage.HasPicture());
    EXPECT_EQ(g_Stage.CameraWorldWidth(), kViewWidth);
    EXPECT_EQ(g_Stage.CameraWorldHeight(), kViewHeight);

    // A refused picture costs no more memory than a real one of the game's size would.
    EXPECT_LT(PeakKb() - nPeakBefore, 64 * 1024) << "kilobytes taken for a file of a few bytes";
}

INSTANTIATE_TEST_SUITE_P(FuzzFound, ClaimedSizeTest, ::testing::ValuesIn(kClaims),
                         [](const ::testing::TestParamInfo<ClaimedSize>& info) {
                             return std::string(info.param.szName);
                         });

}  // namespace
