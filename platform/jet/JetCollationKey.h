// The sort keys of the engine's General sort order, and the letter bytes of
// a text one at a time: the parts of JetCollation that compare texts
// (internal to orv_jet; JetCollation.h is the interface).
//
// A key is the engine's own index key of the text, in four parts:
// 1. the letter bytes of its characters, in order (a ligature writes those
//    of the letters it spells, þ those of "th", a character beyond U+FFFF
//    two for each of its two UTF-16 code units);
// 2. after a 01, the accents: one byte a letter position (02 for none), a
//    combining mark adding its accent to the position before it (or, at
//    the very start, taking a position of its own), up to the last accent;
// 3. when the text has kana, after 01 01: which kana are small, then
//    FF 02 80 FF 80;
// 4. when it has unprintable characters (controls, apostrophes, hyphens,
//    dashes), after 01 (and 01 01 when there is no kana): for each its
//    letter position and its code.
// Trailing spaces are taken off first; characters the order leaves out
// write nothing. So "Xa b" < "Xa\u00A0b" < "Xa\tb" < "Xab" < "Xa'b" <
// "Xáb", and "Salvia 𠀋" comes after "Salvia alba".
//
// Keys are compared as byte strings, shorter first on a common beginning.
// The engine's keys can hold 00 and 01 inside a part (the second letter
// byte of a lead surrogate, an accent sum that wraps); so that a key holds
// no 00 byte, every 00 or 01 byte, the part markers included, is written as
// 01 and the byte plus one. That keeps the engine's order exactly.
#pragma once

#include "JetCollationTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::jetcollation {

// Only the first 16 MB of a text count, which keeps every count in 32 bits.
constexpr std::size_t kMaxTextBytes = std::size_t(1) << 24;

// The bytes of `utf8` that count: the first 16 MB, less trailing spaces.
std::size_t trimmedSize(std::string_view utf8);

// The UTF-16 code units of a UTF-8 text, one at a time; invalid UTF-8
// reads as U+FFFD.
class Units {
public:
    Units(std::string_view utf8, std::size_t from)
        : text_(utf8)
        , pos_(from)
    {
    }
    // The next unit into `unit`; false after the last.
    bool next(char16_t &unit)
    {
        if (pending_) {
            unit = pending_;
            pending_ = 0;
            return true;
        }
        if (pos_ >= text_.size())
            return false;
        const auto first = static_cast<unsigned char>(text_[pos_]);
        if (first < 0x80) {
            ++pos_;
            unit = first;
            return true;
        }
        return nextSlowly(unit);
    }

private:
    bool nextSlowly(char16_t &unit);
    std::string_view text_;
    std::size_t pos_;
    char16_t pending_ = 0; // the trail surrogate of a character beyond U+FFFF
};

// Builds sort keys, reusing its buffers from one text to the next. One per
// thread.
class KeyBuilder {
public:
    // Appends the key of `utf8` to `out`, or its first `maxBytes` bytes.
    void append(std::string_view utf8, std::string &out, std::size_t maxBytes);

private:
    const Table &table_ = Table::instance();
    std::vector<std::uint8_t> accents_;
    std::vector<std::uint8_t> unprintables_;
    std::vector<std::uint8_t> kana_;
};

// The thread's own builder.
KeyBuilder &threadBuilder();

// The letter bytes of a text (its key's first part), one at a time: what
// compare() looks at first, without building the key.
class LetterStream {
public:
    // The letter bytes of `utf8` less its trailing spaces, from byte `from`
    // on, which must start a character.
    LetterStream(std::string_view utf8, std::size_t from)
        : units_(utf8.substr(0, trimmedSize(utf8)), from)
    {
    }

    // The next letter byte (0..255), or -1 after the last.
    int next();

private:
    const Table &table_ = Table::instance();
    Units units_;
    std::uint8_t buffer_[4] = {};
    std::uint8_t count_ = 0;
    std::uint8_t at_ = 0;
};

// -1, 0, 1 as a sorts before, equal to, or after b in the order of their
// keys (see JetCollation::compare).
int compareTexts(std::string_view a, std::string_view b);

} // namespace orv::jetcollation
