// Sorts the names of a large Jet file in the engine's order and reports the
// best of several runs: the sort keys and sort of sortedOrder(), the same
// with ranks, one compare() per adjacent pair, the threads it may use, the
// peak resident memory, and the SHA-256 of the names in order (one per line,
// as an .order.txt file holds them) compared with the file's reference
// (NAME.order.sha256 beside it). Each figure is printed with its target at
// a million names, PASS or FAIL: on 8 CPUs or more, or on two.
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
#include <fstream>
#include <string>

namespace {

// The targets at a million names: what the sort did with the key format
// before the engine's own (52.6 ms, 56.1 ms with ranks, 213 ns a pair,
// 59.5 MB on 15 CPUs; 222.6 ms, 238.7 ms, 182 ns, 54.7 MB on two), with a
// margin for a shared machine. The exact order must cost no more.
struct Targets {
    double sortMs, ranksMs, compareNs, peakMb;
};
constexpr Targets kManyCpus{60, 65, 220, 60};
constexpr Targets kTwoCpus{230, 245, 220, 55};

// " target <= T unit PASS|FAIL", or nothing without a target.
std::string verdict(const Targets *t, double Targets::*field, double value, const char *unit)
{
    if (!t)
        return {};
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "   target <= %g %s  %s", t->*field, unit,
        value <= t->*field ? "PASS" : "FAIL");
    return buffer;
}

// The reference SHA-256 of the file's order, from NAME.order.sha256 beside
// NAME.mdb; empty when there is none.
std::string referenceSha256(const std::string &path)
{
    const std::size_t dot = path.rfind(".mdb");
    if (dot == std::string::npos)
        return {};
    std::ifstream in(path.substr(0, dot) + ".order.sha256");
    std::string hex;
    in >> hex;
    return hex;
}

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
        const unsigned cpus = orv::parallel::availableCpus();
        const Targets *t = names.size() < 1000000 ? nullptr
            : cpus >= 8                           ? &kManyCpus
            : cpus == 2                           ? &kTwoCpus
                                                  : nullptr;
        const double compareNs
            = compareMs * 1e6 / static_cast<double>(std::max<std::size_t>(order.size(), 2) - 1);
        const double peakMb = static_cast<double>(usage.ru_maxrss) / 1000.0;
        std::printf("file            %s\n", path.c_str());
        std::printf("names           %zu\n", names.size());
        std::printf(
            "cpus            %u%s\n", cpus, t ? "" : " (no targets for this machine or file)");
        std::printf("sortedOrder     %.1f ms (best of %d)%s\n", sortMs, runs,
            verdict(t, &Targets::sortMs, sortMs, "ms").c_str());
        std::printf("  with ranks    %.1f ms%s\n", ranksMs,
            verdict(t, &Targets::ranksMs, ranksMs, "ms").c_str());
        std::printf("compare/pair    %.0f ns (%d)%s\n", compareNs, sink != 0 ? -1 : 0,
            verdict(t, &Targets::compareNs, compareNs, "ns").c_str());
        std::printf("peak RSS        %.1f MB%s\n", peakMb,
            verdict(t, &Targets::peakMb, peakMb, "MB").c_str());
        const std::string sha = orderSha256(names, order);
        const std::string reference = referenceSha256(path);
        std::printf("order SHA-256   %s%s\n", sha.c_str(),
            reference.empty()      ? "   (no reference)"
                : sha == reference ? "   target: the reference  PASS"
                                   : "   target: the reference  FAIL");
    } catch (const orv::ComError &e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        return 1;
    }
    return 0;
}
