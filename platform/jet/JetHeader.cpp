#include "JetHeader.h"

#include "ComError.h"
#include "JetBytes.h"
#include "SystemFile.h"

#include <unicode/ustring.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <limits>
#include <utility>

namespace orv::jet {

namespace {

// Page 0: "Standard Jet DB" at 4, the version at 0x14, an RC4-encrypted
// block from 0x18 that holds the code page, the password and the creation
// date.
constexpr std::size_t kMagicOffset = 4;
constexpr char kMagic[] = "Standard Jet DB"; // with its NUL: 16 bytes
constexpr std::size_t kVersionOffset = 0x14;
constexpr std::size_t kCryptOffset = 0x18;
constexpr std::size_t kCodePageOffset = 0x3C;
constexpr std::size_t kPasswordOffset = 0x42;
constexpr std::size_t kCreationDateOffset = 0x72;
constexpr std::array<unsigned char, 4> kHeaderKey = {0xC7, 0xDA, 0x39, 0x6B};

// RC4 in place. The header block is encrypted with it under a fixed key;
// no library that this program links offers RC4, and it is this small.
void rc4(const unsigned char *key, std::size_t keyLength, unsigned char *data, std::size_t n)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    unsigned char j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<unsigned char>(j + s[i] + key[static_cast<std::size_t>(i) % keyLength]);
        std::swap(s[i], s[j]);
    }
    unsigned char x = 0, y = 0;
    for (std::size_t k = 0; k < n; ++k) {
        x = static_cast<unsigned char>(x + 1);
        y = static_cast<unsigned char>(y + s[x]);
        std::swap(s[x], s[y]);
        data[k] ^= s[static_cast<unsigned char>(s[x] + s[y])];
    }
    wipe(s, sizeof s);
}

// The Jet 4 password: UTF-16LE in 40 bytes, XORed with the four bytes of
// the whole days of the creation date. Throws for a date that has no such
// whole part (not a number, out of range): the header is damaged then.
bool jet4PasswordMatches(const unsigned char *block, const std::string &password)
{
    double date;
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | block[kCreationDateOffset - kCryptOffset + static_cast<std::size_t>(i)];
    std::memcpy(&date, &bits, sizeof date);
    if (!std::isfinite(date) || date <= -2147483649.0 || date >= 2147483648.0)
        damaged("the creation date in the header page is not a date");
    const auto days = static_cast<std::uint32_t>(static_cast<std::int32_t>(date));
    const unsigned char mask[4]
        = {static_cast<unsigned char>(days), static_cast<unsigned char>(days >> 8),
            static_cast<unsigned char>(days >> 16), static_cast<unsigned char>(days >> 24)};

    // The stored password ends at its first zero unit.
    UChar stored[20];
    int storedLength = -1;
    for (std::size_t i = 0; i < 20; ++i) {
        const unsigned char *p = block + (kPasswordOffset - kCryptOffset) + 2 * i;
        stored[i]
            = static_cast<UChar>((p[0] ^ mask[(2 * i) % 4]) | (p[1] ^ mask[(2 * i + 1) % 4]) << 8);
        if (stored[i] == 0 && storedLength < 0)
            storedLength = static_cast<int>(i);
    }
    if (storedLength < 0)
        storedLength = 20;

    UChar given[21];
    int32_t givenLength = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(
        given, 21, &givenLength, password.data(), static_cast<int32_t>(password.size()), &status);
    bool same = U_SUCCESS(status) && givenLength <= 20 && givenLength == storedLength;
    for (int i = 0; same && i < storedLength; ++i)
        same = given[i] == stored[i];
    wipe(stored, sizeof stored);
    wipe(given, sizeof given);
    return same;
}

// The Jet 3 password: up to 20 bytes in the database code page.
bool jet3PasswordMatches(const unsigned char *block, const std::string &password)
{
    char stored[20];
    std::size_t storedLength = 0;
    std::memcpy(stored, block + (kPasswordOffset - kCryptOffset), sizeof stored);
    while (storedLength < sizeof stored && stored[storedLength] != 0)
        ++storedLength;

    const unsigned codePage = le16(block + (kCodePageOffset - kCryptOffset));
    char charset[16];
    std::snprintf(charset, sizeof charset, "CP%u", codePage);
    // iconv_open's failure value is (iconv_t)-1, a pointer made from an integer.
    const iconv_t noConversion = reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == noConversion)
        cd = iconv_open("UTF-8", "CP1252");
    char utf8[80];
    std::size_t utf8Length = 0;
    bool converted = false;
    if (cd != noConversion) {
        char *in = stored;
        std::size_t inLeft = storedLength;
        char *out = utf8;
        std::size_t outLeft = sizeof utf8;
        converted = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)
            && inLeft == 0;
        utf8Length = sizeof utf8 - outLeft;
        iconv_close(cd);
    }
    const bool same = converted && password.size() == utf8Length
        && std::memcmp(password.data(), utf8, utf8Length) == 0;
    wipe(stored, sizeof stored);
    wipe(utf8, sizeof utf8);
    return same;
}

} // namespace

void wipe(void *p, std::size_t n)
{
    explicit_bzero(p, n);
}

Geometry checkHeader(
    const unsigned char *page, std::size_t size, const std::string &password, bool *passwordMatches)
{
    if (size < 2048 || page[0] != 0 || page[1] != 1 || page[2] != 0 || page[3] != 0
        || std::memcmp(page + kMagicOffset, kMagic, sizeof kMagic) != 0)
        fail(hr::kUnspecifiedError, "not a Jet database");
    Geometry g;
    g.version = page[kVersionOffset];
    if (g.version != kJet3 && g.version != kJet4)
        fail(hr::kUnspecifiedError, "not a Jet 3 or Jet 4 database");
    g.pageSize = g.version == kJet3 ? 2048 : 4096;
    if (size < g.pageSize || size % g.pageSize != 0)
        fail(hr::kUnspecifiedError, "the database file is truncated");
    if (size / g.pageSize > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        fail(hr::kUnspecifiedError, "the database file is too large");
    g.pageCount = static_cast<std::uint32_t>(size / g.pageSize);

    unsigned char block[128];
    const std::size_t blockSize = g.version == kJet3 ? 126 : 128;
    std::memcpy(block, page + kCryptOffset, blockSize);
    rc4(kHeaderKey.data(), kHeaderKey.size(), block, blockSize);
    bool same = false;
    try {
        same = g.version == kJet3 ? jet3PasswordMatches(block, password)
                                  : jet4PasswordMatches(block, password);
    } catch (...) {
        wipe(block, sizeof block);
        throw;
    }
    wipe(block, sizeof block);
    *passwordMatches = same;
    return g;
}

void checkPassword(bool matches)
{
    if (!matches)
        fail(hr::kAuthenticationFailed, "the database password does not match");
}

void checkNotLocked(const systemfile::ReadOnlyFile &file)
{
    if (file.lockedByOthers())
        fail(hr::kUnspecifiedError, "the database is locked by another program");
}

} // namespace orv::jet
