// The player's language: gettext's environment rules and its compiled catalogues (.mo), read
// by the game itself.
#include "platform/texts.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace texts {
namespace {

// A .mo file: its magic in the writer's byte order, then six 32-bit words (revision, count,
// the two tables' offsets, the hash table's size and offset); each table entry is a length
// and an offset.
constexpr uint32_t kMagic = 0x950412de;
// The first word is read as little-endian, so a catalogue written big-endian shows this value, the
// four bytes of kMagic in reverse.
constexpr uint32_t kMagicSwapped = 0xde120495;
constexpr size_t kHeaderBytes = 28;
constexpr size_t kEntryBytes = 8;
// Our catalogues are a few kilobytes; anything this large is no catalogue of ours.
constexpr size_t kMaxCatalogueBytes = 4 * 1024 * 1024;
// Major revisions 0 and 1 keep the plain tables where this reader looks.
constexpr uint32_t kMaxMajorRevision = 1;

// UsePlayerLanguage fills this and PlayerText reads it. PlayerText hands out pointers into its
// strings, so clearing or refilling it ends the life of every translation already returned.
Catalogue g_Catalogue;

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* p) const { std::fclose(p); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters; p needs
// four readable bytes. The casts come before the shifts because a byte promoted to int could
// overflow when shifted by 24.
uint32_t Word(const uint8_t* p, bool bSwapped) {
    if (bSwapped)
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// ASCII letters alone are changed, whatever the locale, so the bytes of a UTF-8 sequence pass
// through untouched.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The charset the catalogue's header names (Content-Type: text/plain; charset=X); empty when
// it names none.
std::string HeaderCharset(const std::string& header) {
    const std::string lower = Lower(header);
    const size_t at = lower.find("charset=");
    if (at == std::string::npos)
        return "";
    // Skips the 8 characters of "charset=". A header line ending in "charset=UTF-8\n" gives
    // "utf-8".
    const size_t from = at + 8;
    size_t to = from;
    while (to < lower.size() && lower[to] != ';' && lower[to] != '\n' && lower[to] != ' ')
        ++to;
    return lower.substr(from, to - from);
}

// Bytes a name of the list may hold: letters, digits and _ . @ - (a locale name: language,
// territory, codeset, modifier). Anything else, '/' above all, never reaches a path.
bool IsSafeName(const std::string& name) {
    // Refusing a leading dot keeps out "." and "..", which the character test below would let
    // through.
    if (name.empty() || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '@' || c == '-';
    });
}

// LANGUAGE_TERRITORY.CODESET@MODIFIER, each part but the first optional.
struct LocaleName {
    std::string language, territory, codeset, modifier;
};

// The cuts go from the back, as each takes everything after its mark: ko_KR.UTF-8@x loses x, then
// UTF-8, then KR, and leaves ko. Taking the modifier first keeps a '.' or '_' inside it from being
// read as another part's mark.
LocaleName SplitName(const std::string& name) {
    LocaleName parts;
    std::string rest = name;
    size_t at = rest.find('@');
    if (at != std::string::npos) {
        parts.modifier = rest.substr(at + 1);
        rest.erase(at);
    }
    at = rest.find('.');
    if (at != std::string::npos) {
        parts.codeset = rest.substr(at + 1);
        rest.erase(at);
    }
    at = rest.find('_');
    if (at != std::string::npos) {
        parts.territory = rest.substr(at + 1);
        rest.erase(at);
    }
    parts.language = rest;
    return parts;
}

// A repeated name keeps its earlier, better place. The linear search suits a list this short.
void AddOnce(std::vector<std::string>* pNames, const std::string& name) {
    if (std::find(pNames->begin(), pNames->end(), name) == pNames->end())
        pNames->push_back(name);
}

// A variable set to nothing counts as unset, so an empty LC_ALL lets LC_MESSAGES or LANG decide.
const char* Value(const Environment& env, const char* szName) {
    const char* sz = env ? env(szName) : nullptr;
    return sz != nullptr && *sz != '\0' ? sz : nullptr;
}

}  // namespace

