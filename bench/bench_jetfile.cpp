// The Jet reader on its own.
//
//   bench_jetfile FILE [TABLE [THREADS [RUNS]]]
//     Opens FILE and reads TABLE (all user tables when TABLE is "*" or
//     left out) RUNS times on at most THREADS threads (0: as many as the
//     reader takes). Prints the open time, the best read time and that
//     time per MB of file, the CPUs this process may use, the pages read,
//     the column storage of the tables read, the peak resident memory and
//     the SHA-256 of a dump of the rows (to compare one thread with many).
//
//   bench_jetfile --widened SAMPLE EXTRA...
//     For each EXTRA, builds in memory sample.mdb (SAMPLE) with EXTRA more
//     tables and every table's page map naming every page, opens it and
//     reads every table (or is refused), and prints the time and pages
//     read per MB of file: both should stay flat as the file grows.
//
//   bench_jetfile --long-names SAMPLE OUT ROWS LENGTH
//     Writes OUT: sample.mdb (SAMPLE) with its Taxa rows replaced by ROWS
//     rows whose names are LENGTH letters long (at most 255), for the
//     memory a list of long names takes; then read OUT as above.
#include "../tests/WidenedMaps.h"
#include "jet/ComError.h"
#include "jet/JetFile.h"
#include "parallel/Parallel.h"

#include <glib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

long peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// One line per row: the values joined by tabs, Null as \N, reals with 17
// significant digits.
void dump(GChecksum *sum, const orv::TableData &table)
{
    std::string line;
    char number[40];
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        line.clear();
        for (std::size_t c = 0; c < table.columns().size(); ++c) {
            const orv::ColumnData &col = table.columns()[c];
            if (c)
                line += '\t';
            if (col.isNull(row)) {
                line += "\\N";
                continue;
            }
            switch (col.type()) {
            case orv::ColumnData::Type::Integer:
                std::snprintf(
                    number, sizeof number, "%lld", static_cast<long long>(col.integer(row)));
                line += number;
                break;
            case orv::ColumnData::Type::Real:
                std::snprintf(number, sizeof number, "%.17g", col.real(row));
                line += number;
                break;
            case orv::ColumnData::Type::Text:
                line += col.text(row);
                break;
            }
        }
        line += '\n';
        g_checksum_update(
            sum, reinterpret_cast<const guchar *>(line.data()), static_cast<gssize>(line.size()));
    }
}

int widenedBench(const char *sample, int argc, char **argv)
{
    for (int i = 0; i < argc; ++i) {
        const int extra = std::atoi(argv[i]);
        const std::string bytes = widened::widenedMaps(sample, extra);
        if (bytes.empty()) {
            std::fprintf(stderr, "%s is not the sample the widened file is made from\n", sample);
            return 2;
        }
        const double mb = static_cast<double>(bytes.size()) / (1 << 20);
        const std::uint64_t pages = orv::JetFile::pagesRead();
        const auto t0 = std::chrono::steady_clock::now();
        const char *outcome = "read";
        try {
            const auto file = orv::JetFile::openBuffer(bytes, "");
            for (const std::string &t : file->tableNames())
                file->readTable(t);
        } catch (const orv::ComError &) {
            outcome = "refused";
        }
        const double ms = msSince(t0);
        std::printf("widened maps, %d tables, %.1f MB: %s in %.2f ms, %.3f ms per MB, %.0f pages "
                    "read per MB\n",
            extra + 3, mb, outcome, ms, ms / mb,
            static_cast<double>(orv::JetFile::pagesRead() - pages) / mb);
    }
    return 0;
}

