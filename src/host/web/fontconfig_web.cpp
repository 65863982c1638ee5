/*
 * Answers a font search with one path fixed at build time. A pattern keeps no name, only whether
 * it came from a match. FcFontMatch makes a matched one when the file can be read, and
 * FcPatternGetString gives the path for such a pattern alone.
 */
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstring>

#ifndef CORVALE_WEB_FONT_FILE
#error "CORVALE_WEB_FONT_FILE names the page's font (web/web.cmake sets it)"
#endif

struct FcConfigOfThePage {};
struct FcPatternOfThePage {
    bool bMatched;
};

namespace {
// Not const, since FcPatternGetString hands it out as FcChar8*; it is static storage, so the
// caller must not free it.
FcChar8 g_szFontFile[] = CORVALE_WEB_FONT_FILE;
}

extern "C" {

FcConfig* FcInitLoadConfigAndFonts(void) {
    return new FcConfigOfThePage;
}

void FcConfigDestroy(FcConfig* config) {
    delete config;
}

FcPattern* FcNameParse(const FcChar8* name) {
    return name != nullptr ? new FcPatternOfThePage{false} : nullptr;
}

FcBool FcConfigSubstitute(FcConfig*, FcPattern* p, FcMatchKind) {
    return p != nullptr;
}

void FcDefaultSubstitute(FcPattern*) {}

FcPattern* FcFontMatch(FcConfig* config, FcPattern* p, FcResult* result) {
    const bool bThere = config != nullptr && p != nullptr &&
                        access(reinterpret_cast<const char*>(g_szFontFile), R_OK) == 0;
    if (result != nullptr)
        *result = bThere ? FcResultMatch : FcResultNoMatch;
    // A second pattern, apart from p: the caller destroys both.
    return bThere ? new FcPatternOfThePage{true} : nullptr;
}

FcResult FcPatternGetString(const FcPattern* p, const char* object, int n, FcChar8** s) {
    if (p == nullptr || !p->bMatched || object == nullptr || std::strcmp(object, FC_FILE) != 0)
        return FcResultNoId;
    if (n != 0)
        return FcResultNoId;
    *s = g_szFontFile;
    return FcResultMatch;
}

void FcPatternDestroy(FcPattern* p) {
    delete p;
}

}  // extern "C"
