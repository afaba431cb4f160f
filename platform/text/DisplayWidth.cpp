/*
 * Measures text by adding up a column count per character, taken from ICU properties, and cuts
 * text by the same count.
 */
#include "DisplayWidth.h"

#include "Utf8.h"

#include <unicode/uchar.h>

namespace orv::text {

std::size_t columnsOf(char32_t c)
{
    const auto u = static_cast<UChar32>(c);
    // No character below U+0300 has a combining class, so the lookup is skipped for them.
    if (c == 0 || (c >= 0x300 && u_getCombiningClass(u) != 0))
        return 0;
    const auto type = static_cast<UCharCategory>(u_charType(u));
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR)
        return 0;
    const auto width
        = static_cast<UEastAsianWidth>(u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH));
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

std::size_t displayWidth(std::string_view text)
{
    std::size_t columns = 0, pos = 0;
    while (pos < text.size())
        columns += columnsOf(utf8::next(text, pos));
    return columns;
}

std::string fitToWidth(std::string_view text, std::size_t columns)
{
    // Text that fits is returned byte for byte; only a cut text goes through repair().
    if (displayWidth(text) <= columns)
        return std::string(text);
    // Room for the ellipsis, which takes one column.
    const std::size_t room = columns == 0 ? 0 : columns - 1;
    std::size_t used = 0, pos = 0, end = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        const std::size_t w = columnsOf(utf8::next(text, next));
        // A wide character is never split: "日本語" in 4 columns has room for 3, stops at the second
        // character (2 + 2 > 3) and gives "日…", 3 columns.
        if (used + w > room)
            break;
        used += w;
        pos = end = next;
    }
    std::string out = utf8::repair(text.substr(0, end));
    if (columns > 0)
        out += "…";
    return out;
}

} // namespace orv::text