// Taxa rows of Jet 4 for sample.mdb's Taxa definition: ID, a name of
// `length` letters, a family and a status, the other columns Null.
int longNames(const char *sample, const char *out, long rows, int length)
{
    using widened::put16;
    using widened::put32;
    std::string b;
    {
        std::FILE *f = std::fopen(sample, "rb");
        if (!f)
            return 2;
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            b.append(buf, n);
        std::fclose(f);
    }
    struct Column {
        std::string name;
        bool fixed;
        int number, offset, var, size;
    };
    std::vector<Column> columns;
    unsigned varColumns = 0;
    MdbHandle *mdb = mdb_open(sample, MDB_NOFLAGS);
    if (!mdb)
        return 2;
    mdb_read_catalog(mdb, MDB_TABLE);
    char taxa[] = "Taxa";
    MdbTableDef *t = mdb_read_table_by_name(mdb, taxa, MDB_TABLE);
    if (!t || !mdb_read_columns(t))
        return 2;
    for (unsigned i = 0; i < t->num_cols; ++i) {
        const auto *c = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
        columns.push_back({c->name, c->is_fixed != 0, c->col_num, c->fixed_offset,
            static_cast<int>(c->var_col_num), c->col_size});
        varColumns += c->is_fixed ? 0 : 1;
    }
    const std::uint32_t definition = static_cast<std::uint32_t>(t->entry->table_pg);
    mdb_free_tabledef(t);
    mdb_close(mdb);

    constexpr std::size_t kPage = 4096;
    const std::size_t firstPage = b.size() / kPage;
    std::string page;
    unsigned onPage = 0;
    std::size_t end = kPage;
    auto newPage = [&] {
        page.assign(kPage, '\0');
        page[0] = 1;
        page[1] = 1;
        put32(page, 4, definition);
        onPage = 0;
        end = kPage;
    };
    newPage();
    const char *families[] = {"Asteraceae", "Fabaceae", "Poaceae", "Rosaceae", "Lamiaceae"};
    std::uint32_t random = 12345;
    for (long i = 0; i < rows; ++i) {
        std::string row(2, '\0');
        put16(row, 0, static_cast<unsigned>(columns.size()));
        std::size_t fixedEnd = 2;
        for (const Column &c : columns)
            if (c.fixed)
                fixedEnd = std::max(fixedEnd, 2 + static_cast<std::size_t>(c.offset + c.size));
        row.resize(fixedEnd, '\0');
        std::vector<std::string> var(varColumns);
        std::vector<bool> present(columns.size(), false);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const Column &c = columns[k];
            if (c.name == "ID") {
                put32(
                    row, 2 + static_cast<std::size_t>(c.offset), static_cast<std::uint32_t>(i + 1));
            } else if (c.name == "Estatus") {
                put16(
                    row, 2 + static_cast<std::size_t>(c.offset), 1 + static_cast<unsigned>(i % 2));
            } else if (c.name == "Taxa") {
                std::string name = "\xff\xfe";
                for (int n = 0; n < length; ++n) {
                    random = random * 1103515245u + 12345u;
                    name += n % 9 == 8 ? ' ' : static_cast<char>('a' + (random >> 16) % 26);
                }
                var[static_cast<std::size_t>(c.var)] = name;
            } else if (c.name == "Familia") {
                var[static_cast<std::size_t>(c.var)] = std::string("\xff\xfe") + families[i % 5];
            } else {
                continue;
            }
            present[k] = true;
        }
        std::vector<unsigned> offsets;
        for (const std::string &v : var) {
            offsets.push_back(static_cast<unsigned>(row.size()));
            row += v;
        }
        offsets.push_back(static_cast<unsigned>(row.size()));
        for (std::size_t k = offsets.size(); k-- > 0;) {
            row.append(2, '\0');
            put16(row, row.size() - 2, offsets[k]);
        }
        row.append(2, '\0');
        put16(row, row.size() - 2, varColumns);
        std::string mask((columns.size() + 7) / 8, '\0');
        for (std::size_t k = 0; k < columns.size(); ++k)
            if (present[k])
                mask[static_cast<std::size_t>(columns[k].number) / 8]
                    |= static_cast<char>(1 << (columns[k].number % 8));
        row += mask;
        if (end < 14 + 2 * (onPage + 1) + row.size()) {
            b += page;
            newPage();
        }
        end -= row.size();
        page.replace(end, row.size(), row);
        put16(page, 14 + 2 * onPage, static_cast<unsigned>(end));
        put16(page, 12, ++onPage);
    }
    b += page;
    const std::size_t lastPage = b.size() / kPage; // one past
    // Bitmap pages for the new pages, and Taxa's map naming them.
    const std::size_t perBitmap = (kPage - 4) * 8;
    std::vector<std::uint32_t> bitmaps;
    for (std::size_t e = 0; e * perBitmap < lastPage; ++e) {
        std::string bitmap(kPage, '\0');
        bitmap[0] = 5;
        bitmap[1] = 1;
        for (std::size_t p = std::max(firstPage, e * perBitmap);
             p < std::min(lastPage, (e + 1) * perBitmap); ++p) {
            const std::size_t bit = p - e * perBitmap;
            bitmap[4 + bit / 8] = static_cast<char>(bitmap[4 + bit / 8] | 1 << (bit % 8));
        }
        bitmaps.push_back(static_cast<std::uint32_t>(b.size() / kPage));
        b += bitmap;
    }
    const std::uint32_t map = widened::get32(b, definition * kPage + 55);
    const auto [start, stop] = widened::rowBounds(b, map >> 8, map & 0xff);
    if (stop < start + 1 + 4 * bitmaps.size()) {
        std::fprintf(stderr, "too many rows for Taxa's page map\n");
        return 2;
    }
    std::string list(stop - start, '\0');
    list[0] = 1;
    for (std::size_t e = 0; e < bitmaps.size(); ++e)
        put32(list, 1 + 4 * e, bitmaps[e]);
    b.replace(start, list.size(), list);
    std::FILE *f = std::fopen(out, "wb");
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0)
        return 2;
    std::printf("%s: %ld rows of %d letters, %.1f MB\n", out, rows, length,
        static_cast<double>(b.size()) / (1 << 20));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--widened") == 0)
        return widenedBench(argv[2], argc - 3, argv + 3);
    if (argc == 6 && std::strcmp(argv[1], "--long-names") == 0)
        return longNames(argv[2], argv[3], std::atol(argv[4]), std::min(255, std::atoi(argv[5])));
    if (argc < 2) {
        std::fprintf(stderr,
            "usage: %s FILE [TABLE [THREADS [RUNS]]]\n       %s --widened SAMPLE EXTRA...\n",
            argv[0], argv[0]);
        return 2;
    }
    const std::string table = argc > 2 ? argv[2] : "*";
    const unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    struct stat st { };
    const double mb = stat(argv[1], &st) == 0 ? static_cast<double>(st.st_size) / (1 << 20) : 0;
    try {
        const auto t0 = std::chrono::steady_clock::now();
        const auto file = orv::JetFile::open(argv[1], "");
        const double openMs = msSince(t0);
        const std::vector<std::string> names
            = table == "*" ? file->tableNames() : std::vector<std::string>{table};
        double best = 1e300;
        std::string sha;
        std::size_t rows = 0, storage = 0;
        std::uint64_t pages = 0;
        for (int i = 0; i < runs; ++i) {
            GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA256);
            const std::uint64_t pagesBefore = orv::JetFile::pagesRead();
            const auto start = std::chrono::steady_clock::now();
            std::vector<orv::TableData> tables;
            tables.reserve(names.size());
            for (const std::string &name : names)
                tables.push_back(file->readTable(name, threads));
            best = std::min(best, msSince(start));
            pages = orv::JetFile::pagesRead() - pagesBefore;
            if (i == 0) {
                for (const orv::TableData &t : tables) {
                    rows += t.rowCount();
                    for (const orv::ColumnData &c : t.columns())
                        storage += c.footprint();
                    dump(sum, t);
                }
                sha = g_checksum_get_string(sum);
            }
            g_checksum_free(sum);
        }
        std::printf("open %.2f ms; read %s: %zu rows, best of %d %.1f ms (%.3f ms per MB of "
                    "file), threads %u (0: as the reader takes; %u CPUs allowed), %llu pages "
                    "read, column storage %.1f MiB, peak RSS %ld MiB\nsha256 %s\n",
            openMs, table.c_str(), rows, runs, best, mb > 0 ? best / mb : 0.0, threads,
            orv::parallel::availableCpus(), static_cast<unsigned long long>(pages),
            static_cast<double>(storage) / (1 << 20), peakRssMiB(), sha.c_str());
    } catch (const orv::ComError &e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), e.what());
        return 1;
    }
    return 0;
}
