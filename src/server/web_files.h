// The page's folder (--web DIR) as the server serves it: a request's path is decoded and
// checked before any file is opened, and only regular files inside the folder go out: no path
// that climbs out of it, no dot-file or dot-folder, no symbolic link that leads outside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

struct WebFile {
    int nStatus = 404;  // 200, or 404 (absent, hidden or outside), 400 (a path that is no path)
    int fd = -1;        // on 200: open for reading, the caller's to close
    uint64_t nSize = 0;
    std::string contentType;
};

// The folder ROOT's real path (symbolic links resolved), or empty when it is no folder.
std::string WebRoot(const std::string& root);

// The file a request's TARGET (path and query) names under REALROOT (from WebRoot): "/" and a
// folder's path name its index.html.
WebFile OpenWebFile(const std::string& realRoot, std::string_view target);

// The Content-Type of a file by its name's ending.
std::string ContentTypeOf(std::string_view path);

// The Cache-Control of the file a request's TARGET names: a file named by its content's digest
// (NAME.XXXXXXXXXXXXXXXX.EXT, sixteen hex digits, as the page's build names them) never
// changes, so a browser may keep it for good; any other is asked for again each time.
std::string CacheControlOf(std::string_view target);

}  // namespace server
