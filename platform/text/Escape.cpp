/*
 * Copies text with its control characters made visible, and judges from a cell's first byte, then
 * from what follows a sign, whether it reads as a formula.
 */
#include "Escape.h"

#include "Utf8.h"

namespace orv::text {

bool isControl(char32_t c)
{
    if (c == U'\t' || c == U'\n' || c == U'\r')
        return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void appendEscapingControls(std::string_view text, std::string &out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        // Printable ASCII is copied without decoding; tabs and line breaks take the slower path
        // below and come out unchanged.
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[pos++];
            continue;
        }
        const char32_t c = utf8::next(text, pos);
        if (isControl(c)) {
            out += "\\x";
            // Two digits suffice because isControl() accepts nothing above 0x9F: U+009B becomes
            // "\x9B".
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            utf8::append(c, out);
        }
    }
}

bool looksLikeFormula(std::string_view cell)
{
    if (cell.empty())
        return false;
    const char first = cell.front();
    if (first != '=' && first != '+' && first != '-' && first != '@')
        return false;
    if (first == '=' || first == '@')
        return true;
    // A sign, digits, at most one decimal point or comma, nothing else.
    const std::string_view rest = cell.substr(1);
    if (rest.empty())
        return false;
    bool digit = false, point = false;
    for (const char c : rest) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c == '.' || c == ',') && !point)
            point = true;
        else
            return true;
    }
    // "-8" and "+1,5" have a digit and stay numbers; "-." has none and counts as a formula, as
    // "-1.2.3" did at its second point.
    return !digit;
}

} // namespace orv::text
