// Read-only access to a Jet 3/4 (.mdb) database file.
//
// A JetFile checks that the file is a Jet database at all, that no other
// program holds it under an exclusive lock, and that the password given
// matches the one kept in the header page; it reads the catalog, every
// user table's definition (through libmdb) and page map when it opens, and
// then whole tables into column storage (rows and text by this reader,
// without libmdb's row code or iconv). The file is never written, no
// lock file is made, and its modification time is left alone. A JetFile
// holds no open file between calls: every read opens the file again (and
// checks that it is still the same file) or, for openBuffer(), reads the
// copy in memory. The password is compared and forgotten: it is not kept,
// logged, or repeated in any error description.
#pragma once

#include "TableData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class JetFile {
public:
    // Opens the file at `path` (UTF-8). Throws ComError with
    //   hr::kUnspecifiedError     missing, not a regular file, unreadable,
    //                             held by another program under a flock()
    //                             LOCK_EX or an fcntl() write lock, or not
    //                             a Jet 3/4 database (empty, not whole
    //                             pages, foreign or damaged header, a
    //                             catalog or user table whose definition
    //                             or page map is damaged or lies outside
    //                             the file: so a truncated copy is refused
    //                             here);
    //   hr::kAuthenticationFailed `password` (UTF-8) is not the database
    //                             password (an empty stored password takes
    //                             only ""); told only for a file that is
    //                             otherwise whole.
    static std::unique_ptr<JetFile> open(const std::string &path, const std::string &password);

    // The same for a database held in memory (used by the fuzz target);
    // `bytes` is kept as the file's contents.
    static std::unique_ptr<JetFile> openBuffer(std::string bytes, const std::string &password);

    ~JetFile();
    JetFile(const JetFile &) = delete;
    JetFile &operator=(const JetFile &) = delete;

    // Names of the user tables (system tables left out), UTF-8, in catalog
    // order.
    std::vector<std::string> tableNames() const;

    // Reads every row of the user table named `name` (case-insensitive) as
    // the engine holds it, with every column of the table: in page and slot
    // order, deleted rows left out, a row that an update moved to another
    // page read from there at its old place (its new place never on its
    // own). Memos of any length up to the engine's 1 GB are read whole. Text and memo columns
    // become UTF-8 texts with every character as written, those beyond
    // U+FFFF included (a lone surrogate becomes U+FFFD);
    // numbers become integers (byte, integer, long integer; a Yes/No is 1
    // or 0 and never Null) or reals (single, double, currency, date as
    // days since 1899-12-30). A replication ID becomes the text that
    // libmdb writes for it ("{...}") and a decimal the digits that libmdb
    // writes; OLE objects and binary columns are text columns whose values
    // are all Null. Throws ComError(hr::kNoSuchTable) when there is no
    // such table and ComError(hr::kUnspecifiedError) when its pages are
    // damaged or the file has been replaced, and also when reading the
    // tables of the file, so far, would cost far more than a file of its
    // size can hold (64 MB and 16 times its size, each row charged by what
    // its cells take to keep, each page and text byte by its size: damage
    // can make one long value count for thousands of rows, or every
    // table's page map name every page; a sound file's tables cost about
    // its size); never crashes on a damaged file, and takes time and
    // memory in proportion to its size. Safe to call from several threads at once;
    // the rows are read on threads drawn from orv::parallel's budget.
    TableData readTable(std::string_view name) const;

    // The same on at most `maxThreads` threads (0: as many as the CPUs this
    // process may use are worth for the table). The result does not depend
    // on the number; benchmarks and tests compare one thread against many.
    TableData readTable(std::string_view name, unsigned maxThreads) const;

    // Pages that this process has read from Jet files so far (data, page
    // map and long-value pages), for tests and benchmarks that count work.
    static std::uint64_t pagesRead();

private:
    struct Impl;
    explicit JetFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace orv
