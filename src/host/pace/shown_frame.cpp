/*
 * Holds one packed copy of the last picture and finds the band of rows in which the next one
 * differs. Update takes the whole picture through Keep when nothing comparable is held, returns
 * early on a known version, and otherwise narrows the band from both ends and copies just that. An
 * empty pixel buffer means that no picture is kept, and Forget returns to that state.
 */
#include "host/pace/shown_frame.h"

#include <algorithm>
#include <cstring>

bool ShownFrame::Differs(const void* pPixels, int nPitch, int nWidth, int nHeight,
                         int nBytesPerPixel) const {
    // The row size is compared too: pictures of equal width and height may differ in bytes per
    // pixel.
    if (m_pixels.empty() || nWidth != m_nWidth || nHeight != m_nHeight ||
        nWidth * nBytesPerPixel != m_nRowBytes) {
        return true;
    }
    const uint8_t* pSrc = static_cast<const uint8_t*>(pPixels);
    // Packed rows compare in one run; a padded picture row by row.
    if (nPitch == m_nRowBytes)
        return std::memcmp(pSrc, m_pixels.data(), m_pixels.size()) != 0;
    for (int y = 0; y < nHeight; ++y) {
        if (std::memcmp(pSrc + static_cast<size_t>(y) * nPitch,
                        &m_pixels[static_cast<size_t>(y) * m_nRowBytes], m_nRowBytes) != 0) {
            return true;
        }
    }
    return false;
}

// Needs a kept picture of the same size and a y inside it; Update has checked both before it calls
// this.
bool ShownFrame::RowDiffers(const void* pPixels, int nPitch, int y) const {
    return std::memcmp(Row(pPixels, nPitch, y), &m_pixels[static_cast<size_t>(y) * m_nRowBytes],
                       m_nRowBytes) != 0;
}

RowBand ShownFrame::Update(const void* pPixels, int nPitch, int nWidth, int nHeight,
                           int nBytesPerPixel, uint64_t nVersion, uint64_t nChangedFrom,
                           RowBand onlyRows) {
    RowBand band;
    if (pPixels == nullptr || nWidth <= 0 || nHeight <= 0 || nBytesPerPixel <= 0 ||
        nPitch < nWidth * nBytesPerPixel) {
        Forget();
        return band;
    }
    if (m_pixels.empty() || nWidth != m_nWidth || nHeight != m_nHeight ||
        nWidth * nBytesPerPixel != m_nRowBytes) {
        Keep(pPixels, nPitch, nWidth, nHeight, nBytesPerPixel);
        // Set after Keep, which resets the version to 0.
        m_nVersion = nVersion;
        band.nEnd = nHeight;
        return band;
    }
    if (nVersion != 0 && nVersion == m_nVersion)
        return band;
    // The rows that may differ: all of them, or those the picture's version says.
    int nFrom = 0;
    int nTo = nHeight;
    if (nChangedFrom != 0 && nChangedFrom == m_nVersion) {
        // Clamped to the picture, so a band that reaches past its edges cannot index outside the
        // kept rows.
        nFrom = std::max(onlyRows.nFirst, 0);
        nTo = std::min(onlyRows.nEnd, nHeight);
    }
    // Stored even when no row turns out to differ, so that the next call can skip or narrow by it.
    m_nVersion = nVersion;
    // The first and the last row that differ; the rows between are copied whatever they hold.
    int nFirst = nFrom;
    while (nFirst < nTo && !RowDiffers(pPixels, nPitch, nFirst))
        ++nFirst;
    if (nFirst >= nTo)
        return band;
    int nEnd = nTo;
    // Row nFirst is known to differ, so the search stops there. If rows 3 and 7 differ, the band
    // is 3 to 8, end excluded.
    while (nEnd - 1 > nFirst && !RowDiffers(pPixels, nPitch, nEnd - 1))
        --nEnd;
    for (int y = nFirst; y < nEnd; ++y) {
        std::memcpy(&m_pixels[static_cast<size_t>(y) * m_nRowBytes], Row(pPixels, nPitch, y),
                    m_nRowBytes);
    }
    band.nFirst = nFirst;
    band.nEnd = nEnd;
    return band;
}

void ShownFrame::Keep(const void* pPixels, int nPitch, int nWidth, int nHeight,
                      int nBytesPerPixel) {
    if (pPixels == nullptr || nWidth <= 0 || nHeight <= 0 || nBytesPerPixel <= 0 ||
        nPitch < nWidth * nBytesPerPixel) {
        Forget();
        return;
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nRowBytes = nWidth * nBytesPerPixel;
    m_nVersion = 0;
    m_pixels.resize(static_cast<size_t>(m_nRowBytes) * nHeight);
    const uint8_t* pSrc = static_cast<const uint8_t*>(pPixels);
    if (nPitch == m_nRowBytes) {
        std::memcpy(m_pixels.data(), pSrc, m_pixels.size());
        return;
    }
    for (int y = 0; y < nHeight; ++y) {
        std::memcpy(&m_pixels[static_cast<size_t>(y) * m_nRowBytes],
                    pSrc + static_cast<size_t>(y) * nPitch, m_nRowBytes);
    }
}

void ShownFrame::Forget() {
    m_pixels.clear();
    m_nVersion = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nRowBytes = 0;
}
