// The Jet engine's General sort order: the public calls on the key builder
// and the comparison of JetCollationKey.h (the sort is JetCollationSort.cpp).
#include "JetCollation.h"

#include "JetCollationKey.h"

namespace orv {

const JetCollation &JetCollation::general()
{
    static const JetCollation instance;
    return instance;
}

void JetCollation::appendSortKey(
    std::string_view utf8, std::string &out, std::size_t maxBytes) const
{
    jetcollation::threadBuilder().append(utf8, out, maxBytes);
}

int JetCollation::compare(std::string_view a, std::string_view b) const
{
    return jetcollation::compareTexts(a, b);
}

} // namespace orv
