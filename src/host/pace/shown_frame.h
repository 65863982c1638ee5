// A copy of the last frame the display showed, so that the window can be given its picture
// again whenever the window system needs it (uncovered, resized, moved to another screen),
// also while the game is inside a wait that presents nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Rows nFirst to nEnd - 1 of a picture; none when nFirst == nEnd.
struct RowBand {
    int nFirst = 0;
    int nEnd = 0;
    bool Empty() const { return nEnd <= nFirst; }
};

class ShownFrame {
public:
    // Keeps the picture as the one shown and returns the rows in which it differs from the
    // one kept before: all of them when none was kept or it had another size; none when it is
    // the same picture. nVersion is the picture's content version when it has one (0: none,
    // see HostPresent): a picture with the version of the one kept is that picture, and is not
    // compared at all. Only the rows that differ are copied. nChangedFrom and onlyRows, when
    // nChangedFrom is not 0, say that the picture is the one of version nChangedFrom in every
    // row outside onlyRows: when that is the version kept, only those rows are compared.
    RowBand Update(const void* pPixels, int nPitch, int nWidth, int nHeight, int nBytesPerPixel,
                   uint64_t nVersion = 0, uint64_t nChangedFrom = 0, RowBand onlyRows = {});

    // Whether a picture of nWidth x nHeight pixels of nBytesPerPixel, rows nPitch bytes apart,
    // differs from the one kept (always when none is kept, or it had another size).
    bool Differs(const void* pPixels, int nPitch, int nWidth, int nHeight,
                 int nBytesPerPixel) const;

    // Keeps a copy of the picture as the one shown.
    void Keep(const void* pPixels, int nPitch, int nWidth, int nHeight, int nBytesPerPixel);

    void Forget();
    bool Empty() const { return m_pixels.empty(); }
    const uint8_t* Pixels() const { return m_pixels.data(); }
    int Pitch() const { return m_nRowBytes; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

private:
    const uint8_t* Row(const void* pPixels, int nPitch, int y) const {
        return static_cast<const uint8_t*>(pPixels) + static_cast<size_t>(y) * nPitch;
    }
    bool RowDiffers(const void* pPixels, int nPitch, int y) const;

    std::vector<uint8_t> m_pixels;  // rows packed, m_nRowBytes each
    uint64_t m_nVersion = 0;        // the kept picture's content version; 0: none known
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nRowBytes = 0;
};
