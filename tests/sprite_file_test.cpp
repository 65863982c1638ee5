// The sprite file loader: files written byte by byte in a temporary folder, loaded into sets,
// drawn on the back buffer; and files that are wrong in every way the loader must survive.
#include "sprite/sprite_file.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/globals.h"
#include "fixture_files.h"
#include "game_reset.h"
#include "test_host.h"

namespace {

using fixture::Bytes;
using fixture::ExampleSpriteFile;
using fixture::Put16;
using fixture::PutSpriteFrame;
using fixture::SpriteHeader;

// SDL gives the pitch in bytes, so half of it is the row step in 16-bit pixels; a row may be
// longer than the visible width. The coordinates are not checked, so they must lie on the surface.
uint16_t BackPixel(int x, int y) {
    SDL_Surface* p = CDisplay::m_lpDDSBack;
    return static_cast<const uint16_t*>(p->pixels)[y * (p->pitch / 2) + x];
}

// Reads the frame's own surface rather than the screen, so hot spot and see-through black play no
// part. The surface must exist: a frame that failed to get one has a null pointer here.
uint16_t FramePixel(const CSprite& sprite, int x, int y) {
    SDL_Surface* p = sprite.m_Surface.m_lpDDrawSurface;
    return static_cast<const uint16_t*>(p->pixels)[y * (p->pitch / 2) + x];
}

constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kGreen565 = 0x07E0;
constexpr uint16_t kBlue565 = 0x001F;
constexpr uint16_t kWhite565 = 0xFFFF;

class SpriteFileTest : public ::testing::Test {
protected:
    // The display comes up before any load, in 16-bit colour, which is why the tests can compare
    // raw 565 values.
    void SetUp() override {
        ResetGame();
        ASSERT_TRUE(g_Display.Init(nullptr, 640, 480, 16, TRUE));
        SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, 0);
        // mkdtemp overwrites the six X's in place, so the template has to be a writable array and
        // not a pointer to a literal.
        char szDir[] = "/tmp/corvale_sprite_XXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        m_Dir = szDir;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the files written by the test go first.
        for (const std::string& s : m_Files)
            std::remove(s.c_str());
        rmdir(m_Dir.c_str());
        for (CSprite& s : m_Set)
            s.m_Surface.Release();
    }

    // The number of files written so far names the next one, f0.Spr, f1.Spr and so on, so a test
    // that loops over cases gets a fresh file each time. The path is recorded for TearDown even if
    // the write failed.
    std::string Write(const Bytes& bytes) {
        const std::string path = m_Dir + "/f" + std::to_string(m_Files.size()) + ".Spr";
        EXPECT_TRUE(fixture::WriteFile(path, bytes)) << path;
        m_Files.push_back(path);
        return path;
    }

    // Collects the message texts in the order they were shown and checks each caption on the way,
    // so tests that compare texts also cover the captions.
    std::vector<std::string> Texts() const {
        std::vector<std::string> v;
        for (const auto& b : testhost::MessageBoxes()) {
            EXPECT_EQ(b.caption, "Corvale");
            v.push_back(b.text);
        }
        return v;
    }

    std::string m_Dir;
    std::vector<std::string> m_Files;
    // A set of 4 frames followed by a guard frame the loader must never touch.
    CSprite m_Set[5];
};

TEST_F(SpriteFileTest, TheExampleFileLoadsAndDrawsItsRedPixelLeftOfTheHotSpot) {
    const Bytes file = ExampleSpriteFile();
    // 14 bytes of header, 16 of frame record and 4 of pixel rows. The truncation cases further
    // down cut at offsets that rely on this layout.
    ASSERT_EQ(file.size(), 34u);
    // The set size passed is 4, not 5, which leaves the last element as the guard. The final 0
    // leaves the display palette alone.
    ASSERT_EQ(LoadSpriteFile(Write(file).c_str(), m_Set, 4, 0), 1);
    EXPECT_TRUE(testhost::MessageBoxes().empty());
    EXPECT_EQ(m_Set[0].GetWidth(), 2);
    EXPECT_EQ(m_Set[0].GetHeight(), 1);
    EXPECT_EQ(m_Set[0].GetHotX(), 1);
    EXPECT_EQ(m_Set[0].GetHotY(), 0);
    EXPECT_EQ(m_Set[1].GetWidth(), 0);  // frames beyond the file's count stay empty

    // On a white background a skipped black pixel stays white; on the black one from SetUp it
    // would look the same as a drawn one.
    SDL_FillRect(CDisplay::m_lpDDSBack, nullptr, kWhite565);
    // With the hot spot at column 1, column 0 lands on x = 100 - 1 = 99 and column 1, the black
    // pixel, on x = 100.
    m_Set[0].Draw(100, 50);
    EXPECT_EQ(BackPixel(99, 50), kRed565);
    EXPECT_EQ(BackPixel(100, 50), kWhite565);  // black is see-through
    EXPECT_EQ(BackPixel(98, 50), kWhite565);
}

