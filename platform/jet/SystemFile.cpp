/*
 * Opens a file by descriptor and answers questions about it without writing to it. A failed open
 * leaves the descriptor at -1, on which info() and readAt() then return false because the system
 * calls refuse it. info() and identityOf() both go through fill(), so an identity taken from a
 * descriptor can be compared with one taken from a stdio stream.
 */
#include "SystemFile.h"

#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::systemfile {

namespace {
void fill(const struct stat &st, Info *out)
{
    out->regular = S_ISREG(st.st_mode);
    out->size = static_cast<std::int64_t>(st.st_size);
    out->identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
} // namespace

ReadOnlyFile::ReadOnlyFile(const std::string &utf8Path)
{
    // c_str() ends at the first NUL, so a path holding one would open a different, shorter name.
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    if (utf8Path.find('\0') == std::string::npos)
        fd_ = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ReadOnlyFile::info(Info *out) const
{
    struct stat st { };
    if (fstat(fd_, &st) != 0)
        return false;
    fill(st, out);
    return true;
}

bool ReadOnlyFile::readAt(void *buffer, std::size_t n, std::int64_t offset) const
{
    auto *p = static_cast<char *>(buffer);
    while (n > 0) {
        // pread() leaves the file position alone, so reads on one descriptor do not disturb each
        // other. If 1000 of 4096 bytes arrive, the next turn asks for 3096 at offset + 1000.
        const ssize_t got = pread(fd_, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

bool ReadOnlyFile::lockedByOthers() const
{
    // A flock() LOCK_EX shows as a failing shared flock; an fcntl() write
    // lock of another process as a conflicting read lock. Nothing stays locked.
    if (flock(fd_, LOCK_SH | LOCK_NB) == 0)
        flock(fd_, LOCK_UN);
    else if (errno == EWOULDBLOCK)
        return true;
    struct flock lock { };
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 means up to the end of the file, however long it grows.
    lock.l_len = 0;
    return fcntl(fd_, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool identityOf(std::FILE *stream, Identity *out)
{
    struct stat st { };
    if (!stream || fstat(fileno(stream), &st) != 0)
        return false;
    Info info;
    fill(st, &info);
    *out = info.identity;
    return true;
}

bool equalNoCase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a))
            != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // Equal only if both strings ended together: "ab" and "abc" stop at NUL against 'c'.
    return *a == *b;
}

} // namespace orv::systemfile
