/*
 * Decodes the text, decomposes it to NFD, then filters and folds it character by character.
 * Decomposing comes first because it splits an accent from its letter: "Año_1" loses the tilde and
 * the "_" and gives "ano1".
 */
#include "Loose.h"

#include "CaseFold.h"
#include "Utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orv::text {

std::string looseKey(std::string_view text)
{
    std::u32string chars;
    std::size_t pos = 0;
    while (pos < text.size())
        chars.push_back(utf8::next(text, pos));
    icu::UnicodeString s;
    for (const char32_t c : chars)
        s.append(static_cast<UChar32>(c));
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(error);
    icu::UnicodeString decomposed;
    if (U_SUCCESS(error))
        decomposed = nfd->normalize(s, error);
    // Without a normalizer the key is still built, but precomposed letters keep their accents.
    if (U_FAILURE(error))
        decomposed = s;
    std::string out;
    // Steps by code point, so a surrogate pair is read once.
    for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if (u_getCombiningClass(c) != 0 || u_charType(c) == U_NON_SPACING_MARK)
            continue;
        if (u_isUWhiteSpace(c) || c == U'_' || c == U'-')
            continue;
        utf8::append(foldCase(static_cast<char32_t>(c)), out);
    }
    return out;
}

} // namespace orv::text
