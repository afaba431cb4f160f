#include "JetText.h"

#include <cstdint>
#include <cstring>

namespace orv::jet {

namespace {

// UTF-16 units in, UTF-8 out, or only counted when Write is false.
template <bool Write> class Utf8Out {
public:
    // The pointer may be null when Write is false, since it is then never written through.
    explicit Utf8Out(char *out)
        : out_(out)
    {
    }

    // `n` characters below U+0080, one byte each.
    void ascii(const unsigned char *p, std::size_t n)
    {
        // A surrogate still held back comes before these characters, so its replacement must go
        // out first.
        flushHigh();
        if constexpr (Write)
            std::memcpy(out_ + n_, p, n);
        n_ += n;
    }

    void unit(std::uint32_t u)
    {
        // A second high surrogate in a row turns the first into U+FFFD and waits in its place.
        if (u >= 0xD800 && u <= 0xDBFF) {
            flushHigh();
            high_ = u;
            return;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (!high_) {
                replacement();
                return;
            }
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            const std::uint32_t c = 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00);
            high_ = 0;
            put(static_cast<char>(0xF0 | c >> 18));
            put(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            put(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            put(static_cast<char>(0x80 | (c & 0x3F)));
            return;
        }
        flushHigh();
        if (u < 0x80) {
            put(static_cast<char>(u));
        } else if (u < 0x800) {
            put(static_cast<char>(0xC0 | u >> 6));
            put(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            put(static_cast<char>(0xE0 | u >> 12));
            put(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
            put(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }

    std::size_t finish()
    {
        flushHigh();
        return n_;
    }

private:
    void put(char c)
    {
        if constexpr (Write)
            out_[n_] = c;
        ++n_;
    }
    // A high surrogate not followed by a low one.
    void flushHigh()
    {
        if (high_) {
            high_ = 0;
            replacement();
        }
    }
    void replacement()
    {
        put(static_cast<char>(0xEF));
        put(static_cast<char>(0xBF));
        put(static_cast<char>(0xBD));
    }

    char *out_;
    std::size_t n_ = 0;
    // The high surrogate waiting for its partner; 0 means none, which no surrogate can equal.
    std::uint32_t high_ = 0;
};

template <bool Write> std::size_t decode(const unsigned char *p, std::size_t n, char *out)
{
    Utf8Out<Write> w(out);
    std::size_t i = 0;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool compressed = true;
        i = 2;
        while (i < n) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                std::size_t j = i;
                // Eight bytes at a time while none is zero or above 0x7F.
                constexpr std::uint64_t kOnes = 0x0101010101010101ull;
                constexpr std::uint64_t kHighs = 0x8080808080808080ull;
                for (std::uint64_t v; j + 8 <= n; j += 8) {
                    std::memcpy(&v, p + j, 8);
                    if ((v | ((v - kOnes) & ~v)) & kHighs)
                        break;
                }
                while (j < n && p[j] < 0x80 && p[j] != 0)
                    ++j;
                if (j > i) {
                    w.ascii(p + i, j - i);
                    i = j;
                } else {
                    w.unit(p[i]);
                    ++i;
                }
            } else if (i + 1 < n) {
                w.unit(static_cast<std::uint32_t>(p[i] | p[i + 1] << 8));
                i += 2;
            } else {
                break;
            }
        }
    } else {
        for (; i + 1 < n; i += 2)
            w.unit(static_cast<std::uint32_t>(p[i] | p[i + 1] << 8));
    }
    return w.finish();
}

} // namespace

std::size_t jetTextLength(const unsigned char *p, std::size_t n)
{
    return decode<false>(p, n, nullptr);
}

std::size_t jetTextToUtf8(const unsigned char *p, std::size_t n, char *out)
{
    return decode<true>(p, n, out);
}

} // namespace orv::jet
