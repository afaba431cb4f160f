// What each UTF-16 code unit writes into a sort key of the engine's General
// sort order, looked up in one step. The table is data/collation/
// jet-general.bin, made by make_collation_table.py from the engine's own
// index bytes (data/collation/jet-general-codes.tsv) and embedded in the
// program at build time; it is unpacked on first use (256 KB).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::jetcollation {

// What a code unit is in the order.
enum class Kind : std::uint8_t {
    Ignored, // writes nothing: the text sorts as if it were not there
    Letter, // letter bytes only (digits, symbols, blanks and ideographs too)
    Accented, // letter bytes and accent bytes, one a letter position
    Mark, // no letter: adds its accent to the letter position before it
    Unprintable, // no letter: its position and code, after the accents
};

// A code unit's codes, unpacked. Letter bytes are 02..FF except the second
// of a lead surrogate's two, which can be 00 or 01.
struct UnitCodes {
    Kind kind = Kind::Ignored;
    std::uint8_t letterCount = 0; // 0..4
    std::uint8_t letters[4] = {};
    std::uint8_t accentCount = 0; // 0..2; a Mark has 1
    std::uint8_t accents[2] = {};
    std::uint8_t code = 0; // an Unprintable's code
    std::uint8_t kana = 0; // 0, or 2 for a small kana and 3 for another
};

// One word a code unit, for the key loop:
//   bits 0..15   the letter bytes, the first in bits 8..15 when there are
//                two; an Unprintable's code; the index of a long entry
//   bits 16..23  the accent byte (a Mark's, or an Accented's one accent)
//   bits 24..25  the number of letter bytes (0..2), 3 for a long entry
//   bits 26..28  the Kind
//   bits 29..30  the kana code
// A long entry (more than two letter bytes or more than one accent byte:
// a few ligatures) is looked up with longEntry().
class Table {
public:
    static const Table &instance();

    std::uint32_t word(char16_t unit) const { return words_[unit]; }
    static Kind kind(std::uint32_t w) { return static_cast<Kind>((w >> 26) & 7); }
    static unsigned letterCount(std::uint32_t w) { return (w >> 24) & 3; }
    static bool isLong(std::uint32_t w) { return letterCount(w) == 3; }
    static std::uint16_t letterBits(std::uint32_t w) { return static_cast<std::uint16_t>(w); }
    static std::uint8_t accent(std::uint32_t w) { return static_cast<std::uint8_t>(w >> 16); }
    static std::uint8_t kana(std::uint32_t w) { return (w >> 29) & 3; }
    const UnitCodes &longEntry(std::uint32_t w) const { return long_[letterBits(w)]; }

    // The codes of `unit`, unpacked (for tests and tools).
    UnitCodes codes(char16_t unit) const;

    // The Unicode version the table was made with: major, minor, update.
    const std::uint8_t *unicodeVersion() const { return version_; }

private:
    Table();
    std::uint32_t words_[0x10000] = {};
    UnitCodes long_[64] = {};
    std::size_t longCount_ = 0;
    std::uint8_t version_[3] = {};
};

} // namespace orv::jetcollation
