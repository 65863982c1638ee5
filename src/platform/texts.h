// The texts a player reads, in the player's language. The catalogues are gettext's (po/, made
// by msgfmt into FOLDER/LANGUAGE/LC_MESSAGES/corvale.mo), and the language is chosen from the
// environment by gettext's rules; the game reads both itself, so that a player's language
// does not hang on whether the system generated that locale (glibc's gettext would answer in
// English wherever setlocale fails), and the page reads them the same way.
//
// Message ids are English: without a catalogue every text is shown as it is written. The
// texts are UTF-8 whatever the locale's codeset, as SDL's message boxes take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// The catalogue in use's translation of szMsgid, else szMsgid itself. The text stays valid
// until another catalogue is put in use.
const char* PlayerText(const char* szMsgid);

// Marks a message id where it is named, for xgettext, when PlayerText translates it where it
// is shown (gettext's N_): the id as it is.
constexpr const char* MessageId(const char* szMsgid) {
    return szMsgid;
}

namespace texts {

// Looks up an environment variable; null when it is not set (std::getenv by default).
using Environment = std::function<const char*(const char*)>;

// The catalogue file's name within each language's LC_MESSAGES folder.
constexpr char kDomain[] = "corvale";

// One compiled catalogue: each message id's translation (the first form of a plural).
struct Catalogue {
    std::unordered_map<std::string, std::string> texts;
};

// Reads a .mo file's bytes (either byte order), each table entry and string checked against
// the bytes there are. False, with the reason in *pError and the catalogue empty, for anything
// malformed, and for a catalogue whose texts are not UTF-8.
bool ParseCatalogue(const uint8_t* pBytes, size_t nBytes, Catalogue* pCatalogue,
                    std::string* pError);
bool ReadCatalogue(const std::string& sPath, Catalogue* pCatalogue, std::string* pError);

// The catalogue names to look for, best first, as gettext chooses them: the locale for
// messages is the first set of LC_ALL, LC_MESSAGES and LANG; under "C" or "POSIX" (or none)
// nothing is translated. Otherwise LANGUAGE, a list split at ':', takes the locale's place
// when it is set. Each name stands for itself and its shorter forms (ko_KR.UTF-8@x, ko_KR@x,
// ko_KR, ko@x, ko). The list ends at an entry of English (the message ids' own language, for
// which no catalogue is needed) or of "C"; names that could leave the catalogue folder are
// left out. Empty: the message ids as they are.
struct LanguageChoice {
    std::vector<std::string> names;  // catalogue names to try, in order
    bool bEnglishLast = false;       // the list ended at English: found nothing, use the ids
};
LanguageChoice ChooseLanguages(const Environment& env);

// What UsePlayerLanguage put in use.
struct LanguageInUse {
    std::string sName;   // the catalogue's language folder ("ko"); empty: the message ids
    std::string sPath;   // the catalogue file read
    std::string sError;  // a catalogue found but refused: why (the message ids are used)
};

// Puts in use the first catalogue of ChooseLanguages(env) found in one of the folders (each
// holding LANGUAGE/LC_MESSAGES/corvale.mo), folders in their order for each name. None found,
// or the one found refused: the message ids.
LanguageInUse UsePlayerLanguage(const std::vector<std::string>& folders,
                                const Environment& env = std::getenv);

// The message ids from here on, as with no catalogue.
void UseMessageIds();

// Where the catalogues lie for a program at sExePath: its prefix's share/locale (Debian's
// layout: PREFIX/games/corvale reads PREFIX/share/locale), then locale/ beside it (the build
// tree). sExePath empty: none.
std::vector<std::string> CatalogueFoldersFor(const std::string& sExePath);

// The running program's own file, links resolved; empty where the system does not say.
std::string ProgramPath();

}  // namespace texts
