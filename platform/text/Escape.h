// Text written into a table that a terminal shows or a spreadsheet opens:
// control characters shown as escapes instead of being run, and cells that
// a spreadsheet would take for a formula kept as text.
#pragma once

#include <string>
#include <string_view>

namespace orv::text {

// Whether `c` is a control character that a terminal may act on: C0 other
// than tab, LF and CR, DEL, and C1.
bool isControl(char32_t c);

// Appends UTF-8 `text` to `out` with every control character (isControl)
// written as "\xHH", its code in two hexadecimal digits. Ill-formed bytes
// are written as U+FFFD.
void appendEscapingControls(std::string_view text, std::string &out);

// Whether a spreadsheet opening a CSV would read `cell` as a formula: it
// begins with "=", "+", "-" or "@" and is not a plain number (a negative
// ID such as "-8" stays a number).
bool looksLikeFormula(std::string_view cell);

} // namespace orv::text
