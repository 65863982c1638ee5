/*
 * Turns an Image into the bytes of a BMP or PNG in memory; the two Write functions pass those
 * bytes on to WriteFileBytes and return its result. Both encoders append to a growing byte vector,
 * so the order of the Put calls is the file layout. The BMP side writes little-endian fields
 * followed by padded rows. The PNG side first builds plain scanlines, wraps them in a zlib stream,
 * then frames header and stream as chunks with big-endian lengths and checksums.
 */
#include "picture_file.h"

#include <algorithm>

#include "sprite_file.h"

namespace assetgen {

namespace {

// Low byte first; bits above the given count are dropped, so 0x1234 with two bytes appends 34 12.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
    }
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
    }
}

// Passing the result for one span as crc continues the sum over the next span, because the
// inversion at the end is undone at the start.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            table[i] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// The length counts the data only, while the checksum covers type and data, so start is taken
// after the length is written. Empty data still gives a valid chunk of 12 bytes, as IEND needs.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBe32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, Crc32(&out[start], out.size() - start));
}

}  // namespace

std::vector<uint8_t> EncodeBmp24(const Image& image) {
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and gets a stride of
    // 16.
    const uint32_t stride = static_cast<uint32_t>((3 * image.Width() + 3) & ~3);
    const uint32_t imageSize = stride * static_cast<uint32_t>(image.Height());
    std::vector<uint8_t> out;
    out.reserve(54 + imageSize);
    out.push_back('B');
    out.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels written below.
    PutLe(out, 54 + imageSize, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);  // BITMAPINFOHEADER
    PutLe(out, static_cast<uint32_t>(image.Width()), 4);
    PutLe(out, static_cast<uint32_t>(image.Height()), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);  // BI_RGB
    PutLe(out, imageSize, 4);
    PutLe(out, 2835, 4);  // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    // A positive height in the header means the bottom row comes first.
    for (int y = image.Height() - 1; y >= 0; --y) {
        size_t rowStart = out.size();
        for (int x = 0; x < image.Width(); ++x) {
            Rgb c = image.At(x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        out.resize(rowStart + stride, 0);
    }
    return out;
}

std::vector<uint8_t> EncodePng(const Image& image, const std::vector<uint8_t>* pAlpha) {
    // An alpha plane of the wrong size is ignored without an error, and the picture comes out as
    // RGB.
    const bool alpha =
        pAlpha != nullptr && pAlpha->size() == static_cast<size_t>(image.Width()) * image.Height();
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(image.Height()) * (1 + channels * image.Width()));
    for (int y = 0; y < image.Height(); ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < image.Width(); ++x) {
            Rgb c = image.At(x, y);
            raw.push_back(c.r);
            raw.push_back(c.g);
            raw.push_back(c.b);
            if (alpha) {
                raw.push_back((*pAlpha)[static_cast<size_t>(y) * image.Width() + x]);
            }
        }
    }
    std::vector<uint8_t> z{0x78, 0x01};
    // Adler-32 over the uncompressed bytes, filter bytes included; the zlib stream ends with it.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so 70000 bytes become blocks of 65535 and 4465. The pos
    // == 0 test lets empty input still produce the one final block a stream must have.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n >= raw.size();
        z.push_back(last ? 1 : 0);
        PutLe(z, static_cast<uint32_t>(n), 2);
        // The length is repeated with its bits inverted, as the format demands for stored blocks.
        PutLe(z, static_cast<uint32_t>(~n & 0xFFFF), 2);
        z.insert(z.end(), raw.begin() + static_cast<long>(pos),
                 raw.begin() + static_cast<long>(pos + n));
        pos += n;
        if (last) {
            break;
        }
    }
    PutBe32(z, (b << 16) | a);

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, static_cast<uint32_t>(image.Width()));
    PutBe32(ihdr, static_cast<uint32_t>(image.Height()));
    // 8 bits, RGB or RGBA, deflate, no filter set, no interlace
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(alpha ? 6 : 2), 0, 0, 0});
    PutChunk(out, "IHDR", ihdr);
    PutChunk(out, "IDAT", z);
    PutChunk(out, "IEND", {});
    return out;
}

bool WriteBmp24(const std::string& path, const Image& image) {
    return WriteFileBytes(path, EncodeBmp24(image));
}

bool WritePng(const std::string& path, const Image& image, const std::vector<uint8_t>* pAlpha) {
    return WriteFileBytes(path, EncodePng(image, pAlpha));
}

}  // namespace assetgen
