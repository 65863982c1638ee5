// The settings file, read and written a line at a time with inih, so that each line that cannot
// be understood is named on its own and every other line can be written back as it was.
#include "app/settings_file.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kProgram[] = "corvale";
constexpr char kFolderName[] = "corvale";

// inih reads a line into a buffer of INI_MAX_LINE bytes, with room kept for the line's end; a
// longer line would reach it in pieces, so it is refused whole.
constexpr size_t kMaxLineLength = INI_MAX_LINE - 3;
// A settings file is a few lines; anything far larger is not one.
constexpr off_t kMaxFileSize = 1 << 20;
// What a new file and a new folder may be, before the umask (the XDG rules ask for 0700).
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewFolderMode = 0700;

enum LineKind {
    LK_NOTHING,  // blank or a comment
    LK_SETTING,  // key = value
    LK_SECTION,  // [name]: the file has no sections
    LK_BAD,      // inih cannot read it
    LK_TOO_LONG,
};

struct ParsedLine {
    LineKind nKind = LK_NOTHING;
    std::string key;
    std::string value;
};

int OnPair(void* pUser, const char* /*szSection*/, const char* szName, const char* szValue) {
    ParsedLine* pLine = static_cast<ParsedLine*>(pUser);
    pLine->nKind = LK_SETTING;
    pLine->key = szName;
    pLine->value = szValue != nullptr ? szValue : "";
    return 1;
}

// One line on its own: inih keeps no state from line to line this way (no sections, no
// continued values), which is what a flat file of options wants.
ParsedLine ParseLine(const std::string& line) {
    ParsedLine parsed;
    if (line.size() > kMaxLineLength) {
        parsed.nKind = LK_TOO_LONG;
        return parsed;
    }
    if (line.find('\0') != std::string::npos || ini_parse_string(line.c_str(), OnPair, &parsed)) {
        parsed.nKind = LK_BAD;
        return parsed;
    }
    if (parsed.nKind == LK_NOTHING) {
        const size_t nFirst = line.find_first_not_of(" \t\r\f\v");
        if (nFirst != std::string::npos && line[nFirst] == '[')
            parsed.nKind = LK_SECTION;
    }
    return parsed;
}

void Warn(FILE* pWarn, const std::string& text) {
    if (pWarn == nullptr)
        return;
    std::fprintf(pWarn, "%s: %s\n", kProgram, text.c_str());
    std::fflush(pWarn);
}

std::string Folder(const std::string& path) {
    const size_t nSlash = path.rfind('/');
    if (nSlash == std::string::npos)
        return ".";
    return nSlash == 0 ? std::string("/") : path.substr(0, nSlash);
}

enum ReadResult { RR_READ, RR_MISSING, RR_FAILED };

// The whole file, and its permissions in *pMode when asked.
ReadResult ReadText(const std::string& path, std::string* pText, std::string* pWhy,
                    mode_t* pMode = nullptr) {
    // Opened without waiting, so that a pipe or a device put in the file's place cannot hang the
    // start; only a regular file is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file under a path that is no folder (ENOTDIR) cannot be there either.
        if (errno == ENOENT || errno == ENOTDIR)
            return RR_MISSING;
        *pWhy = std::strerror(errno);
        return RR_FAILED;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *pWhy = std::strerror(errno);
        close(fd);
        return RR_FAILED;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        *pWhy = !S_ISREG(st.st_mode) ? "not a regular file" : "too large for a settings file";
        close(fd);
        return RR_FAILED;
    }
    if (pMode != nullptr)
        *pMode = st.st_mode & 07777;
    std::string& text = *pText;
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *pWhy = std::strerror(errno);
            close(fd);
            return RR_FAILED;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > static_cast<size_t>(kMaxFileSize)) {
            *pWhy = "too large for a settings file";
            close(fd);
            return RR_FAILED;
        }
    }
    close(fd);
    return RR_READ;
}

