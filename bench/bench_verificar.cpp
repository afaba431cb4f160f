// The batch checker on a large name list: the time to open the list (open
// the file and read the names query to its last row), to index it, and to
// check a batch of 10,000 of its names, a tenth of them misspelt, first
// the matching alone, then the whole program (open, index, match, and the
// window's queries for every entry found). Pinned to one CPU unless told
// otherwise, so the figures are those of one core.
//
// usage: bench_verificar [DATABASE [NAMES [CPUS]]]
//        (default ORV_LARGE_DATA/names-1m.mdb, 10000 names, 1 CPU)
#include "IndiceNombres.h"
#include "ListaNombres.h"
#include "Verificador.h"
#include "sql/Connection.h"

#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Wall time and CPU time of this process, for figures that hold under load.
struct Clock {
    std::chrono::steady_clock::time_point wall;
    double cpu; // ms
    static Clock now()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return {std::chrono::steady_clock::now(),
            static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6};
    }
};
struct Span {
    double wall, cpu;
};
Span since(const Clock &start)
{
    const Clock end = Clock::now();
    return {std::chrono::duration<double, std::milli>(end.wall - start.wall).count(),
        end.cpu - start.cpu};
}

// One edit (letter changed, left out, doubled or swapped with the next) at
// a letter of `w`, never its first.
std::string misspell(std::string w, std::mt19937 &rng)
{
    if (w.size() < 3)
        return w + "a";
    std::uniform_int_distribution<std::size_t> at(1, w.size() - 2);
    const std::size_t k = at(rng);
    switch (rng() % 4) {
    case 0:
        w[k] = w[k] == 'e' ? 'i' : 'e';
        break;
    case 1:
        w.erase(k, 1);
        break;
    case 2:
        w.insert(k, 1, w[k]);
        break;
    default:
        std::swap(w[k], w[k + 1]);
        break;
    }
    return w;
}

