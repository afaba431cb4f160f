// Jet 4 text, as text and memo fields keep it, turned into UTF-8 without
// any conversion library: UTF-16LE, or, after the marker FF FE, runs of
// one byte per character (U+0001 to U+00FF) and of UTF-16LE units, each
// zero byte switching from one kind of run to the other, starting with
// one-byte runs.
//
// Every character arrives as written, those beyond U+FFFF (a surrogate
// pair) as their four UTF-8 bytes. A surrogate that is not half of a pair
// cannot be written in UTF-8 and becomes U+FFFD; an odd last byte of a
// UTF-16 run is dropped. U+0000 is kept (one zero byte).
#pragma once

#include <cstddef>

namespace orv::jet {

// The number of UTF-8 bytes that the `n` bytes at `p` become.
std::size_t jetTextLength(const unsigned char *p, std::size_t n);

// Writes the UTF-8 of the `n` bytes at `p` to `out`, which has room for
// jetTextLength(p, n) bytes; returns the number written (that length).
std::size_t jetTextToUtf8(const unsigned char *p, std::size_t n, char *out);

} // namespace orv::jet
