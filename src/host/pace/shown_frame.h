// A copy of the last frame the display showed, so that the window can be given its picture
// again whenever the window system needs it (uncovered, resized, moved to another screen),
// also while the game is inside a wait that presents nothing.
#pragma once

#include <cstdint>
#include <vector>

class ShownFrame {
public:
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
    std::vector<uint8_t> m_pixels;  // rows packed, m_nRowBytes each
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nRowBytes = 0;
};
