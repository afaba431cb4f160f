#include "Utf8.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace orv::text::utf8 {

namespace {

// ICU takes lengths as 32-bit numbers; a longer text is read in part.
std::int32_t icuLength(std::size_t bytes)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(bytes, INT32_MAX));
}

struct CloseConverter {
    void operator()(UConverter *c) const { ucnv_close(c); }
};

} // namespace

char32_t next(std::string_view bytes, std::size_t &pos)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.data()) + pos;
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT_OR_FFFD(p, i, icuLength(bytes.size() - pos), c);
    pos += static_cast<std::size_t>(i);
    return static_cast<char32_t>(c);
}

bool isValid(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.data());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Eight ASCII bytes at a time where they are: most names are ASCII.
        if (bytes.size() - pos >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + pos, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                pos += 8;
                continue;
            }
        }
        std::int32_t i = 0;
        UChar32 c;
        U8_NEXT(p + pos, i, icuLength(bytes.size() - pos), c);
        if (c < 0)
            return false;
        pos += static_cast<std::size_t>(i);
    }
    return true;
}

void append(char32_t c, std::string &out)
{
    if (c > 0x10FFFF || U_IS_SURROGATE(c))
        c = 0xFFFD;
    std::uint8_t bytes[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(bytes, n, c);
    out.append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(n));
}

void append(std::u32string_view text, std::string &out)
{
    for (const char32_t c : text)
        append(c, out);
}

std::string repair(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size())
        append(next(bytes, pos), out);
    return out;
}

// ICU's windows-1252 gives the five bytes that Windows-1252 leaves undefined
// as the C1 controls of the same number, which no text of a spreadsheet
// holds: they are what refuses the row. The other bytes of that range are
// printable characters in Windows-1252 (€, Š, ...).
bool fromWindows1252(std::string_view bytes, std::string &out)
{
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, CloseConverter> converter(ucnv_open("windows-1252", &error));
    if (U_FAILURE(error))
        return false;
    std::u16string units(bytes.size() + 1, u'\0'); // room for ICU's closing zero
    const std::int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(units.data()),
        icuLength(units.size()), bytes.data(), icuLength(bytes.size()), &error);
    if (U_FAILURE(error) || static_cast<std::size_t>(n) != bytes.size())
        return false;
    units.resize(bytes.size());
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (const char16_t u : units) {
        if (u >= 0x80 && u <= 0x9F)
            return false;
        append(static_cast<char32_t>(u), text);
    }
    out = std::move(text);
    return true;
}

} // namespace orv::text::utf8
