// F12 in a page: the picture on screen as a PNG, 640 x 480 as in the native program and named
// the same way, offered by the page as a download (a page has no pictures folder to write to).
#include <SDL.h>
#include <emscripten.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/pace/shown_frame.h"
#include "host/sdl/screen.h"
#include "host/sdl/screenshot.h"

namespace {

constexpr int kBytesPer565Pixel = 2;

// clang-format off
// Hands the bytes to the page, which offers them for download (web/index.html).
EM_JS(void, OfferDownload, (const char* szName, const uint8_t* pBytes, int nBytes), {
    const bytes = HEAPU8.slice(pBytes, pBytes + nBytes);
    if (Module["corvaleOfferDownload"])
        Module["corvaleOfferDownload"](UTF8ToString(szName), bytes, "image/png", true);
});
// clang-format on

// One RGB565 row as 8-bit RGB, each channel scaled to the nearest of 256 levels, as the native
// screenshots have it.
void ExpandRow(const uint8_t* pSource, int nWidth, png_byte* pRgb) {
    for (int x = 0; x < nWidth; ++x) {
        unsigned n = 0;
        std::memcpy(&n, pSource + kBytesPer565Pixel * x, kBytesPer565Pixel);
        pRgb[3 * x + 0] = static_cast<png_byte>((((n >> 11) & 0x1F) * 255 + 15) / 31);
        pRgb[3 * x + 1] = static_cast<png_byte>((((n >> 5) & 0x3F) * 255 + 31) / 63);
        pRgb[3 * x + 2] = static_cast<png_byte>(((n & 0x1F) * 255 + 15) / 31);
    }
}

void AppendBytes(png_structp png, png_bytep pData, png_size_t nLength) {
    auto* pOut = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    pOut->insert(pOut->end(), pData, pData + nLength);
}

void NoFlush(png_structp) {}

// libpng reports errors by jumping back; nothing with a destructor is made in between.
bool EncodePng(const ShownFrame& frame, png_byte* pRow, std::vector<uint8_t>* pOut) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, pOut, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.Width()),
                 static_cast<png_uint_32>(frame.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.Height(); ++y) {
        ExpandRow(frame.Pixels() + static_cast<size_t>(y) * frame.Pitch(), frame.Width(), pRow);
        png_write_row(png, pRow);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void HostSdlSaveScreenshot() {
    const ShownFrame& shown = HostSdlLastShownFrame();
    if (shown.Empty() || shown.Pitch() < shown.Width() * kBytesPer565Pixel) {
        std::fprintf(stderr, "corvale: cannot save a screenshot: nothing has been shown yet\n");
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm when = {};
    localtime_r(&now, &when);
    char szName[64];
    const size_t n = std::strftime(szName, sizeof szName, "corvale-%Y-%m-%d_%H-%M-%S.png", &when);
    szName[n] = '\0';
    std::vector<png_byte> row(static_cast<size_t>(shown.Width()) * 3);
    std::vector<uint8_t> png;
    if (!EncodePng(shown, row.data(), &png)) {
        std::fprintf(stderr, "corvale: cannot save a screenshot: out of memory\n");
        return;
    }
    OfferDownload(szName, png.data(), static_cast<int>(png.size()));
    std::fprintf(stderr, "corvale: screenshot %s offered for download\n", szName);
}
