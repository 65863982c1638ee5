/*
 * Turns a SpriteFile into the bytes of a sprite file and back, and moves whole byte vectors to and
 * from disk. Encoding trusts its input and appends field by field, while decoding walks the bytes
 * with one position and compares what is left against each part before reading it. Both directions
 * take their row length from SpriteStride, so a change there alters writer and reader together.
 * The decoder fills a local SpriteFile and moves it to the caller only on success.
 */
#include "sprite_file.h"

#include <cstdio>
#include <cstring>

namespace assetgen {

namespace {

// The array also holds a terminating zero, so the code copies and compares exactly 7 bytes; the
// eighth byte in the file is the spare byte.
constexpr char kSignature[] = "GLMX1.0";
// 7 signature bytes, 1 spare, 4 for the frame count and 2 for the depth.
constexpr size_t kHeaderSize = 14;
constexpr size_t kPaletteSize = 1024;
constexpr size_t kFrameHeaderSize = 16;
// Far beyond any sprite; keeps a corrupt header from asking for gigabytes.
constexpr int32_t kMaxSide = 16384;

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Shifts an unsigned copy, lowest byte first, so negative values such as a hot spot left of the
// picture keep their bit pattern and come back through GetI32.
void PutI32(std::vector<uint8_t>& out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
    }
}

int32_t GetI32(const uint8_t* p) {
    // Each byte is widened to 32 bits before its shift; a byte of 0x80 or more shifted by 24 would
    // otherwise land in the sign bit of an int.
    uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(u);
}

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 | 7 = 255,
// 16 gives 128 | 4 = 132, and 0 stays 0.
uint8_t Expand5(unsigned v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

}  // namespace

SpriteFrame MakeFrame(const Image& pixels, int hotX, int hotY) {
    SpriteFrame f;
    f.width = pixels.Width();
    f.height = pixels.Height();
    f.hotX = hotX;
    f.hotY = hotY;
    f.pixels = pixels;
    return f;
}

int64_t SpriteStride(int depth, int64_t width) {
    // Rounds up to a multiple of 4: a 24-bit row of 5 pixels has 15 bytes, and (15 + 3) with the
    // low two bits cleared is 16.
    return ((depth / 8) * width + 3) & ~int64_t{3};
}

// Expects a depth of 8, 16 or 24. At 8 bits it reads only each frame's indices, which must hold
// width x height entries; at the other depths it reads only pixels.
std::vector<uint8_t> EncodeSpriteFile(const SpriteFile& file) {
    std::vector<uint8_t> out(kSignature, kSignature + 7);
    out.push_back(file.spareByte);
    PutI32(out, static_cast<int32_t>(file.frames.size()));
    PutU16(out, file.depth);
    if (file.depth == 8) {
        out.insert(out.end(), file.palette.begin(), file.palette.end());
    }
    for (const SpriteFrame& f : file.frames) {
        PutI32(out, f.width);
        PutI32(out, f.height);
        PutI32(out, f.hotX);
        PutI32(out, f.hotY);
        const int64_t stride = SpriteStride(file.depth, f.width);
        for (int y = f.height - 1; y >= 0; --y) {
            size_t rowStart = out.size();
            for (int x = 0; x < f.width; ++x) {
                if (file.depth == 8) {
                    out.push_back(f.indices[static_cast<size_t>(y) * f.width + x]);
                    continue;
                }
                Rgb c = f.pixels.At(x, y);
                if (file.depth == 16) {
                    // Five bits per channel with red highest and the top bit zero: (150, 178, 200)
                    // becomes 18, 22, 25 and is stored as 0x4AD9.
                    PutU16(out, static_cast<uint16_t>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) |
                                                      (c.b >> 3)));
                } else {
                    out.push_back(c.b);
                    out.push_back(c.g);
                    out.push_back(c.r);
                }
            }
            // Fills the row with zeros up to the stride, which the decoder steps over.
            out.resize(rowStart + static_cast<size_t>(stride), 0);
        }
    }
    return out;
}

