/*
 * Keeps a picture as a row-by-row array of 8-bit RGB pixels and draws, copies and resizes it in
 * software. Drawing ends in Set or Blend, which ignore coordinates outside the picture, so shapes
 * and pasted images may hang over an edge. At makes no such check, so its callers have to stay
 * inside. Mixing and averaging work in doubles and pass through MakeRgb, which rounds and clamps
 * each channel. Crop, MirroredX, Enlarged and Reduced return a new Image and leave their source
 * unchanged.
 */
#include "image.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {
uint8_t Channel(double v) {
    if (v <= 0.0) {
        return 0;
    }
    if (v >= 255.0) {
        return 255;
    }
    return static_cast<uint8_t>(std::lround(v));
}
}  // namespace

Rgb MakeRgb(double r, double g, double b) {
    return Rgb{Channel(r), Channel(g), Channel(b)};
}

// The channel differences are computed as int, so mixing towards a darker colour works: from 200
// to 100 at t = 0.25 gives 175. A t outside 0..1 extrapolates, and MakeRgb clamps the result.
Rgb Mix(Rgb a, Rgb b, double t) {
    return MakeRgb(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t);
}

Rgb Scale(Rgb c, double f) {
    return MakeRgb(c.r * f, c.g * f, c.b * f);
}

// Any see-through colour has all its channels below these floors, so each of them comes out as (8,
// 8, 12), which IsSeeThrough no longer matches.
Rgb KeepVisible(Rgb c) {
    if (!IsSeeThrough(c)) {
        return c;
    }
    // Green carries the most weight on a 565 display; 4 is its smallest visible step.
    return Rgb{std::max<uint8_t>(c.r, 8), std::max<uint8_t>(c.g, 8), std::max<uint8_t>(c.b, 12)};
}

Image::Image(int width, int height, Rgb fill)
    : m_nWidth(width),
      m_nHeight(height),
      m_Pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {}

void Image::Blend(int x, int y, Rgb c, double a) {
    // This test must come before the pixel reference is taken, since the index is valid only
    // inside the picture. Full coverage below stores c directly, without going through Mix.
    if (!Contains(x, y) || a <= 0.0) {
        return;
    }
    Rgb& p = m_Pixels[static_cast<size_t>(y) * m_nWidth + x];
    p = a >= 1.0 ? c : Mix(p, c, a);
}

void Image::FillRect(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            Set(i, j, c);
        }
    }
}

// The frame is one pixel thick and lies inside the w by h area: at (10, 10) with size 4 by 3 it
// uses rows 10 and 12 and columns 10 and 13.
void Image::FrameRect(int x, int y, int w, int h, Rgb c) {
    for (int i = x; i < x + w; ++i) {
        Set(i, y, c);
        Set(i, y + h - 1, c);
    }
    for (int j = y; j < y + h; ++j) {
        Set(x, j, c);
        Set(x + w - 1, j, c);
    }
}

void Image::FillCircle(double cx, double cy, double r, Rgb c) {
    int x0 = static_cast<int>(std::floor(cx - r)), x1 = static_cast<int>(std::ceil(cx + r));
    int y0 = static_cast<int>(std::floor(cy - r)), y1 = static_cast<int>(std::ceil(cy + r));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Distance is measured from the pixel's centre, hence the 0.5. A circle of radius 1 at
            // (2, 2) therefore fills the 2x2 block whose centres lie at 1.5 and 2.5.
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) {
                Set(x, y, c);
            }
        }
    }
}

void Image::BlendCircle(double cx, double cy, double r, Rgb c, double alpha) {
    int x0 = static_cast<int>(std::floor(cx - r - 1)), x1 = static_cast<int>(std::ceil(cx + r + 1));
    int y0 = static_cast<int>(std::floor(cy - r - 1)), y1 = static_cast<int>(std::ceil(cy + r + 1));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double d = std::sqrt(dx * dx + dy * dy);
            // Coverage falls from 1 to 0 over one pixel across the edge: 1 at d = r - 0.5, 0.5 at
            // d = r, 0 at d = r + 0.5. The box above is a pixel wider than in FillCircle to take
            // in that outer half.
            double cover = std::clamp(r - d + 0.5, 0.0, 1.0);
            Blend(x, y, c, cover * alpha);
        }
    }
}

// Bresenham's algorithm in whole numbers, with dy held negative so that one error term serves
// every direction. Both end points are drawn, and equal end points give a single pixel.
void Image::Line(int x0, int y0, int x1, int y1, Rgb c) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Set(x0, y0, c);
        if (x0 == x1 && y0 == y1) {
            break;
        }
        // Both tests use the error as it was before this step, so x and y can move together. From
        // (0, 0) to (3, 1) the error starts at 2 and the pixels are (0, 0), (1, 0), (2, 1) and (3,
        // 1).
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Image::Paste(const Image& src, int x, int y, bool bKeyed) {
    for (int j = 0; j < src.Height(); ++j) {
        for (int i = 0; i < src.Width(); ++i) {
            Rgb c = src.At(i, j);
            if (bKeyed && IsSeeThrough(c)) {
                continue;
            }
            Set(x + i, y + j, c);
        }
    }
}

Image Image::Crop(int x, int y, int w, int h) const {
    Image out(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // Parts of the requested area that lie outside the source stay kClear in the result.
            if (Contains(x + i, y + j)) {
                out.Set(i, j, At(x + i, y + j));
            }
        }
    }
    return out;
}

Image Image::MirroredX() const {
    Image out(m_nWidth, m_nHeight);
    for (int j = 0; j < m_nHeight; ++j) {
        for (int i = 0; i < m_nWidth; ++i) {
            out.Set(m_nWidth - 1 - i, j, At(i, j));
        }
    }
    return out;
}

Image Image::Enlarged(int factor) const {
    Image out(m_nWidth * factor, m_nHeight * factor);
    for (int j = 0; j < out.Height(); ++j) {
        for (int i = 0; i < out.Width(); ++i) {
            out.Set(i, j, At(i / factor, j / factor));
        }
    }
    return out;
}

Image Image::Reduced(int width, int height) const {
    Image out(width, height);
    for (int j = 0; j < height; ++j) {
        // Each target pixel averages a block of source pixels, and each block starts where the
        // previous one ended: reducing 10 to 4 gives the ranges 0-2, 2-5, 5-7 and 7-10, end
        // excluded. The max keeps a block at least one pixel wide when the target is larger than
        // the source, so n can't be 0.
        int y0 = j * m_nHeight / height, y1 = std::max(y0 + 1, (j + 1) * m_nHeight / height);
        for (int i = 0; i < width; ++i) {
            int x0 = i * m_nWidth / width, x1 = std::max(x0 + 1, (i + 1) * m_nWidth / width);
            double r = 0, g = 0, b = 0;
            int n = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    Rgb c = At(x, y);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    ++n;
                }
            }
            out.Set(i, j, MakeRgb(r / n, g / n, b / n));
        }
    }
    return out;
}

}  // namespace assetgen