bool ParseCatalogue(const uint8_t* pBytes, size_t nBytes, Catalogue* pCatalogue,
                    std::string* pError) {
    pCatalogue->texts.clear();
    auto refuse = [&](const char* szWhy) {
        pCatalogue->texts.clear();
        *pError = szWhy;
        return false;
    };
    if (pBytes == nullptr || nBytes < kHeaderBytes)
        return refuse("too short for a message catalogue");
    if (nBytes > kMaxCatalogueBytes)
        return refuse("too large for a message catalogue");
    const uint32_t nMagic = Word(pBytes, false);
    if (nMagic != kMagic && nMagic != kMagicSwapped)
        return refuse("not a message catalogue (no .mo magic)");
    const bool bSwapped = nMagic == kMagicSwapped;
    if ((Word(pBytes + 4, bSwapped) >> 16) > kMaxMajorRevision)
        return refuse("a message catalogue of an unknown revision");
    // Held in 64 bits so the sums below cannot wrap: a count of 0x20000000 entries of 8 bytes is
    // 2^32, which 32 bits would turn into 0 and let past the check.
    const uint64_t nCount = Word(pBytes + 8, bSwapped);
    const uint64_t nIds = Word(pBytes + 12, bSwapped);
    const uint64_t nTranslations = Word(pBytes + 16, bSwapped);
    if (nIds + nCount * kEntryBytes > nBytes || nTranslations + nCount * kEntryBytes > nBytes)
        return refuse("its tables run past the end of the file");
    // One entry's string: its bytes up to the first NUL (a plural's first form), inside the
    // file.
    auto text = [&](uint64_t nTable, uint64_t i, std::string* pText) {
        const uint8_t* pEntry = pBytes + nTable + i * kEntryBytes;
        const uint64_t nLength = Word(pEntry, bSwapped);
        const uint64_t nOffset = Word(pEntry + 4, bSwapped);
        // An empty string placed exactly at the end of the file passes, since no byte of it is
        // read.
        if (nOffset + nLength > nBytes)
            return false;
        const char* pText0 = reinterpret_cast<const char*>(pBytes + nOffset);
        pText->assign(pText0, std::find(pText0, pText0 + nLength, '\0'));
        return true;
    };
    std::string id;
    std::string translation;
    for (uint64_t i = 0; i < nCount; ++i) {
        if (!text(nIds, i, &id) || !text(nTranslations, i, &translation))
            return refuse("a string runs past the end of the file");
        // The header entry never enters the map, so PlayerText("") returns its empty id and not
        // the header's text.
        if (id.empty()) {
            // The header: the texts must be UTF-8, which is what the boxes show.
            const std::string charset = HeaderCharset(translation);
            if (!charset.empty() && charset != "utf-8" && charset != "utf8")
                return refuse("its texts are not UTF-8");
            continue;
        }
        // An entry without a translation is left out, so PlayerText falls back to its id. If an id
        // occurs twice, the later translation stands.
        if (!translation.empty())
            pCatalogue->texts[id] = translation;
    }
    pError->clear();
    return true;
}

bool ReadCatalogue(const std::string& sPath, Catalogue* pCatalogue, std::string* pError) {
    pCatalogue->texts.clear();
    FilePtr pFile(std::fopen(sPath.c_str(), "rb"));
    if (!pFile) {
        *pError = "cannot be read";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t nRead = 0;
    while ((nRead = std::fread(buffer, 1, sizeof buffer, pFile.get())) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + nRead);
        // Stops at most one buffer past the limit, which bounds the memory used; ParseCatalogue
        // then refuses the bytes as too large.
        if (bytes.size() > kMaxCatalogueBytes)
            break;
    }
    // fread returns 0 both at the end and on an error, so this keeps a half-read file from being
    // parsed.
    if (std::ferror(pFile.get())) {
        *pError = "cannot be read";
        return false;
    }
    return ParseCatalogue(bytes.data(), bytes.size(), pCatalogue, pError);
}

