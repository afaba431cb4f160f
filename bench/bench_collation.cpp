// Sorts the names of a large Jet file in the engine's order and reports the
// best of several runs: the sort keys and sort of sortedOrder(), the same
// with ranks, one compare() per adjacent pair, the threads it may use, the
// peak resident memory, and the SHA-256 of the names in order (one per line,
// as an .order.txt file holds them) to compare with the file's reference.
//
// usage: bench_collation [FILE [RUNS]]   (FILE: names-1m.mdb of ORV_LARGE_DATA)
// Run under `taskset -c 0,1` to see a machine with two CPUs.
#include "jet/ComError.h"
#include "jet/JetCollation.h"
#include "jet/JetFile.h"
#include "parallel/Parallel.h"

#include <glib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string orderSha256(const orv::ColumnData &names, const std::vector<std::uint32_t> &order)
{
    GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA256);
    for (std::uint32_t row : order) {
        if (names.isNull(row))
            continue;
        const std::string_view t = names.text(row);
        g_checksum_update(
            sum, reinterpret_cast<const guchar *>(t.data()), static_cast<gssize>(t.size()));
        g_checksum_update(sum, reinterpret_cast<const guchar *>("\n"), 1);
    }
    std::string hex = g_checksum_get_string(sum);
    g_checksum_free(sum);
    return hex;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : ORV_LARGE_DATA "/names-1m.mdb";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        const auto file = orv::JetFile::open(path, "");
        const orv::TableData table = file->readTable("Taxa");
        const int at = table.findColumn("Taxa");
        if (at < 0) {
            std::fprintf(stderr, "%s: no column Taxa.Taxa\n", path.c_str());
            return 1;
        }
        const orv::ColumnData &names = table.columns()[static_cast<std::size_t>(at)];
        const orv::JetCollation &jet = orv::JetCollation::general();

        double sortMs = 1e300, ranksMs = 1e300, compareMs = 1e300;
        std::vector<std::uint32_t> order;
        std::vector<std::uint32_t> ranks;
        int sink = 0;
        for (int i = 0; i < runs; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            order = jet.sortedOrder(names);
            sortMs = std::min(sortMs, msSince(t0));
            t0 = std::chrono::steady_clock::now();
            jet.sortedOrder(names, &ranks);
            ranksMs = std::min(ranksMs, msSince(t0));
            t0 = std::chrono::steady_clock::now();
            for (std::size_t k = 1; k < order.size(); ++k)
                sink += jet.compare(names.text(order[k - 1]), names.text(order[k]));
            compareMs = std::min(compareMs, msSince(t0));
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("file            %s\n", path.c_str());
        std::printf("names           %zu\n", names.size());
        std::printf("cpus            %u\n", orv::parallel::availableCpus());
        std::printf("sortedOrder     %.1f ms (best of %d)\n", sortMs, runs);
        std::printf("  with ranks    %.1f ms\n", ranksMs);
        std::printf("compare/pair    %.0f ns (%d)\n",
            compareMs * 1e6 / static_cast<double>(std::max<std::size_t>(order.size(), 2) - 1),
            sink != 0 ? -1 : 0);
        std::printf("peak RSS        %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1000.0);
        std::printf("order SHA-256   %s\n", orderSha256(names, order).c_str());
    } catch (const orv::ComError &e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        return 1;
    }
    return 0;
}
