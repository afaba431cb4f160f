// The header page of a Jet 3/4 file: its kind, its page size and count, and
// the database password kept in it; and the check that no other program
// holds the file under an exclusive lock.
//
// Needs: ICU (the password's UTF-8 to UTF-16), iconv (a Jet 3 password in
// its code page). Nothing here keeps a password: every copy made of one is
// wiped before the function returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

namespace systemfile {
class ReadOnlyFile;
}

namespace jet {

inline constexpr int kJet3 = 0;
inline constexpr int kJet4 = 1;

// What the header page says about the file.
struct Geometry {
    int version = kJet4;
    std::size_t pageSize = 4096;
    std::uint32_t pageCount = 0;
};

// Checks the first page of a file of `size` bytes (`page` holds its first
// min(size, 4096) bytes) and compares `password` (UTF-8) with the one the
// header keeps; the outcome goes to `passwordMatches`, so that the caller
// may tell a wrong password only once the rest of the file is found whole.
// Throws ComError(kUnspecifiedError) for anything that is not a Jet 3 or
// Jet 4 file of whole pages (fewer than 2048 bytes, a foreign signature or
// version, a size that is not whole pages) or whose header is damaged (a
// creation date that is not a date, so that no password mask can be made).
Geometry checkHeader(const unsigned char *page, std::size_t size, const std::string &password,
    bool *passwordMatches);

// Throws ComError(kAuthenticationFailed) unless `matches`.
void checkPassword(bool matches);

// Throws ComError(kUnspecifiedError) when another program holds `file`
// under an exclusive lock. Leaves nothing locked.
void checkNotLocked(const systemfile::ReadOnlyFile &file);

// Overwrites `n` bytes at `p` in a way the compiler may not drop.
void wipe(void *p, std::size_t n);

} // namespace jet
} // namespace orv
