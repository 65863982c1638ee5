// The player's language (platform/texts.cpp): which catalogue the environment chooses, by
// gettext's rules, whatever locales the machine has generated; the .mo reader against
// malformed files; the game's messages in English and in the designed Korean; and corvale-sim
// choosing the language of its environment.
#include "platform/texts.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/game.h"
#include "game_reset.h"
#include "test_host.h"

namespace {

namespace fs = std::filesystem;

// Follows a message from the environment to the screen: a fake environment names languages,
// UsePlayerLanguage looks for their catalogues in the folders given, the .mo file is parsed, and
// PlayerText returns the translation or, failing that, the English id. Catalogues come either from
// the build's locale folder, named here, or from MoFile, which makes them in memory for WriteFile
// to put into a ScratchFolder. The language in use is shared by the whole process, so the fixtures
// reset it around or after their tests. The last test starts corvale-sim as a separate process and
// gives it real environment variables instead.
const std::string kBuildLocale = std::string(CORVALE_BINARY_DIR) + "/locale";

using Env = std::map<std::string, std::string>;

// The map is captured by copy, so a temporary may be passed in. The pointers returned point into
// that copy and last only as long as the function object. Like getenv, it gives null for an unset
// variable but an empty string for one set to nothing; the cases below rely on that difference.
texts::Environment FakeEnvironment(const Env& env) {
    return [env](const char* szName) -> const char* {
        const auto found = env.find(szName);
        return found != env.end() ? found->second.c_str() : nullptr;
    };
}

// ---- A .mo file made byte by byte, as msgfmt lays it out -------------------------------------

void PutWord(std::vector<uint8_t>* pBytes, size_t at, uint32_t n, bool bBigEndian) {
    // Overwrites four bytes that must already exist; the vector does not grow. For 0x950412de,
    // byte 0 becomes 0xde in little-endian order (shift 0) and 0x95 in big-endian order (shift
    // 24).
    for (int i = 0; i < 4; ++i) {
        const int nShift = bBigEndian ? 24 - 8 * i : 8 * i;
        (*pBytes)[at + i] = static_cast<uint8_t>(n >> nShift);
    }
}

// Entries as (id, translation); each string NUL-terminated after the tables.
std::vector<uint8_t> MoFile(const std::vector<std::pair<std::string, std::string>>& entries,
                            bool bBigEndian = false) {
    const size_t nCount = entries.size();
    // The header is seven 32-bit words, 28 bytes. Each table then takes 8 bytes an entry, a length
    // and an offset: with two entries the ids' table is at 28, the translations' at 44 and the
    // strings begin at 60.
    const size_t nIds = 28;
    const size_t nTranslations = nIds + 8 * nCount;
    std::vector<uint8_t> bytes(nTranslations + 8 * nCount);
    // Written in the file's own byte order, so the way it reads back tells a reader how to read
    // the other words.
    PutWord(&bytes, 0, 0x950412de, bBigEndian);
    PutWord(&bytes, 4, 0, bBigEndian);
    PutWord(&bytes, 8, static_cast<uint32_t>(nCount), bBigEndian);
    PutWord(&bytes, 12, static_cast<uint32_t>(nIds), bBigEndian);
    PutWord(&bytes, 16, static_cast<uint32_t>(nTranslations), bBigEndian);
    // A hash table size and offset of zero: the file has no hash table.
    PutWord(&bytes, 20, 0, bBigEndian);
    PutWord(&bytes, 24, 0, bBigEndian);
    // Both words are written before the string is appended, because bytes.size() is at that moment
    // the offset where the string will start. The length leaves out the closing NUL. Appending may
    // move the buffer, which does no harm as PutWord works from the vector and an index.
    auto add = [&](size_t nEntry, const std::string& s) {
        PutWord(&bytes, nEntry, static_cast<uint32_t>(s.size()), bBigEndian);
        PutWord(&bytes, nEntry + 4, static_cast<uint32_t>(bytes.size()), bBigEndian);
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    };
    // Entries keep the order given; ids are not sorted here.
    for (size_t i = 0; i < nCount; ++i) {
        add(nIds + 8 * i, entries[i].first);
        add(nTranslations + 8 * i, entries[i].second);
    }
    return bytes;
}

// The translation of the empty id is the catalogue's header. The parser checks its charset, as the
// EUC-KR case below shows, and does not list it among the texts.
const char kUtf8Header[] = "Content-Type: text/plain; charset=UTF-8\n";

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Owns a temporary folder for the length of a scope and deletes it with all it holds. If mkdtemp
// fails the path stays empty, which is why some users assert on it before going on.
class ScratchFolder {
public:
    ScratchFolder() {
        char szTemplate[] = "/tmp/corvale-texts-XXXXXX";
        if (mkdtemp(szTemplate) != nullptr)
            m_path = szTemplate;
    }
    ~ScratchFolder() {
        // The overload taking an error_code reports failure without throwing, as a destructor must
        // not let an exception out.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

class TextsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGame(); }
    void TearDown() override { ResetGame(); }
};

// ---- The language from the environment -------------------------------------------------------

struct EnvCase {
    const char* szName;
    Env env;
    const char* szLanguage;  // the catalogue folder put in use with the build's catalogues
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of EnvCase.
// A failing case is then shown by its name instead of as raw bytes.
void PrintTo(const EnvCase& c, std::ostream* pOut) {
    *pOut << c.szName;
}

class LanguageChoiceTest : public ::testing::TestWithParam<EnvCase> {
protected:
    void TearDown() override { testhost::UseDesignedLanguage(); }
};

TEST_P(LanguageChoiceTest, TheEnvironmentChoosesTheCatalogueAsGettextDoes) {
    const EnvCase& c = GetParam();
    const texts::LanguageInUse inUse =
        texts::UsePlayerLanguage({kBuildLocale}, FakeEnvironment(c.env));
    EXPECT_EQ(inUse.sName, c.szLanguage);
    // Finding no catalogue is not an error: German simply falls back to the ids with an empty
    // sError.
    EXPECT_EQ(inUse.sError, "");
    // With no catalogue in use PlayerText returns the id itself, so English needs no catalogue of
    // its own.
    const std::string expected = *c.szLanguage != '\0' ? "다이렉트 사운드" : "Sound effects";
    EXPECT_EQ(PlayerText("Sound effects"), expected);
}

// The first non-empty one of LC_ALL, LC_MESSAGES and LANG gives the locale. LANGUAGE, a list
// separated by colons, outranks it, but only when that locale is set and is not C. The list is
// tried from the left: for "fr:ko" there is no French catalogue, so Korean is used, while "en:ko"
// stops at English because the ids already are English. Entries that are empty or hold a path are
// passed over.
INSTANTIATE_TEST_SUITE_P(
    Environments, LanguageChoiceTest,
    ::testing::Values(
        EnvCase{"nothing set", {}, ""}, EnvCase{"Korean, UTF-8", {{"LANG", "ko_KR.UTF-8"}}, "ko"},
        EnvCase{"Korean, utf8 spelt as glibc lists it", {{"LANG", "ko_KR.utf8"}}, "ko"},
        EnvCase{"Korean, EUC-KR", {{"LANG", "ko_KR.eucKR"}}, "ko"},
        EnvCase{"Korean, no territory", {{"LANG", "ko"}}, "ko"},
        EnvCase{"Korean with a modifier", {{"LANG", "ko_KR.UTF-8@dict"}}, "ko"},
        EnvCase{"American English", {{"LANG", "en_US.UTF-8"}}, ""},
        EnvCase{"German: no catalogue", {{"LANG", "de_DE.UTF-8"}}, ""},
        EnvCase{"Konkani is not Korean", {{"LANG", "kok_IN.UTF-8"}}, ""},
        EnvCase{"C", {{"LANG", "C"}}, ""}, EnvCase{"C.UTF-8", {{"LANG", "C.UTF-8"}}, ""},
        EnvCase{"LC_ALL over LANG", {{"LC_ALL", "C"}, {"LANG", "ko_KR.UTF-8"}}, ""},
        EnvCase{"LC_ALL Korean", {{"LC_ALL", "ko_KR.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "ko"},
        EnvCase{"LC_MESSAGES over LANG",
                {{"LC_MESSAGES", "ko_KR.UTF-8"}, {"LANG", "en_US.UTF-8"}},
                "ko"},
        EnvCase{"LC_ALL over LC_MESSAGES",
                {{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "ko_KR.UTF-8"}},
                ""},
        EnvCase{"an empty LC_ALL counts as unset", {{"LC_ALL", ""}, {"LANG", "ko_KR.UTF-8"}}, "ko"},
        EnvCase{"LANGUAGE over LANG", {{"LANGUAGE", "ko"}, {"LANG", "en_US.UTF-8"}}, "ko"},
        EnvCase{"LANGUAGE under the C locale", {{"LANGUAGE", "ko"}, {"LANG", "C"}}, ""},
        EnvCase{"LANGUAGE with no locale set", {{"LANGUAGE", "ko"}}, ""},
        EnvCase{"LANGUAGE's second choice", {{"LANGUAGE", "fr:ko"}, {"LANG", "fr_FR.UTF-8"}}, "ko"},
        EnvCase{"English first in LANGUAGE", {{"LANGUAGE", "en:ko"}, {"LANG", "ko_KR.UTF-8"}}, ""},
        EnvCase{"British English first", {{"LANGUAGE", "en_GB:ko"}, {"LANG", "ko_KR.UTF-8"}}, ""},
        EnvCase{"C in LANGUAGE ends it", {{"LANGUAGE", "C:ko"}, {"LANG", "ko_KR.UTF-8"}}, ""},
        EnvCase{"an empty LANGUAGE entry", {{"LANGUAGE", ":ko"}, {"LANG", "en_US.UTF-8"}}, "ko"},
        EnvCase{"a path in LANGUAGE is skipped",
                {{"LANGUAGE", "../../../tmp/x:ko"}, {"LANG", "en_US.UTF-8"}},
                "ko"},
        EnvCase{"a path as LANG", {{"LANG", "../ko"}}, ""}));

TEST_F(TextsTest, ANameIsTriedBeforeItsShorterFormsInEachFolder) {
    ScratchFolder scratch;
    const fs::path first = scratch.Path() / "first";
    const fs::path second = scratch.Path() / "second";
    auto catalogue = [](const char* szText) {
        return MoFile({{"", kUtf8Header}, {"Sound effects", szText}});
    };
    // Each folder holds one form only, so the text shown tells which file was picked.
    WriteFile(first / "ko/LC_MESSAGES/corvale.mo", catalogue("first ko"));
    WriteFile(second / "ko_KR/LC_MESSAGES/corvale.mo", catalogue("second ko_KR"));
    const std::vector<std::string> folders = {first.string(), second.string()};

    struct Case {
        const char* szLang;
        const char* szText;
    };
    // The name counts before the folder: ko_KR is looked for in both folders before ko is tried in
    // either, so the second folder's ko_KR beats the first folder's ko. For ko_KP neither folder
    // has the exact name, and the search ends at ko in the first.
    for (const Case& c : {Case{"ko_KR.UTF-8", "second ko_KR"}, Case{"ko_KP.UTF-8", "first ko"},
                          Case{"ko", "first ko"}}) {
        texts::UsePlayerLanguage(folders, FakeEnvironment({{"LANG", c.szLang}}));
        EXPECT_STREQ(PlayerText("Sound effects"), c.szText) << c.szLang;
    }
    // The codeset is dropped first, then the modifier; then the territory goes, and the shorter
    // name is again tried with the modifier before without it.
    EXPECT_EQ(
        texts::ChooseLanguages(FakeEnvironment({{"LANG", "ko_KR.UTF-8@dict"}})).names,
        (std::vector<std::string>{"ko_KR.UTF-8@dict", "ko_KR@dict", "ko_KR", "ko@dict", "ko"}));
}

TEST(CatalogueFoldersTest, FoundFromTheProgramsOwnPlace) {
    // Two places are derived from the program's path: share/locale beside the program's folder, as
    // in an installed tree, and then locale inside that folder, which is where the build puts its
    // catalogues.
    EXPECT_EQ(texts::CatalogueFoldersFor("/usr/games/corvale"),
              (std::vector<std::string>{"/usr/share/locale", "/usr/games/locale"}));
    EXPECT_EQ(texts::CatalogueFoldersFor("/home/me/corvale/build/corvale-sim"),
              (std::vector<std::string>{"/home/me/corvale/share/locale",
                                        "/home/me/corvale/build/locale"}));
    EXPECT_TRUE(texts::CatalogueFoldersFor("").empty());
}

// ---- The catalogue file -----------------------------------------------------------------------

TEST(CatalogueTest, ReadsEitherByteOrderTakingThePluralsFirstFormAndSkippingTheUntranslated) {
    // The plural strings hold a NUL in the middle, so their byte lengths are given: 8 + 1 + 10 =
    // 19 for the id, and 7 + 1 + 10 = 18 for the translation, with three UTF-8 bytes to a Hangul
    // syllable. Without the length each would end at its first form and the test would prove
    // nothing about plurals.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"", kUtf8Header},
        {"Cannot open the WAV file", "WAV 화일을 읽을수 없음"},
        {std::string("one shot\0many shots", 19), std::string("한 발\0여러 발", 18)},
        {"untranslated", ""}};
    for (bool bBigEndian : {false, true}) {
        const std::vector<uint8_t> bytes = MoFile(entries, bBigEndian);
        texts::Catalogue catalogue;
        std::string error;
        ASSERT_TRUE(texts::ParseCatalogue(bytes.data(), bytes.size(), &catalogue, &error)) << error;
        // Of four entries two remain: the header and the entry with an empty translation are left
        // out, and the plural is stored under the part of its id before the NUL.
        EXPECT_EQ(catalogue.texts, (std::unordered_map<std::string, std::string>{
                                       {"Cannot open the WAV file", "WAV 화일을 읽을수 없음"},
                                       {"one shot", "한 발"}}))
            << (bBigEndian ? "big-endian" : "little-endian");
    }
}

TEST(CatalogueTest, TheBuildsKoreanCatalogueHoldsTheDesignedTexts) {
    texts::Catalogue catalogue;
    std::string error;
    ASSERT_TRUE(
        texts::ReadCatalogue(kBuildLocale + "/ko/LC_MESSAGES/corvale.mo", &catalogue, &error))
        << error;
    EXPECT_EQ(catalogue.texts["Sound effects"], "다이렉트 사운드");
    EXPECT_EQ(catalogue.texts["Cannot load the sound"], "오류");
    // This text is translated to itself. The check still has force: operator[] would give an empty
    // string if the entry were absent.
    EXPECT_EQ(catalogue.texts["Error"], "Error");
}

struct BadFile {
    const char* szName;
    std::vector<uint8_t> bytes;
    const char* szError;
};

void PrintTo(const BadFile& c, std::ostream* pOut) {
    *pOut << c.szName;
}

// Takes the bytes by value, so kGood is not changed by the cases built from it. The word is
// written little-endian, the order kGood was made in.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint32_t n) {
    PutWord(&bytes, at, n, false);
    return bytes;
}

// Its last string is six bytes of Hangul and a NUL, so cutting four bytes from the end leaves the
// tables whole but breaks the final translation.
const std::vector<uint8_t> kGood = MoFile({{"", kUtf8Header}, {"Error", "오류"}});
// The second entry's id: its table entry at 28 + 8, its translation's at 28 + 16 + 8.
constexpr size_t kSecondId = 36;
// The first word here is the length and the next, at 56, the offset.
constexpr size_t kSecondTranslation = 52;

class BadCatalogueTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadCatalogueTest, IsRefusedWholeWithItsReason) {
    const BadFile& c = GetParam();
    texts::Catalogue catalogue;
    // Put there beforehand to show that a refused file empties the result instead of leaving older
    // texts in it.
    catalogue.texts["left over"] = "from before";
    std::string error;
    EXPECT_FALSE(texts::ParseCatalogue(c.bytes.data(), c.bytes.size(), &catalogue, &error));
    EXPECT_EQ(error, c.szError);
    EXPECT_TRUE(catalogue.texts.empty());
}

// Each case breaks one thing, and the sizes are picked at the edges. 27 bytes is one short of the
// header. The table offset 0xFFFFFFF0 plus two entries of 8 bytes makes exactly 2^32, which would
// wrap to 0 in 32-bit arithmetic and seem to fit. The revision's major number is in the upper 16
// bits, hence the shift. The 5 MiB of zeros have no magic either, so the expected message also
// shows that size is checked first.
INSTANTIATE_TEST_SUITE_P(
    Files, BadCatalogueTest,
    ::testing::Values(
        BadFile{"empty", {}, "too short for a message catalogue"},
        BadFile{"header cut short", std::vector<uint8_t>(kGood.begin(), kGood.begin() + 27),
                "too short for a message catalogue"},
        BadFile{"no magic", Patched(kGood, 0, 0x12345678),
                "not a message catalogue (no .mo magic)"},
        BadFile{"unknown revision", Patched(kGood, 4, 2u << 16),
                "a message catalogue of an unknown revision"},
        BadFile{"count past the end", Patched(kGood, 8, 0xFFFFFFFF),
                "its tables run past the end of the file"},
        BadFile{"table past the end", Patched(kGood, 16, 0xFFFFFFF0),
                "its tables run past the end of the file"},
        BadFile{"a file cut in the strings", std::vector<uint8_t>(kGood.begin(), kGood.end() - 4),
                "a string runs past the end of the file"},
        BadFile{"an id's length past the end", Patched(kGood, kSecondId, 0xFFFFFFFF),
                "a string runs past the end of the file"},
        BadFile{"a translation's offset past the end",
                Patched(kGood, kSecondTranslation + 4, 0xFFFFFFFF),
                "a string runs past the end of the file"},
        BadFile{"EUC-KR texts",
                MoFile({{"", "Content-Type: text/plain; charset=EUC-KR\n"}, {"Error", "\xbf\xc0"}}),
                "its texts are not UTF-8"},
        BadFile{"larger than any catalogue", std::vector<uint8_t>(5 * 1024 * 1024, 0),
                "too large for a message catalogue"}));

TEST_F(TextsTest, ARefusedCatalogueLeavesTheMessageIdsInUse) {
    ScratchFolder scratch;
    WriteFile(scratch.Path() / "ko/LC_MESSAGES/corvale.mo",
              std::vector<uint8_t>(kGood.begin(), kGood.end() - 4));
    // Korean is in use before (the test host's designed language).
    ASSERT_STREQ(PlayerText("Sound effects"), "다이렉트 사운드");
    const texts::LanguageInUse inUse = texts::UsePlayerLanguage(
        {scratch.Path().string()}, FakeEnvironment({{"LANG", "ko_KR.UTF-8"}}));
    EXPECT_EQ(inUse.sName, "");
    // The path of the refused file is still reported although no language is in use, so the error
    // can be tied to a file.
    EXPECT_EQ(inUse.sPath, (scratch.Path() / "ko/LC_MESSAGES/corvale.mo").string());
    EXPECT_EQ(inUse.sError, "a string runs past the end of the file");
    // The Korean texts in use before are dropped too; a failed choice does not fall back on the
    // previous language.
    EXPECT_STREQ(PlayerText("Sound effects"), "Sound effects");
}

// ---- The game's messages in each language ---------------------------------------------------

using Boxes = std::vector<std::pair<std::string, std::string>>;  // caption, text

struct GameCase {
    const char* szName;
    const char* szLang;
    bool bWindow;  // the window can be made (else its failure is all there is)
    Boxes boxes;
};

void PrintTo(const GameCase& c, std::ostream* pOut) {
    *pOut << c.szName;
}

// The order matters, since the whole list is compared: one box for sound, one for a picture, then
// three for sprites.
const Boxes kEnglishStart = {{"Sound effects", "Cannot open the WAV file"},
                             {"Corvale", "Cannot read a picture"},
                             {"Corvale", "Sprite File Open Error"},
                             {"Corvale", "Sprite File Open Error"},
                             {"Corvale", "Sprite File Open Error"}};
// Only the sound and picture messages differ from the English list; the sprite message reads the
// same in both languages.
const Boxes kKoreanStart = {{"다이렉트 사운드", "WAV 화일을 읽을수 없음"},
                            {"Corvale", "그림 읽기 실패"},
                            {"Corvale", "Sprite File Open Error"},
                            {"Corvale", "Sprite File Open Error"},
                            {"Corvale", "Sprite File Open Error"}};

// Runs the whole start-up in an empty working folder, so that the game finds none of its files.
// The old folder is noted in SetUp and restored afterwards.
class GameMessagesTest : public ::testing::TestWithParam<GameCase> {
protected:
    void SetUp() override {
        ResetGame();
        char szCwd[PATH_MAX];
        ASSERT_NE(getcwd(szCwd, sizeof szCwd), nullptr);
        m_cwd = szCwd;
        ASSERT_FALSE(m_scratch.Path().empty());
        ASSERT_EQ(chdir(m_scratch.Path().c_str()), 0);
    }
    void TearDown() override {
        ResetGame();
        // Happens before m_scratch is destroyed, which deletes the folder. Staying in it would
        // leave the process in a folder that no longer exists, and getcwd in the next SetUp would
        // fail.
        ASSERT_EQ(chdir(m_cwd.c_str()), 0);
    }
    std::string m_cwd;
    ScratchFolder m_scratch;
};

// Start-up in an empty folder (no logo, Escape at once): each missing file's message.
TEST_P(GameMessagesTest, StartUpShowsEachMessageInThePlayersLanguage) {
    const GameCase& c = GetParam();
    // Has to come after the ResetGame in SetUp and before WinMain, whose messages are to appear in
    // this language.
    texts::UsePlayerLanguage({kBuildLocale}, FakeEnvironment({{"LANG", c.szLang}}));
    testhost::SetWindowAvailable(c.bWindow);
    g_bNoLogo = TRUE;
    // Queued in advance because WinMain does not return until the game ends, so nothing could be
    // sent once it has started.
    testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
    // Only its address is used, as an instance handle that is not null.
    static char module;
    WinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, nullptr, 10);
    Boxes shown;
    for (const auto& box : testhost::MessageBoxes())
        shown.emplace_back(box.caption, box.text);
    EXPECT_EQ(shown, c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, GameMessagesTest,
    ::testing::Values(
        GameCase{"C", "C", true, kEnglishStart},
        GameCase{"en_US", "en_US.UTF-8", true, kEnglishStart},
        GameCase{"ko_KR", "ko_KR.UTF-8", true, kKoreanStart},
        GameCase{"no window, C", "C", false, {{"Corvale", "Cannot create the window"}}},
        GameCase{"no window, ko_KR", "ko_KR.UTF-8", false, {{"Corvale", "윈도우 생성 실패"}}}));

// ---- corvale-sim: the language of its environment ---------------------------------------------

// The first message box line corvale-sim prints, run in an empty folder under the environment
// given (the variables named are set or, given empty, removed).
std::string FirstBoxLine(const fs::path& dir, const Env& env) {
    std::string command = "env";
    // Two passes, because env accepts its -u options only before the first NAME=value; after that
    // it would take -u for the command to run.
    for (const auto& [name, value] : env) {
        if (value.empty())
            command += " -u " + name;
    }
    for (const auto& [name, value] : env) {
        // Values reach the shell unquoted, so they must hold no spaces or characters special to
        // it.
        if (!value.empty())
            command += " " + name + "=" + value;
    }
    // The order of the redirections counts: stderr is first joined to the pipe, then stdout alone
    // is thrown away. The other way round both would be lost.
    command += " " + std::string(CORVALE_BINARY_DIR) + "/corvale-sim --data " + dir.string() +
               " --max-steps 3 2>&1 >/dev/null";
    FILE* pPipe = popen(command.c_str(), "r");
    if (pPipe == nullptr)
        return "";
    std::string line;
    char szLine[512];
    // Reads on to the end after the line is found, so that the program is not stopped by a closed
    // pipe while still writing.
    while (std::fgets(szLine, sizeof szLine, pPipe) != nullptr) {
        // rfind from position 0 can match only at the start, so this asks whether the line begins
        // with the prefix.
        if (line.empty() && std::string(szLine).rfind("message box [", 0) == 0)
            line = szLine;
    }
    pclose(pPipe);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

TEST(SimLanguageTest, MissingSoundsAreReportedInTheLanguageOfTheEnvironment) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.Path().empty());
    // An empty value means remove: the variables of whoever runs the tests must not decide the
    // language.
    const Env unset = {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}, {"LANG", ""}};
    // Starts from a fresh copy of unset each time, so one call's changes do not reach the next.
    auto with = [&](Env changes) {
        Env env = unset;
        for (const auto& [name, value] : changes)
            env[name] = value;
        return env;
    };
    const std::string korean = "message box [다이렉트 사운드]: WAV 화일을 읽을수 없음";
    const std::string english = "message box [Sound effects]: Cannot open the WAV file";
    EXPECT_EQ(FirstBoxLine(scratch.Path(), with({{"LANG", "ko_KR.UTF-8"}})), korean);
    EXPECT_EQ(FirstBoxLine(scratch.Path(), with({{"LANG", "en_US.UTF-8"}})), english);
    EXPECT_EQ(FirstBoxLine(scratch.Path(), with({})), english);
    // LANGUAGE prevails over an English LANG here as well, this time read from a real environment.
    EXPECT_EQ(FirstBoxLine(scratch.Path(), with({{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ko:en"}})),
              korean);
}

}  // namespace
