// The Jet engine's General sort order, for every character.
//
// Texts compare as the engine's index keys of them do (JetCollationKey.h
// says what a key holds): first by their letters, case and width ignored,
// digits, symbols and blanks counting as letters and sorting before them
// (tab, line feed, carriage return, no-break space and the spaces
// U+2000..U+200C each a letter of its own, between the space and the
// punctuation), a ligature or þ counting as the letters it spells (Æ as AE,
// ß as ss, þ as th, ǆ as dž), characters beyond U+FFFF after every other
// letter; then by their accents, position by position, a combining mark
// adding to the accent of the letter before it; then by which kana are
// small; then by their unprintable characters (controls, apostrophes,
// hyphens, dashes), each by its position and code. Trailing spaces do not
// count, nor do the characters the order leaves out (those of later Unicode
// versions than the engine's table, and a few more). Texts that are equal
// in this order keep their row order when sorted.
//
// The codes come from a table of every UTF-16 code unit
// (JetCollationTable.h) made from the engine's own index bytes; no ICU call
// is made, so every function here is cheap and safe to use from several
// threads at once.
#pragma once

#include "TableData.h"

#include <cstddef>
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
    // engine's order. A key holds no 00 byte. Invalid UTF-8 is taken as
    // U+FFFD, never refused; only the first 16 MB of a text count. With
    // `maxBytes`, only the first maxBytes bytes of that key are appended
    // (less work for long texts).
    void appendSortKey(std::string_view utf8, std::string &out,
        std::size_t maxBytes = static_cast<std::size_t>(-1)) const;

    // -1, 0, 1 as a sorts before, equal to, or after b: the order of their
    // sort keys. Equal bytes are equal at once; otherwise the letter bytes
    // are compared as they come, from the end of the texts' common
    // beginning, and keys are built (without allocating once a thread has
    // compared texts of this length) only when the letters tie. Invalid
    // UTF-8 is taken as U+FFFD. Cheap enough for a sorter's comparison
    // function; where rows are compared again and again (ORDER BY over a
    // loaded column), sortedOrder()'s `ranks` is cheaper still.
    int compare(std::string_view a, std::string_view b) const;

    // The row numbers of a text column in the engine's order: Null first,
    // ties in row order; the same order as compare(). Rows are sorted by the
    // first 20 bytes of their keys, rows that tie there by the next 20, and
    // rows that still tie by whole keys, so most rows' keys are built twice
    // up to 20 bytes and seldom further (more than 16,384 rows that still
    // tie after 40 bytes are sorted by compare() instead, so that no key is
    // held for them); in parallel through orv::parallel for large columns.
    // Besides the result (4 bytes a row), about 7 bytes a row are held while
    // sorting (with ranks, their 4 more). A column that is not a text column
    // keeps its row order (Null first).
    //
    // With `ranks`, it is also filled with one number per row (indexed by
    // row): 0 for Null (and every row of a column that is not text), then
    // 1, 2, ... in the engine's order, equal texts sharing their number, so
    // that comparing two rows' numbers compares their texts as compare()
    // does.
    //
    // Throws std::bad_alloc when memory runs out, on whichever thread.
    std::vector<std::uint32_t> sortedOrder(
        const ColumnData &column, std::vector<std::uint32_t> *ranks = nullptr) const;

private:
    JetCollation() = default;
};

} // namespace orv
