// corvale-webpack IN.bmp OUT.cvp [IN.bmp OUT.cvp ...]: packs pictures for the page (see
// src/host/sdl/picture_pack_web.h). Run by the browser build on the native data.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/sdl/picture_pack_web.h"

int main(int argc, char* argv[]) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: corvale-webpack IN.bmp OUT.cvp [IN.bmp OUT.cvp ...]\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "corvale-webpack: cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        std::vector<uint8_t> packed;
        std::string error;
        if (!PackPicture(bmp, &packed, &error)) {
            std::fprintf(stderr, "corvale-webpack: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
        std::ofstream out(argv[i + 1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(packed.data()),
                  static_cast<std::streamsize>(packed.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "corvale-webpack: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
