// assetgen: draws and synthesises every data file the game reads.
//   assetgen DIR              writes the pictures, sprite files, sounds and the icon into DIR
//   assetgen --sheet FILE.png renders a contact sheet of all of it
//   assetgen --icons DIR      writes the desktop icon as DIR/NxN/apps/corvale.png, hicolor's
//                             layout, at each of its sizes
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "font.h"
#include "picture_file.h"
#include "scenery.h"
#include "sheet.h"
#include "sounds.h"
#include "sprite_file.h"
#include "sprites.h"
#include "stages.h"

using namespace assetgen;

namespace {

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!WriteFileBytes(path, bytes)) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool SaveSprites(const std::string& path, std::vector<SpriteFrame> frames) {
    SpriteFile file;
    file.depth = 24;
    file.frames = std::move(frames);
    return Save(path, EncodeSpriteFile(file));
}

bool WriteAll(const std::string& dir) {
    bool ok = true;
    ok = Save(dir + "/logo.bmp", EncodeBmp24(MakeLogo())) && ok;
    ok = Save(dir + "/Back.bmp", EncodeBmp24(MakeBackground())) && ok;
    ok = Save(dir + "/corvale-icon.bmp", EncodeBmp24(MakeIcon())) && ok;
    for (int s = 0; s < kStageCount; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "/Stage%02d.bmp", s + 1);
        ok = Save(dir + name, EncodeBmp24(MakeStage(s))) && ok;
    }
    ok = SaveSprites(dir + "/Player.Spr", MakeTankFrames()) && ok;
    ok = SaveSprites(dir + "/dum.Spr", MakeBlastFrames()) && ok;
    ok = SaveSprites(dir + "/ETC.Spr", MakeUiFrames()) && ok;
    // The duel's pictures: a file of their own, so the designed game's files stay as they are.
    ok = SaveSprites(dir + "/Duel.Spr", MakeDuelFrames()) && ok;
    for (int i = 1; i <= 7; ++i) {
        ok = Save(dir + "/" + std::to_string(i) + ".wav", EncodeWav(MakeSound(i))) && ok;
    }
    return ok;
}

bool WriteIcons(const std::string& dir) {
    bool ok = true;
    for (int size : kDesktopIconSizes) {
        const std::string sizeDir = dir + "/" + std::to_string(size) + "x" + std::to_string(size);
        std::vector<uint8_t> alpha;
        const Image icon = MakeDesktopIcon(size, &alpha);
        std::error_code ec;
        std::filesystem::create_directories(sizeDir + "/apps", ec);
        ok = Save(sizeDir + "/apps/corvale.png", EncodePng(icon, &alpha)) && ok;
    }
    return ok;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: assetgen DIR               write every data file into DIR\n"
        "       assetgen --sheet FILE.png  render a contact sheet of all of it\n"
        "       assetgen --icons DIR       write the desktop icon at each size into DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--icons") == 0) {
        return WriteIcons(argv[2]) ? 0 : 1;
    }
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[1], "--sheet") == 0)) {
        return Usage();
    }
    if (argc == 2 && argv[1][0] == '-') {
        return Usage();
    }
    if (!InitFonts()) {
        return 1;
    }
    bool ok;
    if (argc == 3) {
        ok = WritePng(argv[2], MakeContactSheet());
        if (!ok) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", argv[2]);
        }
    } else {
        ok = WriteAll(argv[1]);
    }
    QuitFonts();
    return ok ? 0 : 1;
}