TEST_F(SpriteFileTest, ByteSevenOfTheSignatureIsNotExamined) {
    Bytes file = ExampleSpriteFile();
    // Only this last byte of the eight is free; the bad files below show that a change in byte 6
    // is refused.
    file[7] = 0xA5;
    EXPECT_EQ(LoadSpriteFile(Write(file).c_str(), m_Set, 4, 0), 1);
    EXPECT_EQ(m_Set[0].GetWidth(), 2);
}

TEST_F(SpriteFileTest, RowsArePaddedToTheStrideAndStoredBottomUp) {
    struct StrideCase {
        int nDepth, nWidth, nStride;
    };
    // Every pixel of the top row is red, of the bottom row blue; padding bytes are 0xEE and
    // must never show.
    const StrideCase kCases[] = {{8, 5, 8}, {16, 2, 4}, {16, 3, 8}, {24, 3, 12}, {24, 1, 4}};
    for (const StrideCase& c : kCases) {
        SCOPED_TRACE("depth " + std::to_string(c.nDepth) + " width " + std::to_string(c.nWidth));
        // Drops the messages of the previous case, which would otherwise show up in this case's
        // Texts().
        testhost::ClearRecords();
        Bytes file = SpriteHeader(1, c.nDepth);
        if (c.nDepth == 8) {
            Bytes palette(1024, 0);
            palette[1 * 4 + 0] = 255;  // entry 1 red
            palette[2 * 4 + 2] = 255;  // entry 2 blue
            file.insert(file.end(), palette.begin(), palette.end());
        }
        Bytes rows;
        for (int nRow = 0; nRow < 2; ++nRow) {
            // The first row in the file is the bottom row of the picture, so blue is written first
            // and red second.
            const bool bBottom = nRow == 0;
            Bytes row;
            for (int x = 0; x < c.nWidth; ++x) {
                if (c.nDepth == 8)
                    row.push_back(bBottom ? 2 : 1);
                if (c.nDepth == 16)
                    Put16(&row, bBottom ? 0x001F : 0x7C00);
                if (c.nDepth == 24) {
                    // 24-bit pixels are stored blue, green, red, the reverse of the palette
                    // entries, which begin with red.
                    const Bytes bgr = bBottom ? Bytes{255, 0, 0} : Bytes{0, 0, 255};
                    row.insert(row.end(), bgr.begin(), bgr.end());
                }
            }
            while (static_cast<int>(row.size()) < c.nStride)
                row.push_back(0xEE);
            // Catches a wrong stride in the case table: the padding loop can lengthen a row but
            // never shorten it.
            ASSERT_EQ(static_cast<int>(row.size()), c.nStride);
            rows.insert(rows.end(), row.begin(), row.end());
        }
        PutSpriteFrame(&file, c.nWidth, 2, 0, 0, rows);
        // Bytes behind the last frame are not read.
        file.push_back(0x55);
        ASSERT_EQ(LoadSpriteFile(Write(file).c_str(), m_Set, 4, 0), 1);
        EXPECT_TRUE(Texts().empty());
        // Row 0 must be red and row 1 blue; a loader that did not flip the rows would swap them,
        // and one that ignored the stride would start the second row inside the 0xEE padding.
        for (int x = 0; x < c.nWidth; ++x) {
            EXPECT_EQ(FramePixel(m_Set[0], x, 0), kRed565) << "x " << x;
            EXPECT_EQ(FramePixel(m_Set[0], x, 1), kBlue565) << "x " << x;
        }
    }
}

