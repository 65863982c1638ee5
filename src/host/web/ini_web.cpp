/*
 * Splits a settings string into lines and hands each name and value to the handler, with the
 * section they stand in. A line is cut to the buffer's length, trimmed, then taken as blank or
 * comment, section or pair. The section holds until the next heading. A bad line, or a zero from
 * the handler, does not stop the reading: the first such line's number is returned at the end.
 */
#include <ini.h>

#include <cstring>
#include <string>

namespace {

const char kSpace[] = " \t\r\n\f\v";

std::string Trimmed(const std::string& s) {
    const size_t nFirst = s.find_first_not_of(kSpace);
    if (nFirst == std::string::npos)
        return std::string();
    const size_t nLast = s.find_last_not_of(kSpace);
    return s.substr(nFirst, nLast - nFirst + 1);
}

// A ';' after a space starts a comment to the line's end.
std::string WithoutInlineComment(const std::string& s) {
    // Starts at 1 because a space must stand before the ';'; a line that begins with one is
    // dropped by the caller.
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == ';' && std::strchr(kSpace, s[i - 1]) != nullptr)
            return s.substr(0, i);
    }
    return s;
}

}  // namespace

extern "C" int ini_parse_string(const char* string, ini_handler handler, void* user) {
    if (string == nullptr || handler == nullptr)
        return -1;
    std::string section;
    int nLine = 0;
    int nFirstError = 0;
    const char* p = string;
    while (*p != '\0') {
        const char* pEnd = std::strchr(p, '\n');
        const size_t nLength = pEnd != nullptr ? static_cast<size_t>(pEnd - p) : std::strlen(p);
        ++nLine;
        // A line longer than the reader's buffer arrives cut: the rest is not read.
        const std::string raw(p, nLength < INI_MAX_LINE - 1 ? nLength : INI_MAX_LINE - 1);
        // Steps over the whole line, not just the part kept, so a cut tail is not taken for a line
        // of its own.
        p += nLength + (pEnd != nullptr ? 1 : 0);
        const std::string line = Trimmed(raw);
        bool bError = false;
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        } else if (line[0] == '[') {
            const size_t nClose = line.find(']');
            if (nClose == std::string::npos)
                bError = true;
            else
                section = line.substr(1, nClose - 1);
        } else {
            const std::string text = WithoutInlineComment(line);
            // The first of either sign splits the line: "a = b:c" gives the name "a" and the value
            // "b:c".
            const size_t nSep = text.find_first_of("=:");
            if (nSep == std::string::npos) {
                bError = true;
            } else {
                const std::string name = Trimmed(text.substr(0, nSep));
                const std::string value = Trimmed(text.substr(nSep + 1));
                bError = handler(user, section.c_str(), name.c_str(), value.c_str()) == 0;
            }
        }
        if (bError && nFirstError == 0)
            nFirstError = nLine;
    }
    return nFirstError;
}
