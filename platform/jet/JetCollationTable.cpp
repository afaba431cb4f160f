// Unpacks the embedded table file (see make_collation_table.py for its
// layout) into one word per code unit.
#include "JetCollationTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

// The bytes of data/collation/jet-general.bin, written into the build tree
// by cmake/EmbedBytes.cmake.
extern const unsigned char orvJetGeneralTable[];
extern const std::size_t orvJetGeneralTableSize;

namespace orv::jetcollation {

namespace {

// The table is part of the program, checked when it is made: a table that
// does not read is a broken build, not a state to carry on from.
[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "orvendal: the embedded sort-order table is damaged (%s)\n", what);
    std::abort();
}

// Every read passes through byte(), so the end check there covers the wider fields too. The bytes
// are not copied: the array must outlive the reader.
class Reader {
public:
    Reader(const unsigned char *data, std::size_t size)
        : p_(data)
        , end_(data + size)
    {
    }
    std::uint8_t byte()
    {
        if (p_ == end_)
            broken("truncated");
        return *p_++;
    }
    // Least significant byte first: 34 12 reads as 0x1234. `bytes` may be at most 4, the width of
    // the result.
    std::uint32_t little(int bytes)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint32_t(byte()) << (8 * i);
        return v;
    }
    bool atEnd() const { return p_ == end_; }

private:
    const unsigned char *p_;
    const unsigned char *end_;
};

// Adds `step` to the number the bytes write, in base 254 (bytes 02..FF) or
// base 256.
void advance(std::uint8_t *bytes, unsigned count, std::uint32_t step, bool base256)
{
    const std::uint32_t base = base256 ? 256 : 254;
    const std::uint32_t low = base256 ? 0 : 2;
    std::uint32_t carry = step;
    // Works from the last byte to the first and stops once nothing is carried. In base 254, 05 FF
    // plus 1 gives 254 in the last place, which is written as 02 with a carry of 1, so the result
    // is 06 02.
    for (unsigned i = count; i-- > 0 && carry != 0;) {
        const std::uint32_t v = bytes[i] - low + carry;
        bytes[i] = static_cast<std::uint8_t>(v % base + low);
        carry = v / base;
    }
    // With `count` 0 there is no byte to take the step, so a run without letter bytes can cover
    // only one unit.
    if (carry != 0)
        broken("a run goes past its largest code");
}

} // namespace

const Table &Table::instance()
{
    // Built by the first call, and by one thread only if several arrive together; the reference
    // stays good until the program exits.
    static const Table table;
    return table;
}

Table::Table()
{
    Reader in(orvJetGeneralTable, orvJetGeneralTableSize);
    // A braced list is evaluated from left to right, so these four reads follow the order of the
    // file.
    const char magic[4] = {char(in.byte()), char(in.byte()), char(in.byte()), char(in.byte())};
    if (std::memcmp(magic, "OJGC", 4) != 0 || in.byte() != 1)
        broken("not a table of format 1");
    for (std::uint8_t &v : version_)
        v = in.byte();
    const std::uint32_t runs = in.little(4);
    for (std::uint32_t r = 0; r < runs; ++r) {
        const std::uint32_t first = in.little(2);
        const std::uint32_t count = in.little(2);
        const std::uint8_t kindByte = in.byte();
        UnitCodes c;
        c.kana = in.byte();
        const bool base256 = (kindByte & 0x80) != 0;
        // Kind 0 is refused because Ignored needs no run: a unit that no run names keeps the word
        // 0, which decodes as Ignored.
        if ((kindByte & 0x7F) < 1 || (kindByte & 0x7F) > 4 || c.kana == 1 || c.kana > 3)
            broken("unknown kind");
        c.kind = static_cast<Kind>(kindByte & 0x7F);
        std::uint8_t codes[4] = {};
        const std::uint8_t codeCount = in.byte();
        if (codeCount > 4)
            broken("too many letter bytes");
        for (std::uint8_t i = 0; i < codeCount; ++i)
            codes[i] = in.byte();
        c.accentCount = in.byte();
        if (c.accentCount > 2 || (c.kind == Kind::Mark && c.accentCount != 1))
            broken("bad accent bytes");
        for (std::uint8_t i = 0; i < c.accentCount; ++i)
            c.accents[i] = in.byte();
        // Both numbers come from 16 bits, so the sum cannot wrap. A sum of exactly 0x10000 is
        // allowed: that run ends at U+FFFF.
        if (first + count > 0x10000)
            broken("a run past U+FFFF");
        for (std::uint32_t k = 0; k < count; ++k) {
            // The first unit takes the codes as stored. Stepping before each later unit, not after
            // each one, lets a run end on its largest code.
            if (k > 0)
                advance(codes, codeCount, 1, base256);
            if (c.kind == Kind::Unprintable) {
                if (codeCount != 1)
                    broken("an unprintable without its code");
                c.code = codes[0];
            } else {
                c.letterCount = codeCount;
                std::memcpy(c.letters, codes, sizeof codes);
            }
            // An Accented unit with the letter byte 60 and the accent byte 12 packs to 0x09120060:
            // kind 2 at bit 26, one letter at bit 24, then the accent and the letter.
            std::uint32_t w = std::uint32_t(c.kind) << 26 | std::uint32_t(c.kana) << 29;
            if (c.letterCount > 2 || c.accentCount > 1) {
                if (longCount_ == std::size(long_))
                    broken("too many long entries");
                long_[longCount_] = c;
                // Kind and kana stay in the word of a long entry, so they can be read without the
                // lookup. The low bits hold its index in long_.
                w |= 3u << 24 | std::uint32_t(longCount_++);
            } else {
                w |= std::uint32_t(c.letterCount) << 24;
                if (c.kind == Kind::Unprintable)
                    w |= c.code;
                else if (c.letterCount == 1)
                    w |= c.letters[0];
                else if (c.letterCount == 2)
                    w |= std::uint32_t(c.letters[0]) << 8 | c.letters[1];
                if (c.accentCount == 1)
                    w |= std::uint32_t(c.accents[0]) << 16;
            }
            words_[first + k] = w;
        }
    }
    // Leftover bytes mean that the run count and the data disagree.
    if (!in.atEnd())
        broken("bytes after the last run");
}

UnitCodes Table::codes(char16_t unit) const
{
    const std::uint32_t w = words_[unit];
    if (isLong(w))
        return longEntry(w);
    UnitCodes c;
    c.kind = kind(w);
    c.kana = kana(w);
    if (c.kind == Kind::Ignored)
        return c;
    if (c.kind == Kind::Unprintable) {
        c.code = static_cast<std::uint8_t>(w);
        return c;
    }
    c.letterCount = static_cast<std::uint8_t>(letterCount(w));
    if (c.letterCount == 1)
        c.letters[0] = static_cast<std::uint8_t>(w);
    else if (c.letterCount == 2) {
        c.letters[0] = static_cast<std::uint8_t>(w >> 8);
        c.letters[1] = static_cast<std::uint8_t>(w);
    }
    // A short word has no field for the number of accents, so the kind tells it: one for these
    // two, none for a Letter.
    if (c.kind == Kind::Accented || c.kind == Kind::Mark) {
        c.accentCount = 1;
        c.accents[0] = accent(w);
    }
    return c;
}

} // namespace orv::jetcollation
