// Reads one table of a Jet file with JetFile and reports the time of the
// best of several reads, the threads used, the peak resident memory and
// the SHA-256 of a dump of the rows (to compare one thread with many).
//
// usage: bench_jetfile FILE TABLE [THREADS [RUNS]]   (THREADS 0: one per processor)
#include "jet/ComError.h"
#include "jet/JetFile.h"

#include <glib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// One line per row: the values joined by tabs, Null as \N, reals with 17
// significant digits.
std::string dumpSha256(const orv::TableData &table)
{
    GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA256);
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
    std::string hex = g_checksum_get_string(sum);
    g_checksum_free(sum);
    return hex;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE TABLE [THREADS [RUNS]]\n", argv[0]);
        return 2;
    }
    const unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    try {
        const auto t0 = std::chrono::steady_clock::now();
        const auto file = orv::JetFile::open(argv[1], "");
        const double openMs
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                  .count();
        double best = 1e300;
        std::string sha;
        std::size_t rows = 0;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const orv::TableData table = file->readTable(argv[2], threads);
            const double ms = std::chrono::duration<double, std::milli>(
                std::chrono::steady_clock::now() - start)
                                  .count();
            best = std::min(best, ms);
            if (i == 0) {
                rows = table.rowCount();
                sha = dumpSha256(table);
            }
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf(
            "open %.1f ms, read %zu rows best of %d: %.1f ms, threads %u (0: %u processors), "
            "peak RSS %ld MiB\nsha256 %s\n",
            openMs, rows, runs, best, threads, std::thread::hardware_concurrency(),
            usage.ru_maxrss / 1024, sha.c_str());
    } catch (const orv::ComError &e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), e.what());
        return 1;
    }
    return 0;
}
