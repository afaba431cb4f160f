/*
 * Gives access to the pages of one Jet file and refuses to go on if the path no longer leads to
 * the file described in its Source. An OpenSource compares identity and size once; PageReaders
 * then read through its descriptor, or point straight into the bytes of a source held in memory. A
 * Handle opens the source separately through libmdb, so it repeats the checks on what libmdb
 * itself found.
 */
#include "JetSource.h"

#include "JetBytes.h"

#include <cstring>
#include <mutex>

namespace orv::jet {

namespace {

std::atomic<std::uint64_t> pageCounter{0};

} // namespace

std::uint64_t pagesRead()
{
    return pageCounter.load(std::memory_order_relaxed);
}

OpenSource::OpenSource(const Source &source)
    : source_(source)
{
    // For a buffer file_ stays null; PageReader::read() returns before it would use it.
    if (source.inMemory)
        return;
    file_ = std::make_unique<systemfile::ReadOnlyFile>(source.path);
    systemfile::Info info;
    if (!file_->valid() || !file_->info(&info))
        fail(hr::kUnspecifiedError, "the database file cannot be opened again");
    if (!(info.identity == source.identity))
        fail(hr::kUnspecifiedError, "the database file was replaced while open");
    // Widened before multiplying: 1048576 pages of 4096 bytes make 2^32, which 32 bits cannot
    // hold.
    if (static_cast<std::uint64_t>(info.size)
        != std::uint64_t{source.geometry.pageCount} * source.geometry.pageSize)
        fail(hr::kUnspecifiedError, "the database file changed while open");
}

PageReader::PageReader(const OpenSource &open)
    : source_(open.source())
    , file_(open.file())
{
}

const unsigned char *PageReader::run(std::uint32_t first, std::uint32_t count)
{
    // run() and page() fill separate buffers, so fetching a single page leaves the bytes of the
    // current run intact.
    return read(first, count, runBuffer_);
}

const unsigned char *PageReader::page(std::uint32_t n)
{
    return read(n, 1, pageBuffer_);
}

const unsigned char *PageReader::read(
    std::uint32_t first, std::uint32_t count, std::vector<unsigned char> &buf)
{
    const Geometry &g = source_.geometry;
    // Subtracting avoids the wrap that first + count could suffer, and the test of first before it
    // keeps the difference above zero. With 10 pages, first 8 and count 3, 3 > 2 is refused.
    if (count == 0 || count > kRunPages || first >= g.pageCount || count > g.pageCount - first)
        damaged("page " + std::to_string(first) + " is outside the file");
    // Counted before the read, so a read that fails counts too. Relaxed order is enough because no
    // other data depends on the counter.
    pageCounter.fetch_add(count, std::memory_order_relaxed);
    const std::size_t offset = std::size_t{first} * g.pageSize;
    const std::size_t n = std::size_t{count} * g.pageSize;
    // No copy is made here: the pointer stays good as long as the source's bytes do, and buf is
    // left alone.
    if (source_.inMemory)
        return reinterpret_cast<const unsigned char *>(source_.bytes.data()) + offset;
    // The buffer only grows, so a shorter run after a longer one reuses it.
    if (buf.size() < n)
        buf.resize(std::max<std::size_t>(n, g.pageSize));
    if (!file_->readAt(buf.data(), n, static_cast<std::int64_t>(offset)))
        damaged("page " + std::to_string(first) + " cannot be read");
    return buf.data();
}

Handle::Handle(const Source &source)
{
    // libmdb reads its MDBOPTS settings on first use, unguarded: let that
    // happen once, before any two threads can meet there.
    static std::once_flag options;
    std::call_once(options, [] { mdb_get_option(MDB_DEBUG_ROW); });
    if (source.inMemory)
        mdb_ = mdb_open_buffer(
            const_cast<char *>(source.bytes.data()), source.bytes.size(), MDB_NOFLAGS);
    else
        mdb_ = mdb_open(source.path.c_str(), MDB_NOFLAGS);
    if (!mdb_)
        fail(hr::kUnspecifiedError, "the database cannot be opened");
    try {
        // libmdb keeps the header page, and a Jet 3 password in plain text;
        // nothing here needs them again (page 0 is read afresh if asked).
        wipe(mdb_->f->db_passwd, sizeof mdb_->f->db_passwd);
        wipe(mdb_->pg_buf, sizeof mdb_->pg_buf);
        // The path is looked up anew by mdb_open(), so the identity is taken from the stream
        // libmdb holds, not from the path.
        if (!source.inMemory) {
            systemfile::Identity now;
            if (!systemfile::identityOf(mdb_->f->stream, &now) || !(now == source.identity))
                fail(hr::kUnspecifiedError, "the database file was replaced while open");
        }
        if (static_cast<int>(mdb_->f->jet_version) != source.geometry.version
            || static_cast<std::size_t>(mdb_->fmt->pg_size) != source.geometry.pageSize)
            fail(hr::kUnspecifiedError, "the database file changed while open");
        const char *charset = mdb_target_charset(mdb_);
        if (!charset
            || (!systemfile::equalNoCase(charset, "UTF-8")
                && !systemfile::equalNoCase(charset, "UTF8")))
            fail(
                hr::kUnspecifiedError, "MDBICONV asks libmdb for a character set other than UTF-8");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle has to be closed
        // here.
        mdb_close(mdb_);
        throw;
    }
}

Handle::~Handle()
{
    mdb_close(mdb_);
}

} // namespace orv::jet
