// Small tools for the tests of the SDL host: scratch folders, pictures, keys as SDL queues them.
#pragma once

#include <SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// SDL's dummy drivers: a desktop of 1024 x 768 without a screen, sound into a file. Set before
// SDL starts, and only if the caller chose nothing else.
inline void UseDummyDrivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "disk", 0);
}

// A folder of its own, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        char szTemplate[] = "/tmp/corvale-host-test-XXXXXX";
        const char* sz = mkdtemp(szTemplate);
        path_ = sz != nullptr ? sz : "";
    }
    ~ScratchFolder() {
        if (!path_.empty())
            (void)!system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Names in a folder, hidden ones included, "." and ".." not.
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// A 640 x 480 RGB565 picture in which nearly every pixel differs from its neighbours.
inline SDL_Surface* MakePattern(uint16_t nSeed) {
    SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
    for (int y = 0; y < p->h; ++y) {
        uint16_t* pRow =
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(p->pixels) + y * p->pitch);
        for (int x = 0; x < p->w; ++x)
            pRow[x] = static_cast<uint16_t>(x * 37 + y * 1009 + nSeed * 7919);
    }
    return p;
}

// An RGB565 pixel as 8-bit channels, each the nearest of 256 levels (0x1F is 0xFF, 0x10 is
// 0x84).
inline uint32_t Expand565(uint16_t n) {
    const double r = ((n >> 11) & 0x1F) * 255.0 / 31.0;
    const double g = ((n >> 5) & 0x3F) * 255.0 / 63.0;
    const double b = (n & 0x1F) * 255.0 / 31.0;
    return uint32_t(r + 0.5) << 16 | uint32_t(g + 0.5) << 8 | uint32_t(b + 0.5);
}

// A PNG file's size and pixels (0xRRGGBB), read with libpng; empty on failure.
struct PngPicture {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint32_t> pixels;
};

inline PngPicture ReadPng(const std::string& path) {
    PngPicture picture;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return picture;
    picture.nWidth = static_cast<int>(image.width);
    picture.nHeight = static_cast<int>(image.height);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        picture.pixels.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 |
                                 bytes[i + 2]);
    return picture;
}

// Whether a PNG file holds exactly the RGB565 picture.
inline ::testing::AssertionResult PngShows(const std::string& path, const SDL_Surface* pFrame) {
    const PngPicture png = ReadPng(path);
    if (png.nWidth != pFrame->w || png.nHeight != pFrame->h)
        return ::testing::AssertionFailure() << path << " is " << png.nWidth << "x" << png.nHeight;
    for (int y = 0; y < pFrame->h; ++y) {
        const uint16_t* pRow = reinterpret_cast<const uint16_t*>(
            static_cast<const uint8_t*>(pFrame->pixels) + y * pFrame->pitch);
        for (int x = 0; x < pFrame->w; ++x) {
            if (png.pixels[static_cast<size_t>(y * pFrame->w + x)] != Expand565(pRow[x]))
                return ::testing::AssertionFailure() << path << " differs at " << x << "," << y;
        }
    }
    return ::testing::AssertionSuccess();
}

// A key going down or up as SDL would queue it.
inline void PushKey(SDL_Scancode code, Uint16 mod, bool bDown, bool bRepeat = false) {
    SDL_Event ev = {};
    ev.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = bRepeat ? 1 : 0;
    ev.key.keysym.scancode = code;
    ev.key.keysym.sym = SDL_GetKeyFromScancode(code);
    ev.key.keysym.mod = mod;
    SDL_PushEvent(&ev);
}
