// The sort keys of the engine's General sort order (see JetCollationKey.h).
#include "JetCollationKey.h"

#include "text/Utf8.h"

#include <algorithm>

namespace orv::jetcollation {

namespace {

constexpr std::uint8_t kPartEnd = 0x01;
constexpr std::uint8_t kNoAccent = 0x02;
// After the kana codes; then FF when unprintables follow.
constexpr std::uint8_t kKanaEnd[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr std::uint8_t kKanaThenUnprintables = 0xFF;
constexpr std::uint8_t kKanaStart = 0x80;
constexpr std::uint8_t kPlainKana = 3;
// An unprintable's position p is written as 0x8000 | (7 + 4p), two bytes;
// the largest p that fits.
constexpr std::uint32_t kMaxUnprintablePosition = (0x7FFF - 7) / 4;
constexpr std::uint8_t kUnprintableMidfix = 0x06;

// Appends the key bytes to `out`, 00 and 01 written as 01 01 and 01 02, up
// to `maxBytes` of them; put() is false once that many are written. Writes
// into room made ahead (enough for the letters of most texts) and gives
// `out` its final size when it goes.
class KeyOut {
public:
    KeyOut(std::string &out, std::size_t maxBytes, std::size_t expected)
        : out_(out)
        , limit_(maxBytes > std::string::npos - out.size() - 1 ? std::string::npos - 1
                                                               : out.size() + maxBytes)
    {
        const std::size_t used = out.size();
        out.resize(std::min(limit_, used + expected));
        p_ = out.data() + used;
        end_ = out.data() + out.size();
    }
    ~KeyOut() { out_.resize(static_cast<std::size_t>(p_ - out_.data())); }
    KeyOut(const KeyOut &) = delete;
    KeyOut &operator=(const KeyOut &) = delete;

    [[gnu::always_inline]] bool put(std::uint8_t b)
    {
        if (b > kPartEnd && p_ != end_) [[likely]] {
            *p_++ = static_cast<char>(b);
            return true;
        }
        return putSlowly(b);
    }

private:
    bool putSlowly(std::uint8_t b)
    {
        if (b <= kPartEnd) {
            if (!raw(kPartEnd))
                return false;
            b = static_cast<std::uint8_t>(b + 1);
        }
        return raw(b);
    }
    bool raw(std::uint8_t b)
    {
        if (p_ == end_ && !grow())
            return false;
        *p_++ = static_cast<char>(b);
        return true;
    }
    bool grow()
    {
        const std::size_t used = static_cast<std::size_t>(p_ - out_.data());
        if (used >= limit_)
            return false;
        out_.resize(std::min(limit_, used + std::max<std::size_t>(used, 64)));
        p_ = out_.data() + used;
        end_ = out_.data() + out_.size();
        return true;
    }
    std::string &out_;
    std::size_t limit_;
    char *p_;
    char *end_;
};

} // namespace

std::size_t trimmedSize(std::string_view utf8)
{
    std::size_t n = std::min(utf8.size(), kMaxTextBytes);
    while (n > 0 && utf8[n - 1] == ' ')
        --n;
    return n;
}

bool Units::nextSlowly(char16_t &unit)
{
    const char32_t c = text::utf8::next(text_, pos_);
    if (c <= 0xFFFF) {
        unit = static_cast<char16_t>(c);
    } else {
        unit = static_cast<char16_t>(0xD7C0 + (c >> 10));
        pending_ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
    return true;
}

void KeyBuilder::append(std::string_view utf8, std::string &out, std::size_t maxBytes)
{
    const Table &table = table_;
    const std::string_view text = utf8.substr(0, trimmedSize(utf8));
    // Most characters write one or two letter bytes for each UTF-8 byte.
    KeyOut key(out, maxBytes, 2 * text.size() + 8);
    accents_.clear();
    unprintables_.clear();
    kana_.clear();
    std::uint32_t position = 0; // letter positions so far
    std::uint32_t leading = 0; // 1 when a mark came before any letter
    Units units(text, 0);
    char16_t unit;
    while (units.next(unit)) {
        const std::uint32_t w = table.word(unit);
        const Kind kind = Table::kind(w);
        switch (kind) {
        case Kind::Ignored:
            break;
        case Kind::Letter:
        case Kind::Accented: {
            const std::uint8_t *accents = nullptr;
            unsigned accentCount = 0;
            std::uint8_t accent = Table::accent(w);
            if (Table::isLong(w)) {
                const UnitCodes &c = table.longEntry(w);
                for (unsigned i = 0; i < c.letterCount; ++i)
                    if (!key.put(c.letters[i]))
                        return;
                accents = c.accents;
                accentCount = c.accentCount;
            } else {
                const unsigned n = Table::letterCount(w);
                const std::uint16_t bits = Table::letterBits(w);
                if (n == 2 && !key.put(static_cast<std::uint8_t>(bits >> 8)))
                    return;
                if (n >= 1 && !key.put(static_cast<std::uint8_t>(bits)))
                    return;
                if (kind == Kind::Accented) {
                    accents = &accent;
                    accentCount = 1;
                }
            }
            if (accentCount == 0) {
                ++position;
            } else {
                accents_.resize(std::max<std::size_t>(accents_.size(), position), kNoAccent);
                accents_.insert(accents_.end(), accents, accents + accentCount);
                position += accentCount;
            }
            if (const std::uint8_t k = Table::kana(w))
                kana_.push_back(k);
            break;
        }
        case Kind::Mark: {
            const auto add = static_cast<std::uint8_t>(Table::accent(w) - kNoAccent);
            if (position == 0) {
                accents_.push_back(add);
                position = leading = 1;
            } else {
                accents_.resize(std::max<std::size_t>(accents_.size(), position), kNoAccent);
                accents_[position - 1] = static_cast<std::uint8_t>(accents_[position - 1] + add);
            }
            break;
        }
        case Kind::Unprintable: {
            const std::uint32_t at
                = 0x8000 | (7 + 4 * std::min(position - leading, kMaxUnprintablePosition));
            unprintables_.push_back(static_cast<std::uint8_t>(at >> 8));
            unprintables_.push_back(static_cast<std::uint8_t>(at));
            unprintables_.push_back(kUnprintableMidfix);
            unprintables_.push_back(static_cast<std::uint8_t>(Table::letterBits(w)));
            break;
        }
        }
    }
    if (!key.put(kPartEnd))
        return;
    while (!accents_.empty() && accents_.back() <= kNoAccent)
        accents_.pop_back();
    for (const std::uint8_t a : accents_)
        if (!key.put(a))
            return;
    const bool kana = !kana_.empty();
    if (!kana && unprintables_.empty())
        return;
    if (!key.put(kPartEnd) || !key.put(kPartEnd))
        return;
    if (kana) {
        // Three kana codes a byte, two bits each, after the bits 10; the
        // plain kana at the end are left out.
        while (!kana_.empty() && kana_.back() == kPlainKana)
            kana_.pop_back();
        for (std::size_t i = 0; i < kana_.size(); i += 3) {
            std::uint8_t b = kKanaStart;
            for (std::size_t j = 0; j < 3 && i + j < kana_.size(); ++j)
                b = static_cast<std::uint8_t>(b | kana_[i + j] << (2 * (2 - j)));
            if (!key.put(b))
                return;
        }
        for (const std::uint8_t b : kKanaEnd)
            if (!key.put(b))
                return;
        if (!unprintables_.empty() && !key.put(kKanaThenUnprintables))
            return;
    }
    if (unprintables_.empty() || !key.put(kPartEnd))
        return;
    for (const std::uint8_t b : unprintables_)
        if (!key.put(b))
            return;
}

KeyBuilder &threadBuilder()
{
    thread_local KeyBuilder builder;
    return builder;
}

int LetterStream::next()
{
    if (at_ < count_)
        return buffer_[at_++];
    char16_t unit;
    while (units_.next(unit)) {
        const std::uint32_t w = table_.word(unit);
        const Kind kind = Table::kind(w);
        if (kind != Kind::Letter && kind != Kind::Accented)
            continue;
        if (Table::isLong(w)) {
            const UnitCodes &c = table_.longEntry(w);
            std::copy(c.letters, c.letters + c.letterCount, buffer_);
            count_ = c.letterCount;
        } else {
            const std::uint16_t bits = Table::letterBits(w);
            count_ = static_cast<std::uint8_t>(Table::letterCount(w));
            if (count_ == 2) {
                buffer_[0] = static_cast<std::uint8_t>(bits >> 8);
                buffer_[1] = static_cast<std::uint8_t>(bits);
            } else {
                buffer_[0] = static_cast<std::uint8_t>(bits);
            }
        }
        at_ = 1;
        return buffer_[0];
    }
    count_ = at_ = 0;
    return -1;
}

int compareTexts(std::string_view a, std::string_view b)
{
    if (a == b)
        return 0; // the same bytes have the same key
    // Most texts differ in their letters: compare those as they come, and
    // build the keys only when the letters cannot tell. The same bytes give
    // the same letter bytes: start after the longest common beginning of
    // whole characters of the parts that count.
    const std::size_t na = trimmedSize(a);
    const std::size_t nb = trimmedSize(b);
    const std::size_t most = std::min(na, nb);
    std::size_t common = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(most), b.begin()).first
        - a.begin());
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    while (common > 0
        && ((common < na && continuation(a[common])) || (common < nb && continuation(b[common]))))
        --common;
    LetterStream la(a, common);
    LetterStream lb(b, common);
    for (;;) {
        const int x = la.next();
        const int y = lb.next();
        if (x == y) {
            if (x < 0)
                break;
            continue;
        }
        // Where one text's letters end, its key goes on with 01: below any
        // letter byte but 00 and 01, which only the keys can tell.
        if (x < 0) {
            if (y > kPartEnd)
                return -1;
            break;
        }
        if (y < 0) {
            if (x > kPartEnd)
                return 1;
            break;
        }
        return x < y ? -1 : 1;
    }
    thread_local std::string keyA;
    thread_local std::string keyB;
    keyA.clear();
    keyB.clear();
    KeyBuilder &builder = threadBuilder();
    builder.append(a, keyA, std::string::npos);
    builder.append(b, keyB, std::string::npos);
    const int c = keyA.compare(keyB);
    return (c > 0) - (c < 0);
}

} // namespace orv::jetcollation