TEST_F(SpriteFileTest, EightBitFilesTakeTheirColoursFromThePalette) {
    Bytes file = SpriteHeader(2, 8);
    ASSERT_EQ(file.size(), 14u);
    Bytes palette(1024, 0);
    // Stored red, green, blue, spare; the spare byte never matters.
    const uint8_t kEntries[][4] = {{0, 0, 0, 0x77},
                                   {255, 0, 0, 0x11},
                                   {0, 255, 0, 0xFF},
                                   {0, 0, 255, 0x00},
                                   {255, 255, 255, 0x42}};
    // Only entries 0 to 4 are filled in; the other 251 stay black.
    for (int i = 0; i < 5; ++i)
        std::memcpy(&palette[i * 4], kEntries[i], 4);
    file.insert(file.end(), palette.begin(), palette.end());
    // 14 header bytes plus 256 entries of 4 bytes.
    ASSERT_EQ(file.size(), 1038u);  // the first frame record starts here
    PutSpriteFrame(&file, 4, 1, 0, 0, {1, 2, 3, 4});
    // One pixel of index 0 and three bytes of padding, since even a single 8-bit pixel occupies a
    // 4-byte row.
    PutSpriteFrame(&file, 1, 1, 0, 0, {0, 0, 0, 0});
    ASSERT_EQ(LoadSpriteFile(Write(file).c_str(), m_Set, 4, 0), 1);
    EXPECT_EQ(FramePixel(m_Set[0], 0, 0), kRed565);
    EXPECT_EQ(FramePixel(m_Set[0], 1, 0), kGreen565);
    EXPECT_EQ(FramePixel(m_Set[0], 2, 0), kBlue565);
    EXPECT_EQ(FramePixel(m_Set[0], 3, 0), kWhite565);
    EXPECT_EQ(FramePixel(m_Set[1], 0, 0), 0);
    // A load with 0 as the last argument uses the palette to convert pixels but does not hand it
    // to the display.
    EXPECT_FALSE(CDisplay::m_bPaletteSet);

    // Asked for, the palette goes to the display as red, green, blue, flags 0.
    ASSERT_EQ(LoadSpriteFile(Write(file).c_str(), m_Set, 4, 1), 1);
    EXPECT_TRUE(CDisplay::m_bPaletteSet);
    EXPECT_EQ(CDisplay::m_aPalette[1].peRed, 255);
    // The spare byte of entry 1 is 0x11 in the file, so a 0 here shows that it is replaced and not
    // copied through.
    EXPECT_EQ(CDisplay::m_aPalette[1].peFlags, 0);
    EXPECT_EQ(CDisplay::m_aPalette[2].peGreen, 255);
    EXPECT_EQ(CDisplay::m_aPalette[3].peBlue, 255);
    EXPECT_EQ(CDisplay::m_aPalette[4].peFlags, 0);
}

TEST_F(SpriteFileTest, SixteenBitPixelsIgnoreTheirTopBit) {
    Bytes file = SpriteHeader(1, 16);
    // The words are little-endian: 0xFC00 is red 0x7C00 plus bit 15, and 0x801F is blue 0x001F
    // plus bit 15.
    PutSpriteFrame(&file, 2, 1, 0, 0, {0x00, 0xFC, 0x1F, 0x80});  // red and blue, bit 15 set
    ASSERT_EQ(LoadSpriteFile(Write(file).c_str(), m_Set, 4, 0), 1);
    EXPECT_EQ(FramePixel(m_Set[0], 0, 0), kRed565);
    EXPECT_EQ(FramePixel(m_Set[0], 1, 0), kBlue565);
}

