// Little helpers every part of the Jet reader shares: little-endian reads
// from a byte buffer and the two ways a read gives up. Header-only.
#pragma once

#include "ComError.h"

#include <cstdint>
#include <string>

namespace orv::jet {

// The 16 and 32 bits at `p`, little-endian; `p` must have that many bytes.
inline std::uint16_t le16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t le32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Throws ComError(number, what).
[[noreturn]] inline void fail(std::int32_t number, const std::string &what)
{
    throw ComError(number, what);
}

// Throws ComError(kUnspecifiedError) for a file found damaged.
[[noreturn]] inline void damaged(const std::string &what)
{
    fail(hr::kUnspecifiedError, "damaged database: " + what);
}

} // namespace orv::jet
