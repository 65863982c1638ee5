// The generated data files (tools/assetgen): formats, frame geometry, terrain rules, sounds, and
// that two runs give the same bytes. Files are read with readers of this test's own and checked
// with ImageMagick and sox, never with the game's loaders.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/globals.h"
#include "battle/flight.h"
#include "game_reset.h"
#include "sprite/sprite_file.h"

namespace {

// The folder of files the build generated. The tests read the pictures, sprites and sounds from
// here, and the determinism test compares a fresh run against it.
const std::string kDataDir = CORVALE_DATA_DIR;
const std::string kAssetgen = std::string(CORVALE_BINARY_DIR) + "/tools/assetgen/assetgen";

// The names the determinism test compares. A generated file that is not in this list is not
// compared, so a new one must be added here.
const char* const kDataFiles[] = {"logo.bmp",    "Back.bmp",    "Stage01.bmp",     "Stage02.bmp",
                                  "Stage03.bmp", "Stage04.bmp", "Stage05.bmp",     "Player.Spr",
                                  "dum.Spr",     "ETC.Spr",     "Duel.Spr",        "1.wav",
                                  "2.wav",       "3.wav",       "4.wav",           "5.wav",
                                  "6.wav",       "7.wav",       "corvale-icon.bmp"};

// Start points in picture pixels: (px, py) is where g_Player is put and (ex, ey) where g_Enemy is
// put.
struct StartPair {
    int px, py, ex, ey;
};
// Indexed by the stage tests' zero-based parameter, so entry 0 belongs to Stage01.bmp and entry 4
// to Stage05.bmp. Changing the order here pairs start points with the wrong terrain.
const StartPair kStarts[5] = {{120, 70, 1430, 70},
                              {150, 360, 1550, 100},
                              {210, 430, 1740, 430},
                              {165, 90, 1767, 210},
                              {305, 410, 1588, 194}};

// A file that cannot be opened comes back as an empty vector, the same as an empty file. Callers
// therefore check the size before they index or compare.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command; returns its exit status and what it printed on stdout.
int Shell(const std::string& cmd, std::string* pOut = nullptr) {
    // popen passes on stdout alone. A command whose answer comes on stderr has to redirect it
    // itself.
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        return -1;
    }
    std::string out;
    char buf[4096];
    size_t n;
    // Read until end of file before pclose, so that a command with more than one buffer of output
    // is neither blocked nor cut short.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    int status = pclose(p);
    if (pOut) {
        *pOut = out;
    }
    // pclose gives a wait status, not the exit code, so it has to be unpacked. A command ended by
    // a signal has no exit code and reports -1, as a failed popen does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeTempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal. On failure the result is an empty string, which the tests assert
    // against before they build a path from it.
    char pattern[] = "/tmp/assetgen_test_XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

// Little-endian value of up to 4 bytes. For example 80 02 00 00 (hex) gives 0x80 + (0x02 << 8) =
// 640. at() throws when the range runs past the end, so a short file cannot be read beyond its
// bytes.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= static_cast<uint32_t>(b.at(at + i)) << (8 * i);
    }
    return v;
}

struct Rgb {
    uint8_t r, g, b;
};
// Exact black is the colour that means air in a stage and see-through in a sprite, so there is no
// tolerance here.
bool IsBlack(Rgb c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}
// A 5-6-5 pixel keeps the top 5 bits of red and blue and the top 6 of green, so values below 8, 4
// and 8 all drop to zero. (7, 3, 7) becomes black, while (8, 0, 0) keeps a red of 1. Exact black
// passes too; callers looking for stray dark pixels exclude it with IsBlack.
bool VanishesOn565(Rgb c) {
    return c.r < 8 && c.g < 4 && c.b < 8;
}

// Pixels are held top row first, whatever the file's order. A width of 0 means the file could not
// be read. At() does not check its coordinates.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> px;
    Rgb At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    // Outside the picture counts as ground, as it does for the game's probes.
    bool Solid(int x, int y) const {
        // This test has to come before At(), which would index outside the vector.
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return true;
        }
        return !IsBlack(At(x, y));
    }
};

// An uncompressed bottom-up 24-bit BMP, or an empty picture if the file is anything else.
Picture ReadBmp24(const std::string& path) {
    Picture pic;
    std::vector<uint8_t> b = ReadBytes(path);
    // 54 bytes are the 14-byte file header and the 40-byte info header; the size is tested first
    // because the other conditions index into them. The fields at 14, 28 and 30 are the info
    // header's size, the bits per pixel and the compression, where 0 is none.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le(b, 14, 4) < 40 || Le(b, 28, 2) != 24 ||
        Le(b, 30, 4) != 0) {
        return pic;
    }
    const int w = static_cast<int>(Le(b, 18, 4)), h = static_cast<int>(Le(b, 22, 4));
    // Rows are padded to a multiple of 4 bytes: 64 pixels take 192 bytes as they are, 65 pixels
    // take 195 rounded up to 196.
    const size_t offset = Le(b, 10, 4), stride = (3 * static_cast<size_t>(w) + 3) & ~size_t{3};
    // A top-down BMP stores a negative height and is refused here along with empty pictures. The
    // last condition makes sure that all the rows lie inside the file before any is read.
    if (w <= 0 || h <= 0 || offset + stride * h > b.size()) {
        return pic;
    }
    pic.width = w;
    pic.height = h;
    pic.px.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // The file's first row is the picture's bottom one, so with 480 rows, row 0 is taken from
        // stored row 479. Within a row the bytes are blue, green, red, and are swapped into Rgb
        // below.
        const uint8_t* row = &b[offset + stride * (h - 1 - y)];
        for (int x = 0; x < w; ++x) {
            pic.px[static_cast<size_t>(y) * w + x] =
                Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
        }
    }
    return pic;
}

