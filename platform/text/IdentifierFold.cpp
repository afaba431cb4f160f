/*
 * Folds and compares names as ICU UTF-16 strings, whose full folding may change a name's length,
 * so names of different lengths can still be equal.
 */
#include "IdentifierFold.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orv::text {

namespace {

icu::UnicodeString unicode(std::string_view s)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

} // namespace

std::string foldedName(std::string_view name)
{
    std::string out;
    unicode(name).foldCase().toUTF8String(out);
    return out;
}

bool sameName(std::string_view a, std::string_view b)
{
    return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

} // namespace orv::text