// The lines without their '\n' (a '\r' before it stays, so it is written back as it was).
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < text.size()) {
        size_t nEnd = text.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        lines.push_back(text.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return lines;
}

// Every folder of the path that is missing, from the top down.
bool MakeFolders(const std::string& folder, std::string* pWhy) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        *pWhy = folder + " is not a folder";
        return false;
    }
    const std::string parent = Folder(folder);
    if (parent != folder && !MakeFolders(parent, pWhy))
        return false;
    if (mkdir(folder.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
        *pWhy = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    size_t nDone = 0;
    while (nDone < text.size()) {
        const ssize_t n = write(fd, text.data() + nDone, text.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<size_t>(n);
    }
    return true;
}

// Writes the text beside the file and renames it into its place.
bool ReplaceFile(const std::string& path, const std::string& text, mode_t nMode,
                 std::string* pWhy) {
    std::string temp = Folder(path) + "/." + kSettingsFileName + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        *pWhy = "cannot write in " + Folder(path) + ": " + std::strerror(errno);
        return false;
    }
    bool bOk = WriteAll(fd, text) && fchmod(fd, nMode) == 0 && fsync(fd) == 0;
    const int nWriteErrno = errno;
    if (close(fd) != 0)
        bOk = false;
    if (!bOk) {
        *pWhy = "cannot write " + temp + ": " + std::strerror(nWriteErrno);
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        *pWhy = "cannot replace " + path + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// A link is written through, so that a settings file kept elsewhere (a dotfiles folder) stays
// where it is and the link stays a link.
std::string ThroughLinks(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char szResolved[PATH_MAX];
    if (realpath(path.c_str(), szResolved) == nullptr)
        return path;
    return szResolved;
}

}  // namespace

std::string SettingsFilePath() {
    const char* szConfig = std::getenv("XDG_CONFIG_HOME");
    if (szConfig != nullptr && szConfig[0] == '/')
        return std::string(szConfig) + "/" + kFolderName + "/" + kSettingsFileName;
    const char* szHome = std::getenv("HOME");
    if (szHome != nullptr && szHome[0] == '/')
        return std::string(szHome) + "/.config/" + kFolderName + "/" + kSettingsFileName;
    return "";
}

bool ReadSettingsFile(const std::string& path, SettingHandler pfnHandler, void* pUser,
                      FILE* pWarn) {
    std::string text;
    std::string why;
    switch (ReadText(path, &text, &why)) {
        case RR_MISSING:
            return true;
        case RR_FAILED:
            Warn(pWarn, "cannot read the settings file " + path + ": " + why);
            return false;
        case RR_READ:
            break;
    }
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = ParseLine(lines[i]);
        why.clear();
        switch (parsed.nKind) {
            case LK_NOTHING:
                continue;
            case LK_SETTING:
                if (parsed.value.empty())
                    why = "'" + parsed.key + "' has no value";
                else if (pfnHandler(pUser, parsed.key, parsed.value, &why))
                    continue;
                break;
            case LK_SECTION:
                why = "the file has no sections, only 'key = value' lines";
                break;
            case LK_BAD:
                why = "not a 'key = value' line";
                break;
            case LK_TOO_LONG:
                why = "longer than " + std::to_string(kMaxLineLength) + " characters";
                break;
        }
        Warn(pWarn, path + ":" + std::to_string(i + 1) + ": " + why + "; line ignored");
    }
    return true;
}

bool WriteSetting(const std::string& path, const std::string& key, const std::string& value,
                  const std::vector<std::string>& sameSetting, FILE* pWarn) {
    const std::string target = ThroughLinks(path);
    std::string why;
    if (!MakeFolders(Folder(target), &why)) {
        Warn(pWarn, "cannot save the settings: " + why);
        return false;
    }

    const mode_t nUmask = umask(0);
    umask(nUmask);
    mode_t nMode = kNewFileMode & ~nUmask;
    std::string oldText;
    if (ReadText(target, &oldText, &why, &nMode) == RR_FAILED) {
        // Its lines could not be kept: better the old file than a new one without them.
        Warn(pWarn, "cannot save the settings in " + target + ": " + why);
        return false;
    }

    const auto bSameSetting = [&](const ParsedLine& parsed) {
        if (parsed.nKind != LK_SETTING)
            return false;
        if (parsed.key == key)
            return true;
        for (const std::string& other : sameSetting) {
            if (parsed.key == other)
                return true;
        }
        return false;
    };
    const std::string setting = key + " = " + value;
    std::string text;
    bool bPlaced = false;
    for (const std::string& line : SplitLines(oldText)) {
        if (!bSameSetting(ParseLine(line))) {
            text += line + "\n";
        } else if (!bPlaced) {
            text += setting + "\n";
            bPlaced = true;
        }
    }
    if (!bPlaced)
        text += setting + "\n";
    if (text == oldText)
        return true;
    if (!ReplaceFile(target, text, nMode, &why)) {
        Warn(pWarn, "cannot save the settings: " + why);
        return false;
    }
    return true;
}
