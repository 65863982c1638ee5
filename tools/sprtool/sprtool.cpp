// sprtool: the game's sprite files for people who draw their own frames.
//   sprtool info FILE        frames, sizes, hot spots and bit depth
//   sprtool unpack FILE DIR  one BMP per frame plus DIR/sprite.txt with the hot spots
//   sprtool pack DIR FILE    the reverse; unpacking and packing again gives the same file
#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "picture_file.h"
#include "sprite_file.h"

using namespace assetgen;

namespace {

const char kManifest[] = "sprite.txt";

int Fail(const std::string& what) {
    std::fprintf(stderr, "sprtool: %s\n", what.c_str());
    return 1;
}

// Reads and decodes a sprite file for Info and Unpack. On failure *pError names the path and tells
// an unreadable file from one that was read but is not a sprite file.
bool Load(const std::string& path, SpriteFile* pFile, std::string* pError) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes)) {
        *pError = path + ": cannot read the file";
        return false;
    }
    std::string why;
    if (!DecodeSpriteFile(bytes, pFile, &why)) {
        *pError = path + ": not a valid sprite file: " + why;
        return false;
    }
    return true;
}

int Info(const std::string& path) {
    SpriteFile file;
    std::string error;
    if (!Load(path, &file, &error)) {
        return Fail(error);
    }
    std::printf("%s: %zu frames, %d-bit\n", path.c_str(), file.frames.size(), file.depth);
    for (size_t i = 0; i < file.frames.size(); ++i) {
        const SpriteFrame& f = file.frames[i];
        std::printf("  frame %2zu: %d x %d, hot spot (%d, %d)\n", i, f.width, f.height, f.hotX,
                    f.hotY);
    }
    return 0;
}

// An 8-bit frame as an indexed BMP with the file's palette, so the indices survive.
bool SaveIndexed(const std::string& path, const SpriteFile& file, const SpriteFrame& f) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, f.width, f.height, 8, SDL_PIXELFORMAT_INDEX8);
    if (!s) {
        return false;
    }
    SDL_Color colours[256];
    // The palette has four bytes an entry, and the first three become the colour: entry 2 is taken
    // from bytes 8, 9 and 10. The fourth byte has no place in the picture; it survives through the
    // palette line of the manifest.
    for (int i = 0; i < 256; ++i) {
        colours[i] =
            SDL_Color{file.palette[i * 4], file.palette[i * 4 + 1], file.palette[i * 4 + 2], 255};
    }
    SDL_SetPaletteColors(s->format->palette, colours, 0, 256);
    // Copied row by row because SDL may pad the rows of a surface: the pitch can be larger than
    // the width, while the frame's indices lie close together.
    for (int y = 0; y < f.height; ++y) {
        std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                    &f.indices[static_cast<size_t>(y) * f.width], static_cast<size_t>(f.width));
    }
    bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

