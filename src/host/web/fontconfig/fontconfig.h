// The page's stand-in for fontconfig: a page has no fonts to search, so the one font chosen
// when the page was built (CORVALE_WEB_FONT_FILE, carried with the game's files) answers every
// match. Only the calls the game makes are here, with fontconfig's own names and meaning.
#pragma once

typedef unsigned char FcChar8;
typedef int FcBool;
struct FcConfigOfThePage;
struct FcPatternOfThePage;
typedef struct FcConfigOfThePage FcConfig;
typedef struct FcPatternOfThePage FcPattern;

typedef enum { FcResultMatch, FcResultNoMatch, FcResultTypeMismatch, FcResultNoId } FcResult;
typedef enum { FcMatchPattern, FcMatchFont, FcMatchScan } FcMatchKind;

#define FC_FILE "file"

#ifdef __cplusplus
extern "C" {
#endif

FcConfig* FcInitLoadConfigAndFonts(void);
void FcConfigDestroy(FcConfig* config);
FcPattern* FcNameParse(const FcChar8* name);
FcBool FcConfigSubstitute(FcConfig* config, FcPattern* p, FcMatchKind kind);
void FcDefaultSubstitute(FcPattern* pattern);
// The page's font, or null (and FcResultNoMatch) when its file is not there.
FcPattern* FcFontMatch(FcConfig* config, FcPattern* p, FcResult* result);
FcResult FcPatternGetString(const FcPattern* p, const char* object, int n, FcChar8** s);
void FcPatternDestroy(FcPattern* p);

#ifdef __cplusplus
}
#endif
