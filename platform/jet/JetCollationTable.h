// The per-character weights of the engine's General sort order, for every
// UTF-16 code unit. The table is derived from the engine's own order of
// every single character (tests/data/collation-bmp.order.tsv) by
// make_collation_table.py; JetCollation builds sort keys from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::jetcollation {

// What a code unit contributes to a sort key.
enum class Kind : std::uint8_t {
    Ignored, // nothing: the text sorts as if it were not there
    Primary, // one letter: primary weight `weight`, accent weight `extra`
    Expansion, // several letters: expansion(weight), accent weight `extra`
    Modifier, // no letter: adds `extra` to the accent of the letter before
    Unprintable, // no letter: weighted only after letters and accents
};

// One code unit's weights. A Primary or Expansion has an accent when
// `extra` is above kPlainAccent; a Modifier's `extra` is above 0; an
// Unprintable's `weight` is above 0.
struct CharWeight {
    std::uint16_t weight;
    std::uint16_t extra;
    Kind kind;
};

// The accent weight of a letter without accent.
constexpr std::uint16_t kPlainAccent = 2;

// The primary weights an Expansion stands for, in order.
struct Expansion {
    std::uint8_t count; // 1..4
    std::uint16_t units[4];
};

// The weights of `unit`; surrogates and the characters the order leaves
// out are Ignored. Never fails.
CharWeight charWeight(char16_t unit);

// The expansion with this index, which must be below expansionCount().
const Expansion &expansion(std::uint16_t index);
std::size_t expansionCount();

} // namespace orv::jetcollation
