/*
 * Converts pictures between 24-bit BMP files and a smaller packed form, both held in memory.
 * PackPicture checks the BMP header, cuts each pixel to 5, 6 and 5 bits, stores the differences
 * between neighbours in three colour planes and deflates them. UnpackPicture runs the same steps
 * backwards and writes a fresh bottom-up BMP. The low bits dropped in packing are lost, but
 * packing an unpacked picture again gives the same pixel values. Both return false with a message
 * in pError on bad input, and write their output only after the checks and the zlib call have
 * succeeded.
 */
#include "host/sdl/picture_pack_web.h"

#include <zlib.h>

#include <cstring>

namespace {

// "CVP1", width and height (32 bits each, little-endian), then the deflated planes: red (5 bits
// a pixel), green (6), blue (5), one byte a pixel, rows top to bottom, each byte the
// difference (mod 256) from the one on its left.
constexpr uint8_t kMagic[4] = {'C', 'V', 'P', '1'};
constexpr size_t kHeaderBytes = 12;
constexpr size_t kBmpHeaderBytes = 54;
// Larger than any picture the game takes (CSurface's own limit is below this).
constexpr uint32_t kMaxSide = 16384;

// Builds the value from the last byte down, so the bytes 34 12 (hex) give 0x1234 whatever the
// machine's own byte order.
uint32_t GetLe(const uint8_t* p, int nBytes) {
    uint32_t v = 0;
    for (int i = nBytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int nBytes) {
    for (int i = 0; i < nBytes; ++i)
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 + 3)
// & ~3 = 16.
size_t BmpStride(uint32_t nWidth) {
    return (3 * static_cast<size_t>(nWidth) + 3) & ~static_cast<size_t>(3);
}

}  // namespace

bool PackPicture(const std::vector<uint8_t>& bmp, std::vector<uint8_t>* pPacked,
                 std::string* pError) {
    // The size check comes first because the header reads below reach up to byte 33.
    if (bmp.size() < kBmpHeaderBytes || bmp[0] != 'B' || bmp[1] != 'M') {
        *pError = "not a BMP file";
        return false;
    }
    const uint32_t nOffset = GetLe(&bmp[10], 4);
    const uint32_t nInfoSize = GetLe(&bmp[14], 4);
    const int32_t nWidth = static_cast<int32_t>(GetLe(&bmp[18], 4));
    const int32_t nRawHeight = static_cast<int32_t>(GetLe(&bmp[22], 4));
    const uint32_t nPlanes = GetLe(&bmp[26], 2);
    const uint32_t nBits = GetLe(&bmp[28], 2);
    const uint32_t nCompression = GetLe(&bmp[30], 4);
    if (nInfoSize < 40 || nPlanes != 1 || nBits != 24 || nCompression != 0) {
        *pError = "not an uncompressed 24-bit BMP";
        return false;
    }
    const bool bTopDown = nRawHeight < 0;
    // A negative height marks rows stored top to bottom. It is widened to 64 bits before the sign
    // is turned, since the lowest 32-bit value has no positive counterpart.
    const int64_t nHeight = bTopDown ? -static_cast<int64_t>(nRawHeight) : nRawHeight;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > static_cast<int32_t>(kMaxSide) ||
        nHeight > kMaxSide) {
        *pError = "picture size out of range";
        return false;
    }
    const size_t nStride = BmpStride(static_cast<uint32_t>(nWidth));
    const size_t nArea = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight);
    // The offset is compared first so that the subtraction cannot wrap below zero.
    if (nOffset > bmp.size() || bmp.size() - nOffset < nStride * static_cast<size_t>(nHeight)) {
        *pError = "pixels cut short";
        return false;
    }
    std::vector<uint8_t> planes(3 * nArea);
    for (int64_t y = 0; y < nHeight; ++y) {
        const int64_t nFileRow = bTopDown ? y : nHeight - 1 - y;
        const uint8_t* pRow = &bmp[nOffset + static_cast<size_t>(nFileRow) * nStride];
        // Starts again at zero for each row, so no row depends on the one above; UnpackPicture
        // resets in the same way.
        uint8_t aLeft[3] = {0, 0, 0};
        for (int32_t x = 0; x < nWidth; ++x) {
            // BMP stores blue, green, red; the planes are in the order red, green, blue.
            const uint8_t aValue[3] = {static_cast<uint8_t>(pRow[3 * x + 2] >> 3),
                                       static_cast<uint8_t>(pRow[3 * x + 1] >> 2),
                                       static_cast<uint8_t>(pRow[3 * x + 0] >> 3)};
            const size_t nAt = static_cast<size_t>(y) * static_cast<size_t>(nWidth) + x;
            for (int c = 0; c < 3; ++c) {
                // The difference wraps modulo 256: a 3 followed by a 1 is stored as 254, and
                // unpacking adds 3 + 254 = 257, which wraps back to 1.
                planes[c * nArea + nAt] = static_cast<uint8_t>(aValue[c] - aLeft[c]);
                aLeft[c] = aValue[c];
            }
        }
    }
    // Goes in as the buffer's capacity and comes back as the bytes really written; only those are
    // copied to the output.
    uLongf nDeflated = compressBound(static_cast<uLong>(planes.size()));
    std::vector<uint8_t> deflated(nDeflated);
    if (compress2(deflated.data(), &nDeflated, planes.data(), static_cast<uLong>(planes.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        *pError = "cannot deflate";
        return false;
    }
    pPacked->assign(kMagic, kMagic + 4);
    PutLe(*pPacked, static_cast<uint32_t>(nWidth), 4);
    PutLe(*pPacked, static_cast<uint32_t>(nHeight), 4);
    pPacked->insert(pPacked->end(), deflated.begin(), deflated.begin() + nDeflated);
    return true;
}

bool UnpackPicture(const uint8_t* pPacked, size_t nBytes, std::vector<uint8_t>* pBmp,
                   std::string* pError) {
    if (pPacked == nullptr || nBytes < kHeaderBytes || std::memcmp(pPacked, kMagic, 4) != 0) {
        *pError = "not a packed picture";
        return false;
    }
    const uint32_t nWidth = GetLe(pPacked + 4, 4);
    const uint32_t nHeight = GetLe(pPacked + 8, 4);
    if (nWidth == 0 || nHeight == 0 || nWidth > kMaxSide || nHeight > kMaxSide) {
        *pError = "picture size out of range";
        return false;
    }
    const size_t nArea = static_cast<size_t>(nWidth) * nHeight;
    std::vector<uint8_t> planes(3 * nArea);
    uLongf nInflated = static_cast<uLongf>(planes.size());
    // A stream that inflates to fewer bytes than the planes need can still return Z_OK, so the
    // length is compared too.
    if (uncompress(planes.data(), &nInflated, pPacked + kHeaderBytes,
                   static_cast<uLong>(nBytes - kHeaderBytes)) != Z_OK ||
        nInflated != planes.size()) {
        *pError = "pixels damaged or cut short";
        return false;
    }
    const size_t nStride = BmpStride(nWidth);
    const size_t nImage = nStride * nHeight;
    std::vector<uint8_t>& out = *pBmp;
    out.clear();
    out.reserve(kBmpHeaderBytes + nImage);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, static_cast<uint32_t>(kBmpHeaderBytes + nImage), 4);
    PutLe(out, 0, 4);
    PutLe(out, kBmpHeaderBytes, 4);
    PutLe(out, 40, 4);
    PutLe(out, nWidth, 4);
    PutLe(out, nHeight, 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, static_cast<uint32_t>(nImage), 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    // Fills with zeros, which leaves the padding at the end of each row zero, as the loop writes
    // only the pixels.
    out.resize(kBmpHeaderBytes + nImage, 0);
    for (uint32_t y = 0; y < nHeight; ++y) {
        // Bottom-up, as the BMP has its rows.
        uint8_t* pRow = &out[kBmpHeaderBytes + static_cast<size_t>(nHeight - 1 - y) * nStride];
        uint8_t aValue[3] = {0, 0, 0};
        for (uint32_t x = 0; x < nWidth; ++x) {
            const size_t nAt = static_cast<size_t>(y) * nWidth + x;
            for (int c = 0; c < 3; ++c)
                aValue[c] = static_cast<uint8_t>(aValue[c] + planes[c * nArea + nAt]);
            // The masks keep damaged values within 5 or 6 bits; values packed above already fit.
            const uint8_t r = aValue[0] & 0x1F;
            const uint8_t g = aValue[1] & 0x3F;
            const uint8_t b = aValue[2] & 0x1F;
            // The top bits are repeated in the low ones so that full strength stays full: 31
            // becomes 248 | 7 = 255, and 0 stays 0.
            pRow[3 * x + 0] = static_cast<uint8_t>((b << 3) | (b >> 2));
            pRow[3 * x + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
            pRow[3 * x + 2] = static_cast<uint8_t>((r << 3) | (r >> 2));
        }
    }
    return true;
}