bool DecodeSpriteFile(const std::vector<uint8_t>& bytes, SpriteFile* pFile, std::string* pError) {
    auto fail = [pError](const std::string& why) {
        *pError = why;
        return false;
    };
    if (bytes.size() < kHeaderSize) {
        return fail("file is " + std::to_string(bytes.size()) +
                    " bytes, shorter than the 14-byte header");
    }
    if (std::memcmp(bytes.data(), kSignature, 7) != 0) {
        return fail("signature is not \"GLMX1.0\"");
    }
    SpriteFile file;
    file.spareByte = bytes[7];
    const int32_t count = GetI32(&bytes[8]);
    file.depth = static_cast<uint16_t>(bytes[12] | (bytes[13] << 8));
    if (file.depth != 8 && file.depth != 16 && file.depth != 24) {
        return fail("bit depth " + std::to_string(file.depth) + " is not 8, 16 or 24");
    }
    size_t pos = kHeaderSize;
    if (file.depth == 8) {
        // pos never passes the end of the data, so this unsigned subtraction cannot wrap; every
        // later check of the same form relies on that too.
        if (bytes.size() - pos < kPaletteSize) {
            return fail("file ends inside the 8-bit palette");
        }
        std::memcpy(file.palette.data(), &bytes[pos], kPaletteSize);
        pos += kPaletteSize;
    }
    // Must come before the cast below, which would turn a negative count into a huge one.
    if (count < 0) {
        return fail("frame count " + std::to_string(count) + " is negative");
    }
    // Every frame needs at least its 16-byte header, so this bounds the loop before it starts.
    // Pixel rows are checked per frame.
    if (static_cast<uint64_t>(count) > (bytes.size() - pos) / kFrameHeaderSize) {
        return fail("frame count " + std::to_string(count) + " does not fit in the file");
    }
    for (int32_t i = 0; i < count; ++i) {
        const std::string which = "frame " + std::to_string(i) + ": ";
        if (bytes.size() - pos < kFrameHeaderSize) {
            return fail(which + "file ends inside the frame header");
        }
        SpriteFrame f;
        f.width = GetI32(&bytes[pos]);
        f.height = GetI32(&bytes[pos + 4]);
        f.hotX = GetI32(&bytes[pos + 8]);
        f.hotY = GetI32(&bytes[pos + 12]);
        pos += kFrameHeaderSize;
        // Zero sides pass. The upper limit also keeps the product below small: 16384 x 16384 at 24
        // bits needs 805306368 bytes.
        if (f.width < 0 || f.height < 0 || f.width > kMaxSide || f.height > kMaxSide) {
            return fail(which + "size " + std::to_string(f.width) + " x " +
                        std::to_string(f.height) + " is out of range");
        }
        const int64_t stride = SpriteStride(file.depth, f.width);
        const uint64_t need = static_cast<uint64_t>(stride) * static_cast<uint64_t>(f.height);
        // Done before the picture is allocated, so a false size is refused without claiming its
        // memory.
        if (bytes.size() - pos < need) {
            return fail(which + "file ends inside the pixel rows");
        }
        f.pixels = Image(f.width, f.height);
        if (file.depth == 8) {
            f.indices.resize(static_cast<size_t>(f.width) * f.height);
        }
        for (int32_t row = 0; row < f.height; ++row) {
            // Row 0 in the file is the bottom of the picture, so with height 10 it goes to y 9.
            const int32_t y = f.height - 1 - row;
            const uint8_t* p = &bytes[pos + static_cast<size_t>(row) * stride];
            for (int32_t x = 0; x < f.width; ++x) {
                if (file.depth == 8) {
                    uint8_t index = p[x];
                    f.indices[static_cast<size_t>(y) * f.width + x] = index;
                    // Palette entries take 4 bytes each, so even index 255 reads bytes 1020 to
                    // 1022 of the 1024.
                    const uint8_t* e = &file.palette[index * 4];
                    f.pixels.Set(x, y, Rgb{e[0], e[1], e[2]});
                } else if (file.depth == 16) {
                    unsigned w = p[2 * x] | (p[2 * x + 1] << 8);
                    f.pixels.Set(
                        x, y,
                        Rgb{Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31)});
                } else {
                    f.pixels.Set(x, y, Rgb{p[3 * x + 2], p[3 * x + 1], p[3 * x]});
                }
            }
        }
        pos += need;
        file.frames.push_back(std::move(f));
    }
    *pFile = std::move(file);
    return true;
}

// An empty file succeeds with an empty vector. If the file cannot be opened *pBytes keeps its old
// content; after a read error it holds what was read so far.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* pBytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    pBytes->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        pBytes->insert(pBytes->end(), buf, buf + n);
    }
    // fread returns 0 both at the end and on an error, so the stream is asked which it was before
    // it is closed.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered data and can fail itself, for example on a full disk. fclose stands
    // first so that it runs even after a short write.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace assetgen
