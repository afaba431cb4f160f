// UTF-8 as the program reads and writes it: checking, decoding one
// character at a time, encoding, and the Windows-1252 fallback for text
// that is not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::text::utf8 {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). The empty text is.
bool isValid(std::string_view bytes);

// Reads the character at `pos` and moves `pos` past it. An ill-formed or
// truncated sequence reads as U+FFFD and moves `pos` past its maximal part
// (ICU's and QString's rule), so every byte string decodes. `pos` < size.
char32_t next(std::string_view bytes, std::size_t &pos);

// Appends `c` to `out` in UTF-8; surrogates and values above U+10FFFF are
// written as U+FFFD.
void append(std::u32string_view text, std::string &out);
void append(char32_t c, std::string &out);

// `bytes` with every invalid sequence replaced by U+FFFD: what is written
// for a field that could not be read.
std::string repair(std::string_view bytes);

// `bytes` read as Windows-1252, in UTF-8. Returns false (and leaves `out`
// as it was) when a byte is one of the five that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
bool fromWindows1252(std::string_view bytes, std::string &out);

} // namespace orv::text::utf8
