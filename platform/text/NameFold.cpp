/*
 * Folds a name one character at a time: each is decomposed, and its pieces are folded, spelled out
 * or dropped. No state passes between characters, so folding them singly or as a whole text gives
 * the same result.
 */
#include "NameFold.h"

#include "CaseFold.h"
#include "Utf8.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

namespace orv::text {

namespace {

bool isMark(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

void appendFolded(char32_t c, std::u32string &out)
{
    // Folding first lets Æ and Œ reach the lower-case cases below.
    c = foldCase(c);
    switch (c) {
    case 0x00E6: // æ
        out += U"ae";
        return;
    case 0x0153: // œ
        out += U"oe";
        return;
    default:
        break;
    }
    if (c < 0x80 || !isMark(c))
        out += c;
}

} // namespace

void foldNameChar(char32_t c, std::u32string &out)
{
    if (c < 0x80) {
        out += foldCase(c);
        return;
    }
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2 *nfd = unorm2_getNFDInstance(&err);
    UChar buffer[16];
    const std::int32_t n = U_SUCCESS(err)
        ? unorm2_getDecomposition(nfd, static_cast<UChar32>(c), buffer, 16, &err)
        : -1;
    // ICU returns a negative length for a character with no decomposition, such as æ; it is then
    // folded as it stands.
    if (n <= 0 || U_FAILURE(err)) {
        appendFolded(c, out);
        return;
    }
    std::int32_t i = 0;
    while (i < n) {
        UChar32 d;
        // Pieces are folded separately: ǽ splits into æ and an acute accent, which give "ae" and
        // nothing.
        U16_NEXT(buffer, i, n, d);
        appendFolded(static_cast<char32_t>(d), out);
    }
}

std::string foldName(std::string_view text)
{
    std::u32string folded;
    folded.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        foldNameChar(utf8::next(text, pos), folded);
    std::string out;
    out.reserve(folded.size());
    utf8::append(folded, out);
    return out;
}

} // namespace orv::text