// One decoded frame, top row first, with the hot spot (hx, hy) counted from the top left corner.
struct Frame {
    int w = 0, h = 0, hx = 0, hy = 0;
    std::vector<Rgb> px;
    Rgb At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // Uses the 16-bit test instead of exact black, so a pixel that would turn see-through on a
    // 5-6-5 display does not count as visible.
    bool Opaque(int x, int y) const { return !VanishesOn565(At(x, y)); }
};

// A count of -1 marks a file that did not parse: wrong signature, a frame running past the end, or
// bytes left over. Tests assert the count before they index frames.
struct Sprites {
    int depth = 0;
    int count = -1;
    std::vector<Frame> frames;
};

// The sprite file format, read independently of the generator's own code: signature, count,
// depth, then per frame the size, hot spot and bottom-up rows (16- or 24-bit here).
Sprites ReadSprites(const std::string& path) {
    Sprites s;
    std::vector<uint8_t> b = ReadBytes(path);
    // 14 bytes are the 8-byte signature field, the 4-byte count and the 2-byte depth. Seven bytes
    // are compared and the eighth is not looked at, as in the game's loader.
    if (b.size() < 14 || std::memcmp(b.data(), "GLMX1.0", 7) != 0) {
        return s;
    }
    s.count = static_cast<int>(Le(b, 8, 4));
    s.depth = static_cast<int>(Le(b, 12, 2));
    if (s.depth != 16 && s.depth != 24) {
        return s;
    }
    size_t pos = 14;
    for (int i = 0; i < s.count; ++i) {
        // Checked before the record is read, so a file cut short is reported through the count
        // instead of by an exception from Le.
        if (pos + 16 > b.size()) {
            s.count = -1;
            return s;
        }
        Frame f;
        f.w = static_cast<int>(Le(b, pos, 4));
        f.h = static_cast<int>(Le(b, pos + 4, 4));
        f.hx = static_cast<int>(Le(b, pos + 8, 4));
        f.hy = static_cast<int>(Le(b, pos + 12, 4));
        pos += 16;
        // Whole pixels rounded up to 4 bytes: a row 13 pixels wide takes 26, so 28, bytes at 16
        // bits and 39, so 40, at 24 bits.
        const size_t stride = (static_cast<size_t>(s.depth / 8) * f.w + 3) & ~size_t{3};
        // The sign tests come first: a negative width makes the unsigned stride meaningless, and
        // neither it nor the resize below may be used then.
        if (f.w < 0 || f.h < 0 || pos + stride * f.h > b.size()) {
            s.count = -1;
            return s;
        }
        f.px.resize(static_cast<size_t>(f.w) * f.h);
        for (int y = 0; y < f.h; ++y) {
            const uint8_t* row = &b[pos + stride * (f.h - 1 - y)];
            for (int x = 0; x < f.w; ++x) {
                Rgb c;
                if (s.depth == 24) {
                    c = Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
                } else {
                    // 16-bit pixels hold five bits a channel, red on top. Shifting each back up by
                    // 3 turns 31 into 248 and 1 into 8, so in a 16-bit file a pixel that is not
                    // black never falls under the near-black limits.
                    unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
                    c = Rgb{static_cast<uint8_t>(((v >> 10) & 31) << 3),
                            static_cast<uint8_t>(((v >> 5) & 31) << 3),
                            static_cast<uint8_t>((v & 31) << 3)};
                }
                f.px[static_cast<size_t>(y) * f.w + x] = c;
            }
        }
        pos += stride * f.h;
        s.frames.push_back(std::move(f));
    }
    if (pos != b.size()) {
        s.count = -1;  // nothing may trail the last frame
    }
    return s;
}

// The sprite files are parsed once for the whole suite and shared by its tests, which must not
// change them. The members are static because SetUpTestSuite runs before any fixture object
// exists.
class assetgen_data : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Tank = ReadSprites(kDataDir + "/Player.Spr");
        s_Blast = ReadSprites(kDataDir + "/dum.Spr");
        s_Ui = ReadSprites(kDataDir + "/ETC.Spr");
        s_Duel = ReadSprites(kDataDir + "/Duel.Spr");
    }
    static Sprites s_Tank, s_Blast, s_Ui, s_Duel;
};
Sprites assetgen_data::s_Tank, assetgen_data::s_Blast, assetgen_data::s_Ui, assetgen_data::s_Duel;

TEST(assetgen_determinism, TwoRunsWriteTheSameBytesAsTheBuild) {
    const std::string a = MakeTempDir(), b = MakeTempDir();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_EQ(Shell(kAssetgen + " " + a), 0);
    ASSERT_EQ(Shell(kAssetgen + " " + b), 0);
    for (const char* name : kDataFiles) {
        std::vector<uint8_t> first = ReadBytes(a + "/" + name);
        // Without this a file missing from both folders would pass, since two empty vectors
        // compare equal.
        ASSERT_FALSE(first.empty()) << name;
        EXPECT_TRUE(first == ReadBytes(b + "/" + name)) << name << " differs between two runs";
        EXPECT_TRUE(first == ReadBytes(kDataDir + "/" + name))
            << name << " in the build's data folder differs from a fresh run";
    }
    Shell("rm -rf " + a + " " + b);
}