int Unpack(const std::string& path, const std::string& dir) {
    SpriteFile file;
    std::string error;
    if (!Load(path, &file, &error)) {
        return Fail(error);
    }
    // The result is not looked at: a folder that is already there is fine, and one that could not
    // be made shows up as a failed write below. Parent folders are not created.
    mkdir(dir.c_str(), 0755);
    std::ostringstream manifest;
    manifest << "# sprtool manifest: one line per frame, in order.\n"
             << "#   frame FILE HOTX HOTY          a picture (BMP) and its hot spot\n"
             << "#   empty WIDTH HEIGHT HOTX HOTY  a frame without pixels\n"
             << "depth " << file.depth << "\n"
             << "spare " << static_cast<int>(file.spareByte) << "\n";
    // Only 8-bit files carry a palette line. Two digits are written for each byte, so 5 becomes
    // "05"; Pack counts on that fixed width when it cuts the 1024 bytes out of 2048 digits.
    if (file.depth == 8) {
        manifest << "palette ";
        for (uint8_t b : file.palette) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            manifest << hex;
        }
        manifest << "\n";
    }
    for (size_t i = 0; i < file.frames.size(); ++i) {
        const SpriteFrame& f = file.frames[i];
        // A frame with a zero side has no pixels for a BMP to hold, but its other side and its hot
        // spot are still data. The manifest keeps all four numbers so that Pack can restore them.
        if (f.width == 0 || f.height == 0) {
            manifest << "empty " << f.width << " " << f.height << " " << f.hotX << " " << f.hotY
                     << "\n";
            continue;
        }
        char name[32];
        // Two digits at least: frame 7 is frame_07.bmp and frame 123 is frame_123.bmp. The name
        // must stay free of spaces, since Pack reads the manifest word by word.
        std::snprintf(name, sizeof name, "frame_%02zu.bmp", i);
        const std::string out = dir + "/" + name;
        bool ok = file.depth == 8 ? SaveIndexed(out, file, f) : WriteBmp24(out, f.pixels);
        if (!ok) {
            return Fail(out + ": cannot write");
        }
        manifest << "frame " << name << " " << f.hotX << " " << f.hotY << "\n";
    }
    // The manifest is written last, after all the pictures, so a run that fails on a frame does
    // not write a manifest for an incomplete set.
    std::vector<uint8_t> text;
    const std::string s = manifest.str();
    text.assign(s.begin(), s.end());
    if (!WriteFileBytes(dir + "/" + kManifest, text)) {
        return Fail(dir + "/" + kManifest + ": cannot write");
    }
    std::printf("%s: %zu frames written to %s\n", path.c_str(), file.frames.size(), dir.c_str());
    return 0;
}

// Fills in the size and the pixels of one frame from a BMP; the hot spot is left alone, as Pack
// has already read it from the manifest. Once the picture is loaded, every path runs on to the
// end, where it is freed.
bool LoadFrame(const std::string& path, int depth, SpriteFrame* pFrame, std::string* pError) {
    SDL_Surface* raw = SDL_LoadBMP(path.c_str());
    if (!raw) {
        *pError = path + ": not a readable BMP (" + SDL_GetError() + ")";
        return false;
    }
    bool ok = true;
    if (depth == 8) {
        // Palette indices cannot be recovered from true-colour pixels, so an 8-bit sprite accepts
        // only a picture that still has them. The colours in the BMP itself are not read: the
        // palette comes from the manifest.
        if (raw->format->format != SDL_PIXELFORMAT_INDEX8) {
            *pError = path + ": an 8-bit sprite file needs 8-bit indexed BMP frames";
            ok = false;
        } else {
            pFrame->width = raw->w;
            pFrame->height = raw->h;
            pFrame->indices.resize(static_cast<size_t>(raw->w) * raw->h);
            for (int y = 0; y < raw->h; ++y) {
                std::memcpy(
                    &pFrame->indices[static_cast<size_t>(y) * raw->w],
                    static_cast<uint8_t*>(raw->pixels) + static_cast<size_t>(y) * raw->pitch,
                    static_cast<size_t>(raw->w));
            }
        }
    } else {
        // Whatever pixel format the BMP had, after this each pixel is three bytes in the order
        // red, green, blue, which the loop below relies on: pixel 4 of a row starts at byte 12.
        SDL_Surface* rgb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGB24, 0);
        if (!rgb) {
            *pError = path + ": cannot convert (" + SDL_GetError() + ")";
            ok = false;
        } else {
            pFrame->width = rgb->w;
            pFrame->height = rgb->h;
            pFrame->pixels = Image(rgb->w, rgb->h);
            for (int y = 0; y < rgb->h; ++y) {
                const uint8_t* row =
                    static_cast<uint8_t*>(rgb->pixels) + static_cast<size_t>(y) * rgb->pitch;
                for (int x = 0; x < rgb->w; ++x) {
                    pFrame->pixels.Set(x, y, Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]});
                }
            }
            SDL_FreeSurface(rgb);
        }
    }
    SDL_FreeSurface(raw);
    return ok;
}

