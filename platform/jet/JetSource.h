// Where the pages of one Jet file come from, and how they are read: by
// pread() on a descriptor opened for the read and checked to be the file
// that was opened, or straight from a copy held in memory. Also the libmdb
// handle on the same file, for the few things libmdb reads for this reader
// (table definitions; Jet 3 rows; decimal numbers).
#pragma once

#include "JetHeader.h"
#include "SystemFile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <mdbtools.h>

namespace orv::jet {

// The file a JetFile reads: by name (with the identity it had when opened)
// or a buffer, and its geometry.
struct Source {
    std::string path;
    systemfile::Identity identity;
    std::string bytes;
    bool inMemory = false;
    Geometry geometry;
};

// Pages read by every PageReader of this process so far (data, bitmap and
// long-value pages; not the few that libmdb reads for definitions).
std::uint64_t pagesRead();

// The source opened for one read: the file opened again (pread() on it is
// safe from several threads), or nothing for a buffer.
class OpenSource {
public:
    // Throws ComError(kUnspecifiedError) when the file cannot be opened, is
    // no longer the file that was opened, or has changed its size.
    explicit OpenSource(const Source &source);
    OpenSource(const OpenSource &) = delete;
    OpenSource &operator=(const OpenSource &) = delete;

    // The source opened, and its descriptor (null for a buffer).
    const Source &source() const { return source_; }
    const systemfile::ReadOnlyFile *file() const { return file_.get(); }

private:
    const Source &source_;
    std::unique_ptr<systemfile::ReadOnlyFile> file_;
};

// Reads pages of an OpenSource into buffers of its own. A PageReader is
// used by one thread at a time; several may read one OpenSource at once.
class PageReader {
public:
    // Reads from `open`, which must outlive the reader.
    explicit PageReader(const OpenSource &open);
    PageReader(const PageReader &) = delete;
    PageReader &operator=(const PageReader &) = delete;

    // The `count` pages from `first` on, one after the other, valid until
    // the next call of run(). Throws ComError(kUnspecifiedError) for a page
    // outside the file or a read that fails; `count` is at most kRunPages.
    const unsigned char *run(std::uint32_t first, std::uint32_t count);
    // Page `n`, valid until the next call of page(). Throws as run() does.
    const unsigned char *page(std::uint32_t n);

    // The geometry of the file read.
    const Geometry &geometry() const { return source_.geometry; }

    // The most pages run() reads at once.
    static constexpr std::uint32_t kRunPages = 16;

private:
    const unsigned char *read(
        std::uint32_t first, std::uint32_t count, std::vector<unsigned char> &buf);

    const Source &source_;
    const systemfile::ReadOnlyFile *file_;
    std::vector<unsigned char> runBuffer_;
    std::vector<unsigned char> pageBuffer_;
};

// A libmdb handle on the source, closed on destruction. Checks, as it
// opens, that the file is still the one opened and of the same kind;
// throws ComError(kUnspecifiedError) otherwise. libmdb's copies of the
// header page and of a Jet 3 password are wiped at once.
class Handle {
public:
    explicit Handle(const Source &source);
    ~Handle();
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    // The handle, never null; used by one thread at a time.
    MdbHandle *get() const { return mdb_; }

private:
    MdbHandle *mdb_ = nullptr;
};

} // namespace orv::jet
