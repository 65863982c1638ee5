// An RGB picture in memory, with the few drawing operations the generator needs. Pixel (0, 0)
// is the top-left corner; pure black (0, 0, 0) is the see-through colour of the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace assetgen {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

constexpr Rgb kClear{0, 0, 0};

// Colours that the game's 16-bit display turns into 0 are see-through there.
inline bool IsSeeThrough(Rgb c) {
    return c.r < 8 && c.g < 4 && c.b < 8;
}

// Channel arithmetic on doubles, clamped into 0..255.
Rgb MakeRgb(double r, double g, double b);
Rgb Mix(Rgb a, Rgb b, double t);  // t = 0 gives a, 1 gives b
Rgb Scale(Rgb c, double f);
// Lifts a colour that would vanish on the 16-bit display to the darkest colour that stays.
Rgb KeepVisible(Rgb c);

class Image {
public:
    Image() = default;
    Image(int width, int height, Rgb fill = kClear);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight; }
    Rgb At(int x, int y) const { return m_Pixels[static_cast<size_t>(y) * m_nWidth + x]; }
    void Set(int x, int y, Rgb c) {
        if (Contains(x, y)) {
            m_Pixels[static_cast<size_t>(y) * m_nWidth + x] = c;
        }
    }
    // Blends c over the pixel with coverage a (0..1).
    void Blend(int x, int y, Rgb c, double a);

    void FillRect(int x, int y, int w, int h, Rgb c);
    void FrameRect(int x, int y, int w, int h, Rgb c);
    void FillCircle(double cx, double cy, double r, Rgb c);
    // Anti-aliased disc edge blended over what is there.
    void BlendCircle(double cx, double cy, double r, Rgb c, double alpha);
    void Line(int x0, int y0, int x1, int y1, Rgb c);
    // Copies src with its top-left at (x, y); see-through pixels of src are skipped when
    // bKeyed is set.
    void Paste(const Image& src, int x, int y, bool bKeyed = false);
    Image Crop(int x, int y, int w, int h) const;
    Image MirroredX() const;
    // Nearest-neighbour enlargement by a whole factor.
    Image Enlarged(int factor) const;
    // Box-filtered reduction to the given size.
    Image Reduced(int width, int height) const;

    const std::vector<Rgb>& Pixels() const { return m_Pixels; }

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<Rgb> m_Pixels;
};

}  // namespace assetgen
