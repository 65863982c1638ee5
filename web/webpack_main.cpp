// corvale-webpack IN.bmp OUT.cvp [IN.bmp OUT.cvp ...]: packs pictures for the page (see
// src/host/sdl/picture_pack_web.h). Run by the browser build on the native data.
// corvale-webpack --unpack IN.cvp OUT.bmp [...]: what the page unpacks them into, for a native
// program to play a record made in the page (the record knows the page's files).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/sdl/picture_pack_web.h"

int main(int argc, char* argv[]) {
    const bool bUnpack = argc > 1 && std::string(argv[1]) == "--unpack";
    const int nFirst = bUnpack ? 2 : 1;
    if (argc - nFirst < 2 || (argc - nFirst) % 2 != 0) {
        std::fprintf(stderr,
                     "usage: corvale-webpack IN.bmp OUT.cvp [IN.bmp OUT.cvp ...]\n"
                     "       corvale-webpack --unpack IN.cvp OUT.bmp [IN.cvp OUT.bmp ...]\n");
        return 2;
    }
    for (int i = nFirst; i + 1 < argc; i += 2) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "corvale-webpack: cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        std::vector<uint8_t> packed;
        std::string error;
        const bool bDone = bUnpack ? UnpackPicture(bmp.data(), bmp.size(), &packed, &error)
                                   : PackPicture(bmp, &packed, &error);
        if (!bDone) {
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