LanguageChoice ChooseLanguages(const Environment& env) {
    LanguageChoice choice;
    const char* szLocale = Value(env, "LC_ALL");
    if (szLocale == nullptr)
        szLocale = Value(env, "LC_MESSAGES");
    if (szLocale == nullptr)
        szLocale = Value(env, "LANG");
    const std::string locale = szLocale != nullptr ? szLocale : "C";
    // The C locale's messages are the program's own, whatever LANGUAGE says.
    if (locale == "C" || locale == "POSIX")
        return choice;
    std::vector<std::string> list;
    const char* szList = Value(env, "LANGUAGE");
    if (szList != nullptr) {
        const std::string all = szList;
        size_t from = 0;
        // With <=, a list ending in ':' yields one last empty piece, which IsSafeName drops later.
        // For "ko:en", from goes 0, 3, 6 and the loop ends, as 6 is past the size of 5.
        while (from <= all.size()) {
            size_t to = all.find(':', from);
            if (to == std::string::npos)
                to = all.size();
            list.push_back(all.substr(from, to - from));
            from = to + 1;
        }
    } else {
        list.push_back(locale);
    }
    for (const std::string& entry : list) {
        if (!IsSafeName(entry))
            continue;
        const LocaleName parts = SplitName(entry);
        if (parts.language == "C" || parts.language == "POSIX")
            break;
        if (parts.language.empty())
            continue;
        const std::string modifier = parts.modifier.empty() ? "" : "@" + parts.modifier;
        // Most specific first: de_AT.UTF-8 adds itself, de_AT and de. Without a modifier the
        // paired calls below give the same name, which AddOnce merges.
        AddOnce(&choice.names, entry);
        if (!parts.territory.empty()) {
            AddOnce(&choice.names, parts.language + "_" + parts.territory + modifier);
            AddOnce(&choice.names, parts.language + "_" + parts.territory);
        }
        AddOnce(&choice.names, parts.language + modifier);
        AddOnce(&choice.names, parts.language);
        // English needs no catalogue: a later entry never wins over it.
        if (parts.language == "en") {
            // The English names are already in the list and are still looked for: "de:en:fr" tries
            // de, then en, and drops fr.
            choice.bEnglishLast = true;
            break;
        }
    }
    return choice;
}

LanguageInUse UsePlayerLanguage(const std::vector<std::string>& folders, const Environment& env) {
    // Cleared first, so a search that finds nothing does not leave an earlier language in use.
    UseMessageIds();
    LanguageInUse inUse;
    for (const std::string& name : ChooseLanguages(env).names) {
        for (const std::string& folder : folders) {
            const std::string path =
                folder + "/" + name + "/LC_MESSAGES/" + std::string(kDomain) + ".mo";
            std::error_code ec;
            // The error_code overload does not throw, so a path that cannot be examined is passed
            // over like a missing one.
            if (!std::filesystem::is_regular_file(path, ec))
                continue;
            inUse.sPath = path;
            // A refused catalogue ends the search instead of trying the next name. ReadCatalogue
            // has left g_Catalogue empty, and sName stays empty while sPath and sError tell what
            // failed.
            if (!ReadCatalogue(path, &g_Catalogue, &inUse.sError))
                return inUse;
            inUse.sName = name;
            return inUse;
        }
    }
    return inUse;
}

void UseMessageIds() {
    g_Catalogue.texts.clear();
}

std::vector<std::string> CatalogueFoldersFor(const std::string& sExePath) {
    if (sExePath.empty())
        return {};
    // For /usr/games/corvale this is /usr/games, giving /usr/share/locale and then
    // /usr/games/locale.
    const std::filesystem::path binDir = std::filesystem::path(sExePath).parent_path();
    return {(binDir.parent_path() / "share/locale").lexically_normal().string(),
            (binDir / "locale").lexically_normal().string()};
}

std::string ProgramPath() {
    std::error_code ec;
    // Linux's link to the running executable. On failure the empty result makes
    // CatalogueFoldersFor return no folders, so the message ids are shown.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

}  // namespace texts

const char* PlayerText(const char* szMsgid) {
    if (szMsgid == nullptr)
        return "";
    const auto found = texts::g_Catalogue.texts.find(szMsgid);
    // On a miss the caller's own pointer comes back, so that text lives as long as the caller's
    // string does.
    return found != texts::g_Catalogue.texts.end() ? found->second.c_str() : szMsgid;
}