TEST(assetgen_command_line, RefusesBadArgumentsAndUnwritableFolders) {
    // Bad usage is expected to exit with 2 and a folder that cannot be written with 1. The
    // messages on stderr are expected too and are thrown away.
    EXPECT_EQ(Shell(kAssetgen + " 2>/dev/null"), 2);
    EXPECT_EQ(Shell(kAssetgen + " --bogus 2>/dev/null"), 2);
    EXPECT_EQ(Shell(kAssetgen + " /nonexistent/folder 2>/dev/null"), 1);
}

struct PictureCase {
    const char* name;
    int width, height;  // 0: at least 640 x 480
};

class assetgen_picture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(assetgen_picture, IsA24BitBmpThatImageMagickReads) {
    const PictureCase& c = GetParam();
    const std::string path = kDataDir + "/" + c.name;
    Picture pic = ReadBmp24(path);
    ASSERT_GT(pic.width, 0) << c.name << " is not an uncompressed 24-bit BMP";
    // identify prints format, width, height and bits per channel, so a 24-bit picture shows 8 at
    // the end. The format string has no newline, so the text can be compared whole.
    std::string out;
    ASSERT_EQ(Shell("/usr/bin/identify -format '%m %w %h %z' " + path, &out), 0);
    EXPECT_EQ(out, "BMP3 " + std::to_string(pic.width) + " " + std::to_string(pic.height) + " 8");
    // A width of 0 selects the lower bound: a stage may have any size that fills the 640 x 480
    // screen.
    if (c.width) {
        EXPECT_EQ(pic.width, c.width);
        EXPECT_EQ(pic.height, c.height);
    } else {
        EXPECT_GE(pic.width, 640);
        EXPECT_GE(pic.height, 480);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllPictures, assetgen_picture,
    ::testing::Values(PictureCase{"logo.bmp", 640, 480}, PictureCase{"Back.bmp", 640, 480},
                      PictureCase{"corvale-icon.bmp", 64, 64}, PictureCase{"Stage01.bmp", 0, 0},
                      PictureCase{"Stage02.bmp", 0, 0}, PictureCase{"Stage03.bmp", 0, 0},
                      PictureCase{"Stage04.bmp", 0, 0}, PictureCase{"Stage05.bmp", 0, 0}));

// ---- Stages ----

std::string StageName(int s) {
    // The parameter counts from 0 and the file names from 1. The name has room for one digit after
    // the zero.
    return kDataDir + "/Stage0" + std::to_string(s + 1) + ".bmp";
}

class assetgen_stage : public ::testing::TestWithParam<int> {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests below can rely on a
    // picture with pixels.
    void SetUp() override {
        m_Pic = ReadBmp24(StageName(GetParam()));
        ASSERT_GT(m_Pic.width, 0);
    }
    Picture m_Pic;
};

TEST_P(assetgen_stage, TerrainIsNeverNearBlack) {
    int dark = 0;
    for (const Rgb& c : m_Pic.px) {
        // The brightness limit is the wider of the two: (10, 12, 9) survives on a 5-6-5 display
        // but still counts as dark, because its brightest channel is below 16.
        if (!IsBlack(c) && (VanishesOn565(c) || std::max({c.r, c.g, c.b}) < 16)) {
            ++dark;
        }
    }
    EXPECT_EQ(dark, 0) << "terrain pixels dark enough to turn into air on a 16-bit display";
}

TEST_P(assetgen_stage, IsWideEnoughAndHasAirAndGround) {
    const StartPair& sp = kStarts[GetParam()];
    EXPECT_GT(m_Pic.width, std::max(sp.px, sp.ex) + 100);
    EXPECT_GT(m_Pic.height, std::max(sp.py, sp.ey) + 100);
    // Air must be more than a twelfth and less than nine tenths of the pixels. For 640 x 480 that
    // is between 25600 and 276480. The upper bound multiplies before it divides, as 9 / 10 in
    // integers would be 0.
    size_t air = std::count_if(m_Pic.px.begin(), m_Pic.px.end(), IsBlack);
    EXPECT_GT(air, m_Pic.px.size() / 12);
    EXPECT_LT(air, m_Pic.px.size() * 9 / 10);
}

// Under each start point: ground within a short fall, flat for 40 pixels either side, and
// at least 60 pixels of air above it across the tank's width.
TEST_P(assetgen_stage, StartPointsHaveFlatGroundAndHeadroom) {
    const StartPair& sp = kStarts[GetParam()];
    for (auto [x, y] : {std::pair{sp.px, sp.py}, std::pair{sp.ex, sp.ey}}) {
        SCOPED_TRACE("start (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        EXPECT_FALSE(m_Pic.Solid(x, y)) << "the start point itself is inside the ground";
        // Drops down the start column to the first solid row. Rows below the picture count as
        // solid, so reaching the picture's height is what tells "no ground" from ground.
        int ground = y;
        while (ground < m_Pic.height && !m_Pic.Solid(x, ground)) {
            ++ground;
        }
        ASSERT_LT(ground, m_Pic.height) << "no ground below";
        // The 12 is the tank's half height, so the fall is measured from its foot row. For a start
        // at y = 70 the ground may be at row 282 at the lowest.
        EXPECT_LE(ground - (y + 12), 200) << "the fall to the ground is too long";
        for (int cx = x - 40; cx <= x + 40; ++cx) {
            // Looks for this column's own surface from 8 rows above the middle one. A column
            // already solid there ends with a difference of 8 and fails the limit of 4, as does
            // one whose ground lies more than 4 rows deeper.
            int top = ground - 8;
            while (top < m_Pic.height && !m_Pic.Solid(cx, top)) {
                ++top;
            }
            EXPECT_LE(std::abs(top - ground), 4) << "ground not flat at column " << cx;
            // Rows above the picture count as solid, so this also demands that the ground lie at
            // row 60 or lower. Only the middle 41 columns need the headroom, a little more than
            // the tank's width of 36.
            for (int r = ground - 60; r < top; ++r) {
                if (std::abs(cx - x) <= 20) {
                    EXPECT_FALSE(m_Pic.Solid(cx, r)) << "buried at (" << cx << ", " << r << ")";
                }
            }
        }
    }
}

// ---- Shots between the tanks, flown by the game's own rules ----

// Flies one shot with the game's flight step; true with the point where it comes to rest.
bool Fly(const CStage& stage, int x0, int y0, int angle, float power, int* pX, int* pY) {
    int nHotX = 0;
    int nHotY = 0;
    ShellProbeOffsets(&nHotX, &nHotY);
    FlightArc arc;
    StartArc(&arc, x0, y0, power, angle);
    // The cap ends a shot that never comes to rest. Then, and over a picture that cannot be read,
    // the result is false and *pX and *pY are left unset, so the caller must look at the result
    // first.
    for (int step = 0; step < 20000; ++step) {
        const FlightStepResult r = FlyArcStep(&arc, stage, nHotX, nHotY);
        if (r.nOutcome == FLIGHT_UNREADABLE) {
            return false;
        }
        if (r.nOutcome == FLIGHT_REST) {
            *pX = arc.nX;
            *pY = arc.nY;
            return true;
        }
    }
    return false;
}

// A tank put at its start point, settled by the game until it rests.
template <typename Tank>
void SettleFromStart(Tank* pTank, int x, int y) {
    pTank->Init(x, y, g_PlayerSprites);
    // The tank is at rest once a call of Settle leaves its y as it was. The frame cap keeps a tank
    // that never lands from hanging the test.
    for (int frame = 0; frame < 2000; ++frame) {
        const int nBefore = pTank->m_nY;
        pTank->Settle();
        if (pTank->m_nY == nBefore) {
            return;
        }
    }
}

TEST_P(assetgen_stage, EachTankCanHitTheOther) {
    // This test works on the game's global stage, tanks and sprite sets, hence a reset before and
    // after. The sprites and the picture are loaded before the tanks are settled, and the shots
    // start from the settled positions, not from the raw start points.
    ResetGame();
    // A result of 1 does not prove the number of frames, since the loader also returns it for a
    // file with more or fewer than the set. The frame counts are checked in a test of their own
    // below.
    ASSERT_EQ(
        LoadSpriteFile((kDataDir + "/Player.Spr").c_str(), g_PlayerSprites, kPlayerSpriteCount, 0),
        1);
    ASSERT_EQ(LoadSpriteFile((kDataDir + "/dum.Spr").c_str(), g_BlastSprites, kBlastSpriteCount, 0),
              1);
    g_Stage.LoadPicture(StageName(GetParam()).c_str());
    ASSERT_TRUE(g_Stage.HasPicture());

    const StartPair& sp = kStarts[GetParam()];
    SettleFromStart(&g_Player, sp.px, sp.py);
    SettleFromStart(&g_Enemy, sp.ex, sp.ey);
    // Hot spots serve as half sizes: tank frame 6 gives the target box and blast frame 9 the blast
    // box. With the 18, 12 and 20, 20 that other tests require, a shot hits when it rests less
    // than 38 columns and less than 32 rows from the target.
    const int hx = g_PlayerSprites[6].GetHotX(), hy = g_PlayerSprites[6].GetHotY();
    const int bx = g_BlastSprites[9].GetHotX(), by = g_BlastSprites[9].GetHotY();
    struct Duel {
        const char* who;
        int fx, fy, tx, ty;
        float maxPower;
    };
    // Each side is limited to its own highest power, 15 for the player and 18 for the opponent.
    const Duel duels[2] = {
        {"player", g_Player.m_nX, g_Player.m_nY, g_Enemy.m_nX, g_Enemy.m_nY, 15.0f},
        {"opponent", g_Enemy.m_nX, g_Enemy.m_nY, g_Player.m_nX, g_Player.m_nY, 18.0f}};
    for (const Duel& d : duels) {
        const RECT target{d.tx - hx, d.ty - hy, d.tx + hx, d.ty + hy};
        int hits = 0;
        for (int angle = 0; angle < 360; ++angle) {
            // Steps of 0.5 are exact in a float, so the highest power is included: 31 powers, or
            // 11160 shots, for the player and 37 powers, or 13320 shots, for the opponent.
            for (float power = 0; power <= d.maxPower; power += 0.5f) {
                int x, y;
                RECT overlap;
                if (Fly(g_Stage, d.fx, d.fy, angle, power, &x, &y)) {
                    const RECT rcBlast{x - bx, y - by, x + bx, y + by};
                    if (IntersectRect(&overlap, &rcBlast, &target)) {
                        ++hits;
                    }
                }
            }
        }
        // A hit must not hinge on one lucky pixel: several shots should land.
        EXPECT_GE(hits, 3) << "the " << d.who << " can hardly hit the other tank";
        std::printf("stage %d: %s has %d hitting shots from (%d, %d)\n", GetParam() + 1, d.who,
                    hits, d.fx, d.fy);
    }
    ResetGame();
}

// The end of the range is excluded, so the parameter runs from 0 to 4, matching the five entries
// of kStarts.
INSTANTIATE_TEST_SUITE_P(AllStages, assetgen_stage, ::testing::Range(0, 5));

// ---- Sprite files ----

bool AnyNearBlack(const Frame& f) {
    // Exact black is left out because it is meant to be see-through. What is sought are pixels
    // drawn as visible that would turn into holes on a 16-bit display.
    return std::any_of(f.px.begin(), f.px.end(),
                       [](Rgb c) { return !IsBlack(c) && VanishesOn565(c); });
}

TEST_F(assetgen_data, SpriteFilesHaveTheirFrameCountsAndNoStrayDarkPixels) {
    struct Case {
        const Sprites* s;
        int count;
    };
    for (const Case& c :
         {Case{&s_Tank, 16}, Case{&s_Blast, 10}, Case{&s_Ui, 11}, Case{&s_Duel, 36}}) {
        // Fatal, so that a wrong count ends the test before the loop indexes the frames.
        ASSERT_EQ(c.s->count, c.count);
        EXPECT_TRUE(c.s->depth == 16 || c.s->depth == 24);
        for (int i = 0; i < c.count; ++i) {
            const Frame& f = c.s->frames[i];
            EXPECT_GT(f.w, 0) << "frame " << i;
            EXPECT_GT(f.h, 0) << "frame " << i;
            EXPECT_FALSE(AnyNearBlack(f)) << "frame " << i << " has near-black pixels";
        }
    }
}

TEST_F(assetgen_data, TankFramesShareSizeAndStandOnTheirBottomRow) {
    ASSERT_EQ(s_Tank.count, 16);
    const Frame& idle = s_Tank.frames[6];
    EXPECT_EQ(idle.w, 36);
    EXPECT_EQ(idle.h, 24);
    EXPECT_EQ(idle.hx, 18);
    EXPECT_EQ(idle.hy, 12);
    // Frames 9 and 10 are missing here because they are the shell and the marker, which have sizes
    // of their own.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15}) {
        const Frame& f = s_Tank.frames[i];
        SCOPED_TRACE("tank frame " + std::to_string(i));
        EXPECT_EQ(f.w, idle.w);
        EXPECT_EQ(f.h, idle.h);
        EXPECT_EQ(f.hx, idle.hx);
        EXPECT_EQ(f.hy, idle.hy);
        // The game's boxes reach one hot spot distance to each side, so with 24 = 2 * 12 and 36 =
        // 2 * 18 the box covers the frame exactly.
        EXPECT_EQ(f.h, 2 * f.hy) << "the foot row must be the frame's bottom row";
        EXPECT_EQ(f.w, 2 * f.hx) << "the hot spot must be the body's centre";
        int bottom = 0;
        for (int x = 0; x < f.w; ++x) {
            bottom += f.Opaque(x, f.h - 1);
        }
        EXPECT_GE(bottom, f.w / 2) << "the treads do not reach the bottom row";
    }
    // Walking frames differ from each other (the treads move), and so do the idle frames.
    for (int base : {0, 3, 6}) {
        // Rgb is three bytes without padding, so whole frames can be compared with memcmp. The
        // pairs compared are 0 and 1, 3 and 4, 6 and 7.
        EXPECT_NE(std::memcmp(s_Tank.frames[base].px.data(), s_Tank.frames[base + 1].px.data(),
                              s_Tank.frames[base].px.size() * sizeof(Rgb)),
                  0);
    }
    // Charging glows more from frame to frame.
    int previous = -1;
    // Starting from -1 lets frame 11 have no bright pixel at all. After that each frame must have
    // more than the one before.
    for (int i = 11; i <= 14; ++i) {
        int bright = 0;
        for (const Rgb& c : s_Tank.frames[i].px) {
            bright += c.r > 230 && c.g > 180;
        }
        EXPECT_GT(bright, previous) << "frame " << i;
        previous = bright;
    }
}

TEST_F(assetgen_data, ShellMarkerAndBlastHotSpots) {
    const Frame& shell = s_Tank.frames[9];
    EXPECT_GE(shell.hx, 2);
    EXPECT_LE(shell.hx, 4);
    EXPECT_EQ(shell.hx, shell.hy);
    EXPECT_TRUE(shell.Opaque(shell.hx, shell.hy));
    const Frame& marker = s_Tank.frames[10];
    EXPECT_EQ(marker.hx, marker.w / 2);
    EXPECT_EQ(marker.hy, marker.h / 2);
    EXPECT_LE(marker.w, 13);
    for (int i = 0; i < 10; ++i) {
        const Frame& f = s_Blast.frames[i];
        EXPECT_EQ(f.hx, f.w / 2) << "blast frame " << i;
        EXPECT_EQ(f.hy, f.h / 2) << "blast frame " << i;
    }
    // Blast frame 9 sets the reach used for hits and damage, so its hot spot is pinned to an exact
    // value while the earlier frames need only be centred.
    EXPECT_EQ(s_Blast.frames[9].hx, 20);
    EXPECT_EQ(s_Blast.frames[9].hy, 20);
}

// A blast centred on the tank, or on the ground under its middle, costs about a sixth of 300.
TEST_F(assetgen_data, DirectHitCostsAboutASixthOfTheHitPoints) {
    const Frame& body = s_Tank.frames[6];
    const int bx = s_Blast.frames[9].hx, by = s_Blast.frames[9].hy;
    const int x = 500, y = 300;
    const RECT tank{x - body.hx, y - body.hy, x + body.hx, y + body.hy};
    // Worked through with the tank at columns 482 to 518 and rows 288 to 312: a blast on the
    // centre overlaps 36 x 24, a sum of 60. One 11 rows lower starts at row 291 and overlaps 36 x
    // 21, a sum of 57. Both lie within 45 to 65.
    for (int dy : {0, body.hy - 1}) {
        const RECT blast{x - bx, y + dy - by, x + bx, y + dy + by};
        RECT overlap;
        ASSERT_TRUE(IntersectRect(&overlap, &blast, &tank));
        const int w = overlap.right - overlap.left;
        const int h = overlap.bottom - overlap.top;
        EXPECT_GE(w + h, 45) << "blast " << dy << " below the centre";
        EXPECT_LE(w + h, 65) << "blast " << dy << " below the centre";
    }
}

TEST_F(assetgen_data, HudPanelAndUnitsFitTheScreenLayout) {
    ASSERT_EQ(s_Ui.count, 11);
    const Frame& panel = s_Ui.frames[0];
    EXPECT_EQ(panel.w, 640);
    // The panel fills the bottom of the screen from row 382 to 480. This is why 382 is subtracted
    // below to turn a screen row into a panel row: 450 becomes 68.
    EXPECT_EQ(panel.h, 98);
    EXPECT_EQ(panel.hx, 0);
    EXPECT_EQ(panel.hy, 0);
    // VanishesOn565 is also true for exact black, so a single black pixel in the panel fails this.
    EXPECT_TRUE(std::none_of(panel.px.begin(), panel.px.end(), VanishesOn565))
        << "the panel must be opaque";
    // Red digits are printed at (62, 450), 3 x 8 pixels wide and 13 high: the box is dark.
    for (int y = 450; y < 463; ++y) {
        for (int x = 62; x < 86; ++x) {
            Rgb c = panel.At(x, y - 382);
            EXPECT_LT(c.r + c.g + c.b, 160) << "readout background too light at " << x << "," << y;
        }
    }
    // One power unit per 10 pixels, one hit-point unit per pixel.
    EXPECT_LE(s_Ui.frames[2].w, 10);
    EXPECT_EQ(s_Ui.frames[3].w, 1);
    // Both bars and the gauge end inside the panel and do not overlap each other.
    const Frame &power = s_Ui.frames[2], &hp = s_Ui.frames[3];
    // The rows 433, 441 and 460 are where the hot spots go, so subtracting hy gives a picture's
    // top. Bottoms are exclusive, which is why bars that only touch are allowed. Both hit-point
    // bars use frame 3.
    const int hpTop = 433 - hp.hy, hpBottom = hpTop + hp.h;
    const int powerTop = 441 - power.hy, powerBottom = powerTop + power.h;
    const int enemyTop = 460 - hp.hy, enemyBottom = enemyTop + hp.h;
    EXPECT_LE(hpBottom, powerTop);
    EXPECT_LE(powerBottom, enemyTop);
    EXPECT_GE(hpTop, 382);
    EXPECT_LE(enemyBottom, 480);
    // The last of 30 power units, number 29, has its hot spot at column 535 and must still end on
    // the screen.
    EXPECT_LE(245 + 29 * 10 - power.hx + power.w, 640);
}

TEST_F(assetgen_data, MarksCursorAndBannersAnchorWhereTheGameDrawsThem) {
    ASSERT_EQ(s_Ui.count, 11);
    const Frame& mark = s_Ui.frames[4];
    EXPECT_EQ(mark.hx, mark.w / 2);
    EXPECT_EQ(mark.hy, mark.h / 2);
    const Frame& cursor = s_Ui.frames[6];
    EXPECT_EQ(cursor.hx, 0);
    EXPECT_EQ(cursor.hy, 0);
    EXPECT_TRUE(cursor.Opaque(0, 0)) << "the cursor's tip must be its hot spot";
    for (int i : {7, 8, 9, 10}) {
        const Frame& f = s_Ui.frames[i];
        SCOPED_TRACE("banner frame " + std::to_string(i));
        EXPECT_EQ(f.hx, f.w / 2);
        EXPECT_EQ(f.hy, f.h / 2);
        // Frame 10 is the prompt, centred on row 400; the other three are banners centred on row
        // 240.
        const int y = i == 10 ? 400 : 240;
        EXPECT_GE(320 - f.hx, 0);
        EXPECT_LE(320 - f.hx + f.w, 640);
        EXPECT_GE(y - f.hy, 0);
        EXPECT_LE(y - f.hy + f.h, 480);
    }
    // Banners and the prompt do not collide when shown together.
    EXPECT_LE(240 - s_Ui.frames[7].hy + s_Ui.frames[7].h, 400 - s_Ui.frames[10].hy);
    EXPECT_LE(240 - s_Ui.frames[9].hy + s_Ui.frames[9].h, 400 - s_Ui.frames[10].hy);
}

// ---- Sounds ----

struct SoundCase {
    const char* name;
    double minSeconds, maxSeconds;
};

class assetgen_sound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(assetgen_sound, IsMono16BitPcmAt22050WithSensibleLengthAndLevel) {
    const SoundCase& c = GetParam();
    const std::string path = kDataDir + "/" + c.name;
    std::vector<uint8_t> b = ReadBytes(path);
    // Fatal because the checks below read at fixed offsets in a 44-byte header, with a 16-byte
    // format block and the data block straight after it.
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::memcmp(&b[0], "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(&b[8], "WAVE", 4), 0);
    EXPECT_EQ(std::memcmp(&b[12], "fmt ", 4), 0);
    EXPECT_EQ(Le(b, 20, 2), 1u);  // PCM
    EXPECT_EQ(std::memcmp(&b[36], "data", 4), 0);
    // The data size and the header must add up to the whole file, so no other block may follow the
    // samples.
    EXPECT_EQ(Le(b, 40, 4) + 44, b.size());
    std::string out;
    ASSERT_EQ(Shell("soxi -r " + path, &out), 0);
    // stoi stops at the newline that soxi prints, whereas the encoding is compared as text below
    // and has to include it.
    EXPECT_EQ(std::stoi(out), 22050);
    ASSERT_EQ(Shell("soxi -c " + path, &out), 0);
    EXPECT_EQ(std::stoi(out), 1);
    ASSERT_EQ(Shell("soxi -b " + path, &out), 0);
    EXPECT_EQ(std::stoi(out), 16);
    ASSERT_EQ(Shell("soxi -e " + path, &out), 0);
    EXPECT_EQ(out, "Signed Integer PCM\n");
    ASSERT_EQ(Shell("soxi -D " + path, &out), 0);
    const double seconds = std::stod(out);
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    // sox prints its statistics on stderr, hence the redirection. The status is grep's, so 0 means
    // that the line was found.
    ASSERT_EQ(Shell("sox " + path + " -n stat 2>&1 | grep 'Maximum amplitude'", &out), 0);
    const double peak = std::stod(out.substr(out.find(':') + 1));
    EXPECT_GT(peak, 0.5) << "too quiet";
    EXPECT_LT(peak, 0.95) << "at or near clipping";
    // No click at either end.
    const size_t n = (b.size() - 44) / 2;
    for (size_t i : {size_t{0}, n - 1}) {
        // The cast restores the sign: the bytes FF FF read as 65535 but stand for -1. The limit of
        // 600 is under 2 percent of full scale.
        int16_t s = static_cast<int16_t>(Le(b, 44 + 2 * i, 2));
        EXPECT_LT(std::abs(s), 600) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllSounds, assetgen_sound,
    ::testing::Values(SoundCase{"1.wav", 0.2, 1.2}, SoundCase{"2.wav", 0.1, 0.6},
                      SoundCase{"3.wav", 0.2, 0.8}, SoundCase{"4.wav", 0.2, 1.0},
                      SoundCase{"5.wav", 0.8, 3.0}, SoundCase{"6.wav", 2.0, 4.0},
                      SoundCase{"7.wav", 0.5, 2.0}));

TEST(assetgen_sheet, RendersAPngContactSheet) {
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string png = dir + "/sheet.png";
    // Here the argument is the picture to write, not a folder.
    ASSERT_EQ(Shell(kAssetgen + " --sheet " + png), 0);
    std::string out;
    ASSERT_EQ(Shell("/usr/bin/identify -format '%m' " + png, &out), 0);
    EXPECT_EQ(out, "PNG");
    Shell("rm -rf " + dir);
}

// The desktop icon in the hicolor theme's layout: one PNG a size, ImageMagick reads each at its
// size with an alpha channel, see-through in the corners (round badge) and opaque in the middle;
// the build's copy is a fresh run's.
TEST(assetgen_icons, OnePngASizeWithASeeThroughRoundEdge) {
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(Shell(kAssetgen + " --icons " + dir), 0);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // The same relative path is used under the fresh folder and under the build's icons
        // folder, so the layout is checked together with the contents.
        const std::string rel =
            std::to_string(size) + "x" + std::to_string(size) + "/apps/corvale.png";
        const std::string png = dir + "/" + rel;
        std::string out;
        ASSERT_EQ(Shell("/usr/bin/convert " + png +
                            " -format '%m %w %h %A %[fx:p{0,0}.a] %[fx:p{w-1,h-1}.a] "
                            "%[fx:p{w/2,h/2}.a] %[fx:p{w/2,h/2}.r>0.05]' info:",
                        &out),
                  0)
            << rel;
        // After the size come the alpha flag, the alpha of the first and last pixel (0,
        // see-through), that of the middle pixel (1, opaque), and 1 for its red being above 0.05.
        EXPECT_EQ(out, "PNG " + std::to_string(size) + " " + std::to_string(size) + " True 0 0 1 1")
            << rel;
        EXPECT_TRUE(ReadBytes(png) == ReadBytes(std::string(CORVALE_BINARY_DIR) + "/icons/" + rel))
            << rel << " in the build differs from a fresh run";
    }
    Shell("rm -rf " + dir);
}

}  // namespace

namespace {

// The duel's pictures where the game draws them: its panel in the designed one's place with the
// readout box as dark, its banners on screen clear of the prompt, the tally's digits and dash
// inside the banner's tally row, the pips in sockets on the panel beside each bar.
TEST_F(assetgen_data, DuelPicturesFitWhereTheGameDrawsThem) {
    ASSERT_EQ(s_Duel.count, 36);
    const Frame& panel = s_Duel.frames[0];
    EXPECT_EQ(panel.w, 640);
    EXPECT_EQ(panel.h, 98);
    EXPECT_EQ(panel.hx, 0);
    EXPECT_EQ(panel.hy, 0);
    EXPECT_TRUE(std::none_of(panel.px.begin(), panel.px.end(), VanishesOn565));
    for (int y = 450; y < 463; ++y) {
        for (int x = 62; x < 86; ++x) {
            Rgb c = panel.At(x, y - 382);
            EXPECT_LT(c.r + c.g + c.b, 160) << "readout background too light at " << x << "," << y;
        }
    }
    const Frame& prompt = s_Ui.frames[10];
    for (int i = 1; i <= 5; ++i) {
        const Frame& f = s_Duel.frames[i];
        SCOPED_TRACE("banner frame " + std::to_string(i));
        EXPECT_EQ(f.hx, f.w / 2);
        EXPECT_EQ(f.hy, f.h / 2);
        EXPECT_GE(320 - f.hx, 0);
        EXPECT_LE(320 - f.hx + f.w, 640);
        EXPECT_GE(240 - f.hy, 0);
        EXPECT_LE(240 - f.hy + f.h, 400 - prompt.hy) << "the banner reaches the prompt";
        // The tally: digits at 320 -+ 44 and the dash at 320, on row 268, inside the banner.
        for (int d = 6; d <= 12; ++d) {
            // Frames 6 to 11 are the digits 0 to 5 and frame 12 is the dash. The dash is also
            // tested at the left digit's column, 276, which is stricter than its own place at 320.
            const Frame& piece = s_Duel.frames[d];
            EXPECT_GE(268 - piece.hy, 240 - f.hy);
            EXPECT_LE(268 - piece.hy + piece.h, 240 - f.hy + f.h);
            EXPECT_GE(320 - 44 - piece.hx, 320 - f.hx);
        }
    }
    // Compares each digit with the next one. The sizes are compared first, so memcmp never reads
    // past the smaller frame.
    for (int d = 6; d < 11; ++d) {
        const Frame &a = s_Duel.frames[d], &b = s_Duel.frames[d + 1];
        const bool bSame = a.w == b.w && a.h == b.h &&
                           std::memcmp(a.px.data(), b.px.data(), a.px.size() * sizeof(Rgb)) == 0;
        EXPECT_FALSE(bSame) << "digits " << d - 6 << " and " << d - 5 << " look the same";
    }
    // The second tank's pictures: the tank set's frames, same sizes and hot spots, mirrored
    // (walking left from walking right), so it faces the first.
    for (int i = 0; i < 16; ++i) {
        // The shell and the marker are not mirrored tank pictures, so the duel's frames 25 and 26
        // are left out.
        if (i == 9 || i == 10)
            continue;
        // Walking frames swap their groups of three while the rest keep their number: duel frame
        // 16 mirrors tank frame 3, 19 mirrors 0, and 22 mirrors 6.
        const Frame &left = s_Duel.frames[16 + i],
                    &right = s_Tank.frames[i < 3 ? i + 3 : (i < 6 ? i - 3 : i)];
        SCOPED_TRACE("tank frame " + std::to_string(i));
        ASSERT_EQ(left.w, right.w);
        ASSERT_EQ(left.h, right.h);
        EXPECT_EQ(left.hx, s_Tank.frames[i].hx);
        EXPECT_EQ(left.hy, s_Tank.frames[i].hy);
        for (int y = 0; y < left.h; ++y) {
            for (int x = 0; x < left.w; ++x) {
                // Column 0 of one is compared with the last column, 35, of the other. The hot spot
                // can stay the same because it lies in the middle of the frame.
                const Rgb a = left.At(x, y), b = right.At(left.w - 1 - x, y);
                ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << x << "," << y;
            }
        }
    }
    // The help lines drawn over the panel's: each the panel's help box (at 150, 10 of it,
    // 480 x 22) as drawn with its own line. Their edges are the panel's, so the line fits its
    // box and the box its place; each says something else than the panel's and the others.
    auto same = [](const Frame& a, const Frame& b, int bx, int by, int x, int y) {
        // (bx, by) is where the line's top left corner lies in the panel, so with 150 and 10 the
        // line's pixel (0, 0) is compared with the panel's (150, 10).
        const Rgb p = a.At(x, y), q = b.At(bx + x, by + y);
        return p.r == q.r && p.g == q.g && p.b == q.b;
    };
    for (int i = 32; i < 36; ++i) {
        const Frame& line = s_Duel.frames[i];
        SCOPED_TRACE("help line " + std::to_string(i));
        ASSERT_EQ(line.w, 480);
        ASSERT_EQ(line.h, 22);
        EXPECT_EQ(line.hx, 0);
        EXPECT_EQ(line.hy, 0);
        int nOwn = 0;
        for (int y = 0; y < line.h; ++y) {
            for (int x = 0; x < line.w; ++x) {
                // The frame that must match is 8 columns wide at each side and 2 rows high at top
                // and bottom, leaving 464 x 18 pixels for the text.
                const bool bEdge = x < 8 || x >= line.w - 8 || y < 2 || y >= line.h - 2;
                if (bEdge)
                    ASSERT_TRUE(same(line, panel, 150, 10, x, y)) << x << "," << y;
                else if (!same(line, panel, 150, 10, x, y))
                    ++nOwn;
            }
        }
        EXPECT_GT(nOwn, 100) << "the line is the panel's own";
        // Comparing with the earlier lines alone still covers each pair once. The sizes asserted
        // above keep memcmp inside both frames.
        for (int j = 32; j < i; ++j) {
            const Frame& other = s_Duel.frames[j];
            EXPECT_NE(std::memcmp(line.px.data(), other.px.data(), line.px.size() * sizeof(Rgb)), 0)
                << "the same as help line " << j;
        }
    }
    const Frame& pip = s_Duel.frames[15];
    EXPECT_EQ(pip.hx, pip.w / 2);
    EXPECT_EQ(pip.hy, pip.h / 2);
    // Five pips stand 11 columns apart from 562 on, so the last has its hot spot at 606 and must
    // still end on the screen.
    EXPECT_LE(562 + 4 * 11 - pip.hx + pip.w, 640);
    // Each socket is dark where the pip goes, so a lit one shows.
    for (int row : {433, 460}) {
        for (int i = 0; i < 5; ++i) {
            // Rows 433 and 460, the same as the two hit-point bars', become panel rows 51 and 78.
            Rgb c = panel.At(562 + 11 * i, row - 382);
            EXPECT_LT(c.r + c.g + c.b, 160) << "socket " << i << " on row " << row;
        }
    }
}

}  // namespace
