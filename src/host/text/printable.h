// Text that comes from outside (a record's file names and version, what the other side of a
// network duel or a server says) is shown only through Printable: a crafted record or peer
// must not be able to send the terminal escape sequences, or break a line in two.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The bytes as they may be shown: valid UTF-8 stays as it is, but for control characters
// (C0, DEL and C1), which become \xNN (or \u0080..\u009f); every byte of invalid UTF-8 (a
// stray continuation byte, a sequence cut short, overlong, a surrogate, past U+10FFFF)
// becomes \xNN; a backslash becomes \\, so the escaped form cannot be mistaken for the text.
std::string Printable(std::string_view bytes);

}  // namespace text
