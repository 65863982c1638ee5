// The SDL host's screenshots of the picture on screen.
#include "host/sdl/screenshot.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "host/pace/shown_frame.h"
#include "host/sdl/screen.h"

namespace {

// Shots taken within the same second get numbers; past this many something is wrong.
constexpr int kMaxNumber = 99;
constexpr char kUserDirsFile[] = "user-dirs.dirs";
constexpr char kPicturesKey[] = "XDG_PICTURES_DIR";
// The back buffer's pixels, RGB565.
constexpr int kBytesPer565Pixel = 2;

bool IsAbsolute(const char* sz) {
    return sz != nullptr && sz[0] == '/';
}

std::string HomeFolder(const char* szHome) {
    if (szHome != nullptr && szHome[0] != '\0')
        return szHome;
    if (const passwd* pw = getpwuid(getuid())) {
        if (pw->pw_dir != nullptr)
            return pw->pw_dir;
    }
    return std::string();
}

// The value of a user-dirs line such as XDG_PICTURES_DIR="$HOME/Bilder": "$HOME" at its start
// stands for the home folder, a backslash takes the next character as it is. Empty when the
// value is neither under $HOME nor an absolute path.
std::string UserDirsValue(const std::string& quoted, const std::string& home) {
    std::string value;
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size())
            ++i;
        value += quoted[i];
    }
    const std::string kHomeVar = "$HOME";
    if (value.compare(0, kHomeVar.size(), kHomeVar) == 0 &&
        (value.size() == kHomeVar.size() || value[kHomeVar.size()] == '/')) {
        return home.empty() ? std::string() : home + value.substr(kHomeVar.size());
    }
    return IsAbsolute(value.c_str()) ? value : std::string();
}

std::string FolderFromUserDirs(const std::string& file, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line.compare(i, sizeof kPicturesKey - 1, kPicturesKey) != 0)
            continue;
        i += sizeof kPicturesKey - 1;
        i = line.find_first_not_of(" \t", i);
        if (i == std::string::npos || line[i] != '=')
            continue;
        const size_t nOpen = line.find('"', i + 1);
        const size_t nClose = line.rfind('"');
        if (nOpen == std::string::npos || nClose == nOpen)
            continue;
        // The last such line wins, as it would in the shell.
        found = UserDirsValue(line.substr(nOpen + 1, nClose - nOpen - 1), home);
    }
    return found;
}

// Makes the folder and any missing parent, as mkdir -p does.
bool MakeFolders(const std::string& folder, std::string* pError) {
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/')
            continue;
        const std::string part = folder.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            *pError = std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *pError = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

// One RGB565 row as 8-bit RGB, each channel scaled to the nearest of 256 levels.
void ExpandRow(const Uint16* pSource, int nWidth, Uint8* pRgb) {
    for (int x = 0; x < nWidth; ++x) {
        const unsigned n = pSource[x];
        pRgb[3 * x + 0] = static_cast<Uint8>((((n >> 11) & 0x1F) * 255 + 15) / 31);
        pRgb[3 * x + 1] = static_cast<Uint8>((((n >> 5) & 0x3F) * 255 + 31) / 63);
        pRgb[3 * x + 2] = static_cast<Uint8>(((n & 0x1F) * 255 + 15) / 31);
    }
}

// libpng reports errors by jumping back; nothing with a destructor lives in between.
bool WritePng(FILE* pFile, const SDL_Surface* p565, Uint8* pRow, std::string* pError) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        *pError = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *pError = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    png_init_io(png, pFile);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p565->w), static_cast<png_uint_32>(p565->h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p565->h; ++y) {
        ExpandRow(reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(p565->pixels) +
                                                  y * p565->pitch),
                  p565->w, pRow);
        png_write_row(png, pRow);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Moves the finished file to its name unless that name is taken. EEXIST when it is.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that kind of rename: a hard link never replaces either.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Neither (some removable media): look first, then rename.
    if (access(to.c_str(), F_OK) == 0)
        return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string HostSdlPicturesFolder(const char* szPicturesDir, const char* szConfigHome,
                                  const char* szHome) {
    if (IsAbsolute(szPicturesDir))
        return szPicturesDir;
    const std::string home = HomeFolder(szHome);
    const std::string config = IsAbsolute(szConfigHome) ? std::string(szConfigHome)
                                                        : (home.empty() ? "" : home + "/.config");
    if (!config.empty()) {
        const std::string folder = FolderFromUserDirs(config + "/" + kUserDirsFile, home);
        if (!folder.empty())
            return folder;
    }
    return home.empty() ? std::string() : home + "/Pictures";
}