TEST_F(SpriteFileTest, AThirtyTwoBitFileSetsEveryFrameButFillsNone) {
    Bytes file = SpriteHeader(2, 32);
    PutSpriteFrame(&file, 2, 2, 1, 1, Bytes(16, 0xFF));
    PutSpriteFrame(&file, 3, 1, 2, 0, Bytes(12, 0xFF));
    ASSERT_EQ(LoadSpriteFile(Write(file).c_str(), m_Set, 4, 0), 1);
    // One message for each of the two frames, while the load still returns 1.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Sprite Buffer Create Error",
                                                 "Sprite Buffer Create Error"}));
    EXPECT_EQ(m_Set[0].GetWidth(), 2);
    EXPECT_EQ(m_Set[0].GetHotX(), 1);
    EXPECT_EQ(m_Set[1].GetWidth(), 3);
    EXPECT_EQ(m_Set[1].GetHotX(), 2);
    // The rows were all 0xFF, so a 0 shows that nothing was copied; reading it also needs the
    // surface to exist.
    EXPECT_EQ(FramePixel(m_Set[1], 0, 0), 0);
    EXPECT_EQ(FramePixel(m_Set[1], 2, 0), 0);
}

TEST_F(SpriteFileTest, AFrameCountOfZeroLoadsNothing) {
    ASSERT_EQ(LoadSpriteFile(Write(SpriteHeader(0, 16)).c_str(), m_Set, 4, 0), 1);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(m_Set[0].GetWidth(), 0);
}

