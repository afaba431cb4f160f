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

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--widened") == 0)
        return widenedBench(argv[2], argc - 3, argv + 3);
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