std::string HostSdlScreenshotName(const std::tm& when, int nNumber) {
    char szName[64];
    const size_t n = std::strftime(szName, sizeof szName, "corvale-%Y-%m-%d_%H-%M-%S", &when);
    std::string name(szName, n);
    if (nNumber > 1)
        name += "-" + std::to_string(nNumber);
    return name + ".png";
}

bool HostSdlSaveScreenshotIn(const SDL_Surface* pFrame, const std::string& folder,
                             const std::tm& when, std::string* pPath, std::string* pError) {
    if (pFrame == nullptr) {
        *pError = "nothing has been shown yet";
        return false;
    }
    if (folder.empty()) {
        *pError = "no home folder to find the pictures folder in";
        return false;
    }
    if (!MakeFolders(folder, pError))
        return false;

    // The back buffer is RGB565; anything else is brought to it first.
    SDL_Surface* p565 =
        SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(pFrame), SDL_PIXELFORMAT_RGB565, 0);
    if (p565 == nullptr) {
        *pError = SDL_GetError();
        return false;
    }
    std::vector<Uint8> row(static_cast<size_t>(p565->w) * 3);
    std::string temp = folder + "/.corvale-screenshot-XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        *pError = std::strerror(errno);
        SDL_FreeSurface(p565);
        return false;
    }
    fchmod(fd, 0644);
    FILE* pFile = fdopen(fd, "wb");
    bool bWritten = pFile != nullptr;
    if (!bWritten) {
        *pError = std::strerror(errno);
        close(fd);
    } else {
        errno = 0;
        bWritten = WritePng(pFile, p565, row.data(), pError);
        // Everything on the disk before the name appears.
        if (bWritten && (std::fflush(pFile) != 0 || fsync(fileno(pFile)) != 0)) {
            *pError = std::strerror(errno);
            bWritten = false;
        }
        if (std::fclose(pFile) != 0 && bWritten) {
            *pError = std::strerror(errno);
            bWritten = false;
        }
    }
    SDL_FreeSurface(p565);
    if (!bWritten) {
        unlink(temp.c_str());
        return false;
    }
    for (int nNumber = 1; nNumber <= kMaxNumber; ++nNumber) {
        const std::string path = folder + "/" + HostSdlScreenshotName(when, nNumber);
        const int nResult = RenameNoReplace(temp, path);
        if (nResult == EEXIST)
            continue;
        if (nResult != 0) {
            *pError = std::strerror(nResult);
            unlink(temp.c_str());
            return false;
        }
        *pPath = path;
        return true;
    }
    unlink(temp.c_str());
    *pError = "too many screenshots within one second";
    return false;
}

void HostSdlSaveScreenshot() {
    const std::string folder = HostSdlPicturesFolder(
        std::getenv("XDG_PICTURES_DIR"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    const std::time_t now = std::time(nullptr);
    std::tm when = {};
    localtime_r(&now, &when);
    // The frame as the display showed it, seen as a surface without a copy.
    const ShownFrame& shown = HostSdlLastShownFrame();
    SDL_Surface* pFrame = nullptr;
    if (!shown.Empty() && shown.Pitch() == shown.Width() * kBytesPer565Pixel) {
        pFrame = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(shown.Pixels()), shown.Width(), shown.Height(),
            kBytesPer565Pixel * 8, shown.Pitch(), SDL_PIXELFORMAT_RGB565);
    }
    std::string path;
    std::string error;
    const bool bSaved = HostSdlSaveScreenshotIn(pFrame, folder, when, &path, &error);
    SDL_FreeSurface(pFrame);
    if (bSaved) {
        std::fprintf(stderr, "corvale: screenshot saved to %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "corvale: cannot save a screenshot in %s: %s\n",
                     folder.empty() ? "the pictures folder" : folder.c_str(), error.c_str());
    }
    std::fflush(stderr);
}
