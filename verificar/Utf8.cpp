/*
 * Decodes, checks, repairs and writes UTF-8, and converts Windows-1252 to it. `leer` is the one
 * decoder: `esValido` and `reparar` step through the bytes with it, and the code point form of
 * `escribir` does the encoding for the rest. A bad sequence becomes U+FFFD and uses up one byte,
 * which is how `esValido` tells it from a real U+FFFD.
 */
#include "Utf8.h"

namespace verificar::utf8 {

namespace {
bool continuacion(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Code points of 0x80..0x9F in Windows-1252; 0 where the byte is undefined.
constexpr char16_t kWindows1252[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
} // namespace

// `pos` must be below the size, since the first byte is read unchecked. Each call moves it on by
// at least one, so loops over the text end.
char32_t leer(std::string_view bytes, std::size_t &pos)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data()) + pos;
    const std::size_t resto = bytes.size() - pos;
    const unsigned b = p[0];
    if (b < 0x80) {
        ++pos;
        return b;
    }
    std::size_t len;
    char32_t c;
    char32_t minimo;
    // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 would pass U+10FFFF, so
    // they are refused here.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, c = b & 0x1F, minimo = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, c = b & 0x0F, minimo = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, c = b & 0x07, minimo = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (resto < len) {
        ++pos;
        return 0xFFFD;
    }
    // Only the first byte is given up on a failure, so that a good character after it is kept: E2
    // 41 gives U+FFFD and then "A".
    for (std::size_t i = 1; i < len; ++i) {
        if (!continuacion(p[i])) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Catches what the first byte cannot show: E0 80 80 decodes to 0, below the minimum 0x800 of
    // three bytes.
    if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return c;
}

bool esValido(std::string_view bytes)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t antes = pos;
        const char32_t c = leer(bytes, pos);
        // A real U+FFFD in the text takes three bytes; a replacement takes one.
        if (c == 0xFFFD && pos - antes == 1)
            return false;
    }
    return true;
}

void escribir(char32_t c, std::string &out)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00F1 gives 0xC0 | 3 and 0x80 | 0x31, the bytes C3 B1.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void escribir(std::u32string_view texto, std::string &out)
{
    for (const char32_t c : texto)
        escribir(c, out);
}

std::string reparar(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size())
        escribir(leer(bytes, pos), out);
    return out;
}

bool desdeWindows1252(std::string_view bytes, std::string &out)
{
    std::string texto;
    texto.reserve(bytes.size() + bytes.size() / 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t c = b;
        // Outside this range a Windows-1252 byte equals its code point; inside it the table
        // decides, so 0x80 gives U+20AC.
        if (b >= 0x80 && b <= 0x9F) {
            c = kWindows1252[b - 0x80];
            if (c == 0)
                return false;
        }
        escribir(c, texto);
    }
    // Assigned only at the end, so `out` is unchanged when an undefined byte makes the conversion
    // fail.
    out = std::move(texto);
    return true;
}

} // namespace verificar::utf8
