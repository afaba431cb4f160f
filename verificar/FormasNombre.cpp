/*
 * Reduces written names to texts that can be compared byte by byte. claveExacta does the work of
 * normalizarBlancos and plegar in a single pass and must give the same result as the two in turn,
 * so a change to either belongs there too.
 */
#include "FormasNombre.h"

#include "text/CaseFold.h"
#include "text/Utf8.h"

#include <unicode/uchar.h>

namespace verificar::formas {

namespace {

bool esBlanco(char32_t c)
{
    // ASCII is answered here without a call to ICU.
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

} // namespace

std::string normalizarBlancos(std::string_view texto)
{
    std::string out;
    out.reserve(texto.size());
    bool blanco = false;
    std::size_t pos = 0;
    while (pos < texto.size()) {
        const std::size_t inicio = pos;
        const char32_t c = orv::text::utf8::next(texto, pos);
        if (esBlanco(c)) {
            blanco = true;
            continue;
        }
        // A run of blanks is written only when a character follows it and something precedes it,
        // so "  Pinus \t alba " becomes "Pinus alba".
        if (blanco && !out.empty())
            out += ' ';
        blanco = false;
        const std::string_view leido = texto.substr(inicio, pos - inicio);
        // The decoder gives U+FFFD both for a real one in the text and for invalid bytes.
        // Comparing the bytes read tells them apart; copying the invalid ones would leave the
        // output not UTF-8.
        if (c == 0xFFFD && leido != "\xEF\xBF\xBD")
            orv::text::utf8::append(c, out); // bytes that are not UTF-8: the replacement
        else
            out.append(leido);
    }
    return out;
}

std::string plegar(std::string_view texto)
{
    std::string out;
    out.reserve(texto.size());
    std::size_t pos = 0;
    while (pos < texto.size())
        orv::text::utf8::append(orv::text::foldCase(orv::text::utf8::next(texto, pos)), out);
    return out;
}

std::string claveExacta(std::string_view texto)
{
    // normalizarBlancos and plegar in one pass.
    std::string out;
    out.reserve(texto.size());
    bool blanco = false;
    std::size_t pos = 0;
    while (pos < texto.size()) {
        const auto b = static_cast<unsigned char>(texto[pos]);
        char32_t c;
        if (b < 0x80) {
            c = b;
            ++pos;
        } else {
            c = orv::text::utf8::next(texto, pos);
        }
        if (esBlanco(c)) {
            blanco = true;
            continue;
        }
        if (blanco && !out.empty())
            out += ' ';
        blanco = false;
        // Folding can turn a character beyond ASCII into an ASCII one (ſ into s), so the test
        // below looks at the folded character and not at the byte read.
        c = orv::text::foldCase(c);
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            orv::text::utf8::append(c, out);
    }
    return out;
}

} // namespace verificar::formas
