// The characters of a name as the name reader (AnalisisNombre.cpp) tells
// them apart: blanks, letters, marks, lower and upper case, the hybrid sign,
// case folding. For the reader's own use only.
//
// A name is read in one of two forms: a text wholly in ASCII on its own
// bytes (char), any other decoded into its characters (char32_t). Both are
// read by the same rules; on ASCII bytes, what only other characters can be
// (a mark, a non-ASCII blank or letter, the ×) is ruled out at once.
#pragma once

#include "text/CaseFold.h"

#include <unicode/uchar.h>

#include <array>
#include <string_view>
#include <type_traits>

namespace verificar::letras {

inline constexpr char32_t kPorSigno = 0x00D7; // ×

template <class C> using VistaDe = std::basic_string_view<C>;
template <class C> inline constexpr bool kAscii = std::is_same_v<C, char>;

constexpr char32_t cp(char c)
{
    return static_cast<unsigned char>(c);
}
constexpr char32_t cp(char32_t c)
{
    return c;
}

template <class C> constexpr bool esBlanco(C x)
{
    const char32_t c = cp(x);
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    if constexpr (kAscii<C>)
        return false;
    else
        return u_isUWhiteSpace(static_cast<UChar32>(c));
}

template <class C> bool esLetra(C x)
{
    const char32_t c = cp(x);
    if (c < 0x80)
        return (c | 0x20) - U'a' < 26;
    if constexpr (kAscii<C>)
        return false;
    else
        return u_isalpha(static_cast<UChar32>(c));
}

template <class C> bool esMarca(C x)
{
    if constexpr (kAscii<C>)
        return false;
    else
        return x >= 0x80 && (U_GET_GC_MASK(static_cast<UChar32>(x)) & U_GC_M_MASK) != 0;
}

template <class C> constexpr bool esMinuscula(C x)
{
    const char32_t c = cp(x);
    if (c < 0x80)
        return c - U'a' < 26;
    if constexpr (kAscii<C>)
        return false;
    else
        return u_islower(static_cast<UChar32>(c));
}

template <class C> constexpr bool esMayuscula(C x)
{
    const char32_t c = cp(x);
    if (c < 0x80)
        return c - U'A' < 26;
    if constexpr (kAscii<C>)
        return false;
    else
        return u_isupper(static_cast<UChar32>(c)) || u_istitle(static_cast<UChar32>(c));
}

template <class C> bool esPorSigno(C x)
{
    if constexpr (kAscii<C>)
        return false;
    else
        return x == kPorSigno;
}

template <class C> C plegar(C x)
{
    if constexpr (kAscii<C>)
        return x >= 'A' && x <= 'Z' ? static_cast<char>(x + 32) : x;
    else
        return orv::text::foldCase(x);
}

// What an ASCII character is to the splitting of words.
enum Clase : unsigned char { kOtra, kBlanco, kParentesis, kPunto };
inline constexpr std::array<Clase, 128> kClases = [] {
    std::array<Clase, 128> t{};
    for (char32_t c = 0; c < 128; ++c)
        t[c] = esBlanco(c) ? kBlanco : c == U'(' ? kParentesis : c == U'.' ? kPunto : kOtra;
    return t;
}();

// What an ASCII character is inside an epithet: a lower-case letter, an
// upper-case one, a hyphen or apostrophe (let through), anything else (two
// bits, so that one mask refuses either the last alone or both).
enum EnEpiteto : unsigned char { kMinuscula = 0, kMayuscula = 1, kSigno = 2, kAjeno = 3 };
inline constexpr std::array<unsigned char, 128> kEnEpiteto = [] {
    std::array<unsigned char, 128> t{};
    for (char32_t c = 0; c < 128; ++c)
        t[c] = c == U'\'' || c == U'-' ? kSigno
            : esMinuscula(c)           ? kMinuscula
            : esMayuscula(c)           ? kMayuscula
                                       : kAjeno;
    return t;
}();

} // namespace verificar::letras
