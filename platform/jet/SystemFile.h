// The few operating-system file calls the Jet reader needs, on POSIX: open
// a file for reading only (a UTF-8 path), tell whether it is a regular file
// and which file it is, read at an offset, and tell whether another
// program holds it under an exclusive lock. Nothing here writes,
// creates or locks a file beyond the moment of a test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace orv::systemfile {

// What identifies an open file: the same two values mean the same file.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity &) const = default;
};

struct Info {
    bool regular = false;
    std::int64_t size = 0;
    Identity identity;
};

// A descriptor open for reading, closed when the object goes.
class ReadOnlyFile {
public:
    // Opens `utf8Path`; valid() tells whether that worked.
    explicit ReadOnlyFile(const std::string &utf8Path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    bool valid() const { return fd_ >= 0; }
    // False when the file cannot be examined.
    bool info(Info *out) const;
    // Reads `n` bytes at `offset`, retrying short reads; false on an error or
    // the end of the file before `n` bytes.
    bool readAt(void *buffer, std::size_t n, std::int64_t offset) const;
    // True when another program holds the file under an exclusive lock
    // (flock LOCK_EX or an fcntl write lock).
    bool lockedByOthers() const;

private:
    int fd_ = -1;
};

// The identity of the file behind a stdio stream; false when unknown.
bool identityOf(std::FILE *stream, Identity *out);

// ASCII case-insensitive equality of two C strings.
bool equalNoCase(const char *a, const char *b);

} // namespace orv::systemfile