struct Item {
    std::string text;
    std::uint32_t row; // the entry it was made from
    bool misspelt;
};

} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : ORV_LARGE_DATA "/names-1m.mdb";
    const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 10000;
    const int cpus = argc > 3 ? std::stoi(argv[3]) : 1;
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "missing %s\n", path.c_str());
        return 1;
    }
    if (cpus > 0) {
        // The CPUs from the one this runs on, so that several runs spread.
        const int first = std::max(0, sched_getcpu());
        const int all = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = 0; c < cpus; ++c)
            CPU_SET((first + c) % all, &set);
        sched_setaffinity(0, sizeof set, &set);
    }

    Clock t0 = Clock::now();
    orv::Connection connection;
    connection.Open("Provider=Microsoft.Jet.OLEDB.4.0; User ID=Admin; Data Source="
        + orv::quoteConnectionValue(path) + ";Jet OLEDB:Database Password=;");
    verificar::ListaNombres list;
    list.cargar(connection);
    const Span tOpen = since(t0);

    t0 = Clock::now();
    verificar::IndiceNombres index;
    index.construir(list);
    const Span tIndex = since(t0);

    // The batch: names of the list as they are, without their authors, or
    // misspelt (in the epithet, or one in three in the genus).
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
    std::vector<Item> batch;
    std::string input;
    for (std::size_t i = 0; i < count; ++i) {
        const auto row = static_cast<std::uint32_t>(pick(rng));
        const std::string name(list.nombre(row));
        std::istringstream words(name);
        std::string genus, epithet;
        words >> genus >> epithet;
        Item item{name, row, false};
        if (i % 10 == 0) {
            item.misspelt = true;
            item.text = i % 30 == 0 ? misspell(genus, rng) + " " + epithet
                                    : genus + " " + misspell(epithet, rng);
            std::string rest;
            while (words >> rest)
                item.text.append(" ").append(rest);
        } else if (i % 2 == 1) {
            item.text.assign(genus).append(" ").append(epithet);
        }
        input.append(item.text).append("\n");
        batch.push_back(std::move(item));
    }

    using Paso = verificar::IndiceNombres::Paso;
    std::size_t byStep[4] = {}, ambiguous = 0, misspeltFound = 0, misspeltToItself = 0;
    std::size_t comparisons = 0;
    t0 = Clock::now();
    for (const Item &item : batch) {
        const verificar::IndiceNombres::Resultado r = index.buscar(item.text);
        comparisons += r.comparaciones;
        ++byStep[static_cast<int>(r.paso)];
        ambiguous += r.filas.size() > 1 ? 1 : 0;
        if (item.misspelt && !r.filas.empty()) {
            ++misspeltFound;
            for (const std::uint32_t f : r.filas)
                misspeltToItself += list.nombre(f) == list.nombre(item.row) ? 1 : 0;
        }
    }
    const Span tMatch = since(t0);

    // The whole program on the same batch.
    std::istringstream in(input);
    std::ostringstream out, err;
    verificar::Entorno env{in, out, err, {}, false};
    t0 = Clock::now();
    const int status = verificar::ejecutar({"--base", path}, env);
    const Span tProgram = since(t0);

    // One genus of 6,000 entries, as the largest genera of a world list
    // hold, and 1,000 misspelt names of it.
    verificar::ListaNombres big;
    std::vector<std::string> bigBatch;
    {
        const char *syllables[] = {"ca", "le", "mi", "no", "pu", "ra", "se", "ti", "vo", "zu",
            "bri", "dra", "flo", "gla", "pte"};
        std::uniform_int_distribution<int> syllable(0, 14), length(3, 5);
        for (int i = 0; i < 6000; ++i) {
            std::string epithet;
            for (int k = length(rng); k > 0; --k)
                epithet += syllables[syllable(rng)];
            big.anadir("Astragalus " + epithet + " Bunge", i + 1);
            if (i % 6 == 0)
                bigBatch.push_back("Astragalus " + misspell(epithet, rng));
        }
    }
    verificar::IndiceNombres bigIndex;
    bigIndex.construir(big);
    std::size_t bigFound = 0, bigComparisons = 0;
    t0 = Clock::now();
    for (const std::string &name : bigBatch) {
        const verificar::IndiceNombres::Resultado r = bigIndex.buscar(name);
        bigFound += r.filas.empty() ? 0 : 1;
        bigComparisons += r.comparaciones;
    }
    const Span tBig = since(t0);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::size_t misspelt = (count + 9) / 10;
    const std::string on = cpus <= 0 ? std::string("every CPU")
        : cpus == 1                  ? std::string("1 CPU")
                                     : std::to_string(cpus) + " CPUs";
    std::printf(
        "list: %s, %zu names, on %s (wall ms, CPU ms)\n", path.c_str(), list.size(), on.c_str());
    const auto line = [](const char *what, Span t, const std::string &note) {
        std::printf("%-34s %8.0f %8.0f  %s\n", what, t.wall, t.cpu, note.c_str());
    };
    line("open the list", tOpen, "open, and the names query to the last row");
    line("build the index", tIndex, "");
    char note[200];
    std::snprintf(note, sizeof note, "%zu names: %.1f us a name, %zu distance comparisons", count,
        tMatch.wall * 1000.0 / static_cast<double>(count), comparisons);
    line("match the batch", tMatch, note);
    std::printf("  exact %zu, without author %zu, approximate %zu, none %zu; ambiguous %zu\n",
        byStep[static_cast<int>(Paso::Exacto)], byStep[static_cast<int>(Paso::SinAutor)],
        byStep[static_cast<int>(Paso::Aproximado)], byStep[static_cast<int>(Paso::Ninguno)],
        ambiguous);
    std::printf("  misspelt %zu: found %zu, the original among them %zu\n", misspelt, misspeltFound,
        misspeltToItself);
    std::snprintf(note, sizeof note,
        "status %d: open, index, match, and the queries of every entry found", status);
    line("whole program, same batch", tProgram, note);
    std::snprintf(note, sizeof note,
        "%zu misspelt names in a genus of %zu: %zu found, %zu compared", bigBatch.size(),
        big.size(), bigFound, bigComparisons);
    line("match in one large genus", tBig, note);
    std::printf(
        "peak memory                %8.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return status;
}
