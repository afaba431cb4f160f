// The width of text on a terminal, in columns: wide East Asian characters
// take two, combining marks and format characters none, the rest one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::text {

// Columns `c` takes on a terminal (0, 1 or 2).
std::size_t columnsOf(char32_t c);

// Columns UTF-8 `text` takes (ill-formed bytes count as U+FFFD).
std::size_t displayWidth(std::string_view text);

// The longest start of `text` that takes at most `columns`, whole
// characters only; "…" ends it when something was cut (and fits).
std::string fitToWidth(std::string_view text, std::size_t columns);

} // namespace orv::text