// Rebuilds a sprite file from the manifest and its pictures. The first bad line ends the run with
// its line number, and the output is written only after the whole manifest has been read, so a
// mistake there leaves an existing file as it was.
int Pack(const std::string& dir, const std::string& path) {
    const std::string manifestPath = dir + "/" + kManifest;
    std::ifstream in(manifestPath);
    if (!in) {
        return Fail(manifestPath + ": cannot read the manifest");
    }
    SpriteFile file;
    bool haveDepth = false;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        const std::string where = manifestPath + ":" + std::to_string(lineNo) + ": ";
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') {
            continue;
        }
        // Takes whatever is left on a line after the expected words. If reading it succeeds, the
        // line has too much on it and is refused, so "depth 8 9" is an error.
        std::string extra;
        if (key == "depth") {
            int depth = 0;
            if (!(words >> depth) || (depth != 8 && depth != 16 && depth != 24) ||
                (words >> extra)) {
                return Fail(where + "depth must be 8, 16 or 24");
            }
            file.depth = static_cast<uint16_t>(depth);
            haveDepth = true;
        } else if (key == "spare") {
            int spare = -1;
            if (!(words >> spare) || spare < 0 || spare > 255 || (words >> extra)) {
                return Fail(where + "spare must be a byte value 0..255");
            }
            file.spareByte = static_cast<uint8_t>(spare);
        } else if (key == "palette") {
            std::string hex;
            // Length and digits are checked before the conversion, which is why std::stoi below
            // cannot meet text it would throw on. Byte 3 comes from characters 6 and 7.
            if (!(words >> hex) || hex.size() != 2048 ||
                hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                return Fail(where + "palette must be 2048 hex digits (256 entries of 4 bytes)");
            }
            for (size_t i = 0; i < 1024; ++i) {
                file.palette[i] =
                    static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
            }
        } else if (key == "frame" || key == "empty") {
            // LoadFrame needs the depth to choose between palette indices and true colour, so a
            // frame cannot be read before it is known.
            if (!haveDepth) {
                return Fail(where + "the depth line must come before the frames");
            }
            SpriteFrame f;
            if (key == "empty") {
                // At least one side must be zero. A frame with both sides set has pixels and needs
                // a frame line with a picture.
                if (!(words >> f.width >> f.height >> f.hotX >> f.hotY) || f.width < 0 ||
                    f.height < 0 || (f.width != 0 && f.height != 0) || (words >> extra)) {
                    return Fail(where + "expected: empty WIDTH HEIGHT HOTX HOTY, with a zero side");
                }
            } else {
                std::string name;
                if (!(words >> name >> f.hotX >> f.hotY) || (words >> extra)) {
                    return Fail(where + "expected: frame FILE HOTX HOTY");
                }
                std::string error;
                if (!LoadFrame(dir + "/" + name, file.depth, &f, &error)) {
                    return Fail(where + error);
                }
            }
            // Frames keep the order of their lines; the digits in the picture names play no part.
            file.frames.push_back(std::move(f));
        } else {
            return Fail(where + "unknown line \"" + key + "\"");
        }
    }
    if (!haveDepth) {
        return Fail(manifestPath + ": no depth line");
    }
    if (!WriteFileBytes(path, EncodeSpriteFile(file))) {
        return Fail(path + ": cannot write");
    }
    std::printf("%s: %zu frames, %d-bit\n", path.c_str(), file.frames.size(), file.depth);
    return 0;
}

// Exit code 2 stands for a wrong command line, while Fail gives 1 for work that could not be done.
int Usage() {
    std::fprintf(stderr,
                 "usage: sprtool info FILE\n"
                 "       sprtool unpack FILE DIR\n"
                 "       sprtool pack DIR FILE\n");
    return 2;
}

}  // namespace

// The number of arguments must match exactly, so a missing or surplus one prints the usage instead
// of being ignored.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "info") == 0) {
        return Info(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "unpack") == 0) {
        return Unpack(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "pack") == 0) {
        return Pack(argv[2], argv[3]);
    }
    return Usage();
}
