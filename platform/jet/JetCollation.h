// The Jet engine's General sort order, built on ICU.
//
// Case is ignored entirely; an accented letter sorts as its plain letter and
// accents decide only between texts otherwise equal; hyphens, dashes and
// apostrophes are ignored and decide only after accents; spaces and the
// other symbols count and sort before digits, digits before letters;
// ligatures count as the letters they spell (Æ as AE, ß as ss).
// Texts that are equal in this order keep their row order when sorted.
#pragma once

#include "TableData.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class JetCollation {
public:
    // The one instance; safe to use from several threads at once.
    static const JetCollation &general();

    // Appends to `out` the sort key of a UTF-8 text: two keys compare with
    // memcmp (shorter first on a common prefix) as the texts compare in the
    // engine's order. Invalid UTF-8 is taken as U+FFFD, never refused; only
    // the first 16 MB of a text count.
    void appendSortKey(std::string_view utf8, std::string &out) const;

    // -1, 0, 1 as a sorts before, equal to, or after b: the order of their
    // sort keys. Invalid UTF-8 is taken as U+FFFD.
    int compare(std::string_view a, std::string_view b) const;

    // The row numbers of a text column in the engine's order: Null first,
    // ties in row order; the same order as compare(). Each row's key is
    // computed once, on all cores for large columns, and about 24 bytes a
    // row are held while sorting. A column that is not a text column keeps
    // its row order (Null first). Throws std::bad_alloc when memory runs out.
    std::vector<std::uint32_t> sortedOrder(const ColumnData &column) const;

private:
    JetCollation();
    struct Impl;
    Impl *d; // lives for the whole process
};

} // namespace orv
