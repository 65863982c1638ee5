// The game's files in a page: the page's data package puts them in /corvale (web/web.cmake),
// the pictures packed (picture_pack_web.h). Before the game reads anything, the packed
// pictures are unpacked there into the BMP files the game opens by name.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/sdl/data.h"
#include "host/sdl/picture_pack_web.h"

namespace {

constexpr char kPageDataDir[] = "/corvale";

bool EndsWith(const std::string& s, const char* szEnd) {
    const size_t n = std::strlen(szEnd);
    return s.size() >= n && s.compare(s.size() - n, n, szEnd) == 0;
}

// Unpacks every NAME.cvp of the working directory into NAME.bmp, freeing the packed bytes.
void UnpackPictures() {
    DIR* pDir = opendir(".");
    if (pDir == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent* pEntry = readdir(pDir)) {
        if (EndsWith(pEntry->d_name, kPackedPictureExtension))
            names.push_back(pEntry->d_name);
    }
    closedir(pDir);
    for (const std::string& name : names) {
        std::ifstream in(name, std::ios::binary);
        const std::vector<uint8_t> packed((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
        std::vector<uint8_t> bmp;
        std::string error;
        const std::string target =
            name.substr(0, name.size() - std::strlen(kPackedPictureExtension)) + ".bmp";
        if (!UnpackPicture(packed.data(), packed.size(), &bmp, &error)) {
            // The game then shows that file's own message when it needs it.
            std::fprintf(stderr, "corvale: %s: %s\n", name.c_str(), error.c_str());
            continue;
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bmp.data()),
                  static_cast<std::streamsize>(bmp.size()));
        if (!out.flush())
            std::fprintf(stderr, "corvale: cannot write %s\n", target.c_str());
        unlink(name.c_str());
    }
}

}  // namespace

bool HostEnterDataDir(const std::string& sDataOption) {
    const std::string dir = sDataOption.empty() ? kPageDataDir : sDataOption;
    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "corvale: cannot enter %s: %s\n", dir.c_str(), std::strerror(errno));
        return false;
    }
    UnpackPictures();
    return true;
}