// Mode "r+b" needs write permission yet neither creates nor empties the file, so the probe leaves
// the contents as they were.
bool OpensForWriting(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

TEST_F(SpriteFileTest, AReadOnlyFileLoads) {
    const std::string path = Write(ExampleSpriteFile());
    // The mode is enough for an ordinary user; root writes anyway unless the file is also
    // immutable.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const std::string quoted = "'" + path + "'";
    if (OpensForWriting(path)) {
        // Checks only that a command could be started. A chattr that fails still gives a status of
        // 0 or more and passes; the probe below finds out whether it worked.
        EXPECT_EQ(std::system(("chattr +i " + quoted + " 2>/dev/null").c_str()) >= 0, true);
    }
    const bool bReadOnly = !OpensForWriting(path);

    // These checks must stay non-fatal: an ASSERT that failed here would leave the test before the
    // immutable flag is taken off, and TearDown could not delete the file.
    EXPECT_EQ(LoadSpriteFile(path.c_str(), m_Set, 4, 0), 1);
    EXPECT_EQ(m_Set[0].GetWidth(), 2);
    EXPECT_TRUE(testhost::MessageBoxes().empty());

    if (std::system(("chattr -i " + quoted + " 2>/dev/null").c_str()) < 0)
        ADD_FAILURE();
    if (!bReadOnly)
        std::printf("note: this machine could not make %s read-only\n", path.c_str());
}

TEST_F(SpriteFileTest, AFrameWhoseSurfaceCannotBeMadeKeepsItsNumbersAndTheLoadGoesOn) {
    Bytes file = SpriteHeader(2, 16);
    // A 0 x 0 frame has no row bytes, so the next record follows directly and the loader must go
    // on reading from there.
    PutSpriteFrame(&file, 0, 0, 3, 4, {});
    PutSpriteFrame(&file, 2, 1, 1, 0, {0x00, 0x7C, 0x00, 0x00});
    ASSERT_EQ(LoadSpriteFile(Write(file).c_str(), m_Set, 4, 0), 1);
    // Both messages belong to the first frame; the second one adds none.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"표면 생성 실패", "스프라이트 생성 실패"}));
    EXPECT_EQ(m_Set[0].GetHotX(), 3);
    EXPECT_EQ(m_Set[0].m_Surface.m_lpDDrawSurface, nullptr);
    EXPECT_EQ(FramePixel(m_Set[1], 0, 0), kRed565);
}

TEST_F(SpriteFileTest, TheGameLoadsItsThreeSpriteFiles) {
    struct GameFile {
        const char* szName;
        CSprite* pSet;
        int nSize;
    };
    const GameFile kFiles[] = {{"Player.Spr", g_PlayerSprites, kPlayerSpriteCount},
                               {"dum.Spr", g_BlastSprites, kBlastSpriteCount},
                               {"ETC.Spr", g_UiSprites, kUiSpriteCount}};
    for (const GameFile& f : kFiles) {
        SCOPED_TRACE(f.szName);
        const std::string path = std::string(CORVALE_DATA_DIR) + "/" + f.szName;
        // The set's size is the limit. A file with too many frames would show a message, caught by
        // the last check, and one with too few would leave slots without a width or surface.
        EXPECT_EQ(LoadSpriteFile(path.c_str(), f.pSet, f.nSize, 0), 1);
        for (int i = 0; i < f.nSize; ++i) {
            EXPECT_GT(f.pSet[i].GetWidth(), 0) << "frame " << i;
            EXPECT_NE(f.pSet[i].m_Surface.m_lpDDrawSurface, nullptr) << "frame " << i;
        }
    }
    EXPECT_TRUE(Texts().empty());
}

// ---- Files the loader must survive ----

struct BadFile {
    const char* szName;
    Bytes bytes;
    // 0 when the file is refused, 1 when it counts as loaded, even if only in part.
    int nResult;
    std::vector<std::string> texts;
    int nFramesSet;  // frames of the set that end up with a width
};

// Keeps the first nKeep bytes. In the 34-byte example, 5, 10 and 13 fall inside the header, 20
// inside the frame record and 32 inside the rows.
Bytes Truncated(Bytes b, size_t nKeep) {
    b.resize(nKeep);
    return b;
}

// nCount is only what the header claims; nFrames is how many frames really follow, so the two can
// disagree. Each frame is one red 16-bit pixel with two bytes of padding, whatever nDepth says.
Bytes WithFrames(int64_t nCount, int nDepth, int nFrames) {
    Bytes b = SpriteHeader(nCount, nDepth);
    for (int i = 0; i < nFrames; ++i)
        PutSpriteFrame(&b, 1, 1, 0, 0, {0x00, 0x7C, 0x00, 0x00});
    return b;
}

// The rows are written as given and need not match the width and height, which lets a tiny file
// claim a huge picture.
Bytes OneFrame(int64_t nWidth, int64_t nHeight, const Bytes& rows, int nDepth = 16) {
    Bytes b = SpriteHeader(1, nDepth);
    PutSpriteFrame(&b, nWidth, nHeight, 0, 0, rows);
    return b;
}

// Writes no frame after the palette: 1000 bytes stop inside it, while 1024 complete it and leave
// the file ending where a frame record should begin.
Bytes EightBitWithPalette(size_t nPaletteBytes) {
    Bytes b = SpriteHeader(1, 8);
    b.insert(b.end(), nPaletteBytes, 0x10);
    return b;
}

const char kType[] = "Sprite File Type Error";

std::vector<BadFile> BadFiles() {
    Bytes wrongSignature = ExampleSpriteFile();
    wrongSignature[6] = '1';
    Bytes lowerCase = ExampleSpriteFile();
    lowerCase[0] = 'g';
    // Some sizes are picked to upset the arithmetic. Width 0x8000 at 16 bits gives a stride of
    // 0x10000, and times height 0x10000 that is 2^32, which is 0 in 32 bits and would seem to fit
    // any file. A depth of 4 gives 0 whole bytes per pixel, so its empty rows would seem to be
    // enough. The last case claims INT32_MAX frames but holds 4, which is enough because the set
    // takes no more.
    return {
        {"empty file", {}, 0, {kType}, 0},
        {"wrong signature", wrongSignature, 0, {kType}, 0},
        {"signature in lower case", lowerCase, 0, {kType}, 0},
        {"header cut in the signature", Truncated(ExampleSpriteFile(), 5), 0, {kType}, 0},
        {"header cut in the count", Truncated(ExampleSpriteFile(), 10), 0, {kType}, 0},
        {"header cut in the depth", Truncated(ExampleSpriteFile(), 13), 0, {kType}, 0},
        {"palette cut short", EightBitWithPalette(1000), 0, {kType}, 0},
        {"palette but no frame record", EightBitWithPalette(1024), 0, {kType}, 0},
        {"frame record cut short", Truncated(ExampleSpriteFile(), 20), 0, {kType}, 0},
        {"rows cut short", Truncated(ExampleSpriteFile(), 32), 0, {kType}, 0},
        {"second frame missing", WithFrames(2, 16, 1), 0, {kType}, 1},
        {"negative count", WithFrames(-1, 16, 1), 0, {kType}, 0},
        {"most negative count", WithFrames(INT32_MIN, 16, 1), 0, {kType}, 0},
        {"negative width", OneFrame(-2, 1, {0, 0, 0, 0}), 0, {kType}, 0},
        {"negative height", OneFrame(2, -1, {0, 0, 0, 0}), 0, {kType}, 0},
        {"enormous width", OneFrame(INT32_MAX, 1, Bytes(64, 0)), 0, {kType}, 0},
        {"enormous height", OneFrame(1, INT32_MAX, Bytes(64, 0)), 0, {kType}, 0},
        {"enormous width and height",
         OneFrame(0x40000000, 0x40000000, Bytes(64, 0)),
         0,
         {kType},
         0},
        {"stride times height wraps to 0 in 32 bits",
         OneFrame(0x8000, 0x10000, Bytes(64, 0)),
         0,
         {kType},
         0},
        {"a bit depth of no bytes per pixel", OneFrame(0x4000, 0x4000, {}, 4), 0, {kType}, 0},
        {"more frames than the set",
         WithFrames(6, 16, 6),
         1,
         {"The sprite file holds more frames than the game uses; only the first ones are "
          "loaded."},
         4},
        {"enormous count, frames missing",
         WithFrames(INT32_MAX, 16, 4),
         1,
         {"The sprite file holds more frames than the game uses; only the first ones are "
          "loaded."},
         4},
    };
}

TEST_F(SpriteFileTest, BadFilesGetTheirMessageAndNeverWritePastTheSet) {
    for (const BadFile& c : BadFiles()) {
        SCOPED_TRACE(c.szName);
        testhost::ClearRecords();
        // Empties the whole set, so that widths left by the previous case are not counted as
        // frames of this one.
        for (CSprite& s : m_Set) {
            s.m_Surface.Release();
            s.Set(0, 0, 0, 0);
        }
        // Four different numbers and no surface, so a write to any of these fields shows up in the
        // checks below.
        m_Set[4].Set(77, 88, 99, 11);  // the guard behind the set

        EXPECT_EQ(LoadSpriteFile(Write(c.bytes).c_str(), m_Set, 4, 0), c.nResult);
        EXPECT_EQ(Texts(), c.texts);
        int nFramesSet = 0;
        for (int i = 0; i < 4; ++i)
            nFramesSet += m_Set[i].GetWidth() > 0 ? 1 : 0;
        // A frame with a whole record but incomplete rows must not count: "rows cut short" expects
        // 0, while "second frame missing" expects the 1 frame before the gap.
        EXPECT_EQ(nFramesSet, c.nFramesSet);
        EXPECT_EQ(m_Set[4].GetWidth(), 77);
        EXPECT_EQ(m_Set[4].GetHeight(), 88);
        EXPECT_EQ(m_Set[4].GetHotX(), 99);
        EXPECT_EQ(m_Set[4].GetHotY(), 11);
        EXPECT_EQ(m_Set[4].m_Surface.m_lpDDrawSurface, nullptr);
    }
}

// A file that cannot be opened has its own message, distinct from the one for bad contents, though
// both return 0.
TEST_F(SpriteFileTest, AMissingFileCannotBeOpened) {
    EXPECT_EQ(LoadSpriteFile((m_Dir + "/none.Spr").c_str(), m_Set, 4, 0), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Sprite File Open Error"});
}

TEST_F(SpriteFileTest, FramesLoadedBeforeAFailureStay) {
    Bytes file = WithFrames(3, 16, 2);
    // The header claims three frames and this is the third; its height of -1 makes the load fail
    // after two good ones.
    PutSpriteFrame(&file, 5, -1, 0, 0, {});
    EXPECT_EQ(LoadSpriteFile(Write(file).c_str(), m_Set, 4, 0), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{kType});
    EXPECT_EQ(FramePixel(m_Set[0], 0, 0), kRed565);
    EXPECT_EQ(FramePixel(m_Set[1], 0, 0), kRed565);
    // The refused record's width of 5 must not reach the set.
    EXPECT_EQ(m_Set[2].GetWidth(), 0);
}

}  // namespace
