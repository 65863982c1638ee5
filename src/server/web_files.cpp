/*
 * Turns the target of an HTTP request into an open file descriptor under the web folder, with the
 * type and caching rule to send alongside. WebRoot resolves the folder to a real path, which
 * OpenWebFile then takes as the prefix each resolved file must lie under. A target is decoded
 * once, checked as text, resolved through the file system and checked again before it is opened.
 * No state is kept between calls.
 */
#include "server/web_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace server {

namespace {

// Both cases of hex digit are accepted; -1 marks any other character, which DecodePath turns into
// a failure.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path part of a target, percent-decoded; false on a bad escape or a NUL.
bool DecodePath(std::string_view target, std::string& path) {
    // Cut before decoding, so an escaped "%3F" stays part of the file name instead of starting a
    // query.
    const size_t nEnd = target.find_first_of("?#");
    target = target.substr(0, nEnd);
    path.clear();
    for (size_t i = 0; i < target.size(); ++i) {
        char c = target[i];
        if (c == '%') {
            // Both digits must lie inside the target: "%4" at the end fails here, before the reads
            // below could pass the end.
            if (i + 2 >= target.size())
                return false;
            const int hi = HexValue(target[i + 1]);
            const int lo = HexValue(target[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            // For "%2F", 2 * 16 + 15 = 47, a slash. The result is not decoded again, so "%252e"
            // gives the literal text "%2e".
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // The system calls take C strings, so a NUL would end the name earlier than the text that
        // was checked.
        if (c == '\0')
            return false;
        path.push_back(c);
    }
    return true;
}

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

std::string WebRoot(const std::string& root) {
    char real[PATH_MAX];
    struct stat st;
    // The order matters: real holds a usable path only once realpath has succeeded.
    if (!realpath(root.c_str(), real) || stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();
    return real;
}

std::string ContentTypeOf(std::string_view path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        // A service worker's script too: browsers register only a JavaScript type.
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".webmanifest", "application/manifest+json"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
        {".wav", "audio/wav"},
        {".ogg", "audio/ogg"},
        {".woff2", "font/woff2"},
        {".map", "application/json"},
    };
    // The match is case-sensitive and includes the dot, so "a.mjs" does not match ".js" and
    // "a.PNG" falls through to the default.
    for (const auto& [end, type] : kTypes)
        if (EndsWith(path, end))
            return type;
    return "application/octet-stream";
}

std::string CacheControlOf(std::string_view target) {
    constexpr size_t kDigestDigits = 16;
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    const size_t nSlash = path.rfind('/');
    const std::string_view name = nSlash == std::string_view::npos ? path : path.substr(nSlash + 1);
    // NAME . DIGEST . EXT: the digest between the last two dots.
    const size_t nExt = name.rfind('.');
    // With the only dot at index 0, nExt - 1 would wrap around and search the whole name, hence
    // the test for 0.
    const size_t nDigest = nExt == std::string_view::npos || nExt == 0 ? std::string_view::npos
                                                                       : name.rfind('.', nExt - 1);
    // In "app.0123456789abcdef.js" the dots are at 3 and 20, and 20 - 3 - 1 = 16. Uppercase
    // digits, an empty NAME or an empty EXT give "no-cache".
    const bool bDigestNamed =
        nDigest != std::string_view::npos && nDigest > 0 && nExt - nDigest - 1 == kDigestDigits &&
        nExt + 1 < name.size() &&
        name.substr(nDigest + 1, kDigestDigits).find_first_not_of("0123456789abcdef") ==
            std::string_view::npos;
    return bDigestNamed ? "public, max-age=31536000, immutable" : "no-cache";
}

WebFile OpenWebFile(const std::string& realRoot, std::string_view target) {
    WebFile out;
    std::string path;
    if (!DecodePath(target, path) || path.empty() || path[0] != '/') {
        out.nStatus = 400;
        return out;
    }
    // 1. Every part of the path: no empty climb, no "..", nothing hidden (a dot-file, .git).
    size_t nAt = 1;
    // Runs on the decoded path, so "%2e%2e" is caught like "..", and an escaped slash separates
    // parts too. Empty parts, as in "//", pass.
    while (nAt <= path.size()) {
        size_t nSlash = path.find('/', nAt);
        if (nSlash == std::string::npos)
            nSlash = path.size();
        const std::string_view part = std::string_view(path).substr(nAt, nSlash - nAt);
        if (!part.empty() && part[0] == '.')
            return out;
        nAt = nSlash + 1;
    }
    if (path.back() == '/')
        path += "index.html";
    // 2. Where it really lies: symbolic links resolved, it must still be inside the folder.
    std::string full = realRoot + path;
    struct stat st;
    // A folder named without its final slash, such as "/docs", gets its index here; the text check
    // above cannot tell it from a file.
    if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        full += "/index.html";
    char real[PATH_MAX];
    if (!realpath(full.c_str(), real))
        return out;
    const std::string resolved = real;
    // The prefix alone is not enough: with root "/srv/web", "/srv/web2/a" also begins with it, but
    // has '2' where the slash must be. The search for "/." starts after the root, so the root may
    // itself lie in a hidden folder while a link to a hidden file is refused.
    if (resolved.compare(0, realRoot.size(), realRoot) != 0 || resolved.size() <= realRoot.size() ||
        resolved[realRoot.size()] != '/' ||
        resolved.find("/.", realRoot.size()) != std::string::npos)
        return out;
    // 3. A regular file, opened by its resolved name (the link it may have been is followed no
    // further).
    const int fd = open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return out;
    // Asked of the descriptor, not the name, so the type and size belong to the file actually
    // opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return out;
    }
    out.nStatus = 200;
    out.fd = fd;
    out.nSize = static_cast<uint64_t>(st.st_size);
    // Taken from the resolved name, so a link is typed by the ending of the file it leads to.
    out.contentType = ContentTypeOf(resolved);
    return out;
}

}  // namespace server
