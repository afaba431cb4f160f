// The orvendal-verificar program itself, run as a user runs it, on a large
// name list, timed beside mdb-export of the list's Taxa table in the same
// run: an empty batch (the time to be ready), a batch of names of the list
// (a tenth of them misspelt, half without their authors), each on every
// CPU and on two (CPUs 0 and 1, as taskset -c 0-1), with the program's wall
// time, CPU time and peak memory (its own, from wait4) and how many of the
// misspelt names came back as the name they were made from. The targets
// are printed beside each figure.
//
// usage: bench_verificar [DATABASE [NAMES]]
//        (default ORV_LARGE_DATA/names-1m.mdb, 100000 names)
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Run {
    int status = -1;
    double wall = 0, cpu = 0; // ms
    double peakMb = 0;
};

// Runs `argv` with standard input from `in` and output to `out`, on CPUs
// [0, cpus) when cpus > 0.
Run run(
    const std::vector<std::string> &argv, const std::string &in, const std::string &out, int cpus)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (cpus > 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int c = 0; c < cpus; ++c)
                CPU_SET(c, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        const int i = open(in.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (i < 0 || o < 0)
            _exit(126);
        dup2(i, 0);
        dup2(o, 1);
        std::vector<char *> args;
        args.reserve(argv.size() + 1);
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    Run r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                 .count();
    r.cpu = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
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

std::vector<std::string> split(const std::string &s, const std::string &by)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(by, from)) != std::string::npos; from = at + by.size())
        out.push_back(s.substr(from, at - from));
    out.push_back(s.substr(from));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : ORV_LARGE_DATA "/names-1m.mdb";
    const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 100000;
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "missing %s\n", path.c_str());
        return 1;
    }
    const std::string program = ORV_VERIFICAR;
    const auto dir
        = std::filesystem::temp_directory_path() / ("bench_verificar." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string empty = (dir / "empty.txt").string(), batch = (dir / "batch.txt").string(),
                      names = (dir / "names.tsv").string(), result = (dir / "result.tsv").string();
    std::ofstream(empty).close();

    // The list's names, as mdb-export gives them (also the reference time).
    const Run exportRun = run({"mdb-export", path, "Taxa"}, empty, "/dev/null", 0);
    run({"mdb-export", "-d", "\t", "-q", "", path, "Taxa"}, empty, names, 0);
    std::vector<std::string> list;
    {
        std::ifstream in(names);
        std::string line;
        std::getline(in, line); // the header
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            const auto tab2 = line.find('\t', tab + 1);
            if (tab != std::string::npos)
                list.push_back(line.substr(tab + 1, tab2 - tab - 1));
        }
    }
    if (list.empty()) {
        std::fprintf(stderr, "no names read from %s\n", path.c_str());
        return 1;
    }

    // The batch: names of the list as they are, without their authors, or
    // misspelt (in the epithet, or one in three in the genus).
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
    std::vector<std::pair<std::size_t, std::size_t>> misspelt; // batch row, list row
    {
        std::ofstream out(batch);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t row = pick(rng);
            std::istringstream words(list[row]);
            std::string genus, epithet, text = list[row];
            words >> genus >> epithet;
            if (i % 10 == 0 && !epithet.empty()) {
                text = i % 30 == 0 ? misspell(genus, rng) + " " + epithet
                                   : genus + " " + misspell(epithet, rng);
                std::string rest;
                while (words >> rest)
                    text.append(" ").append(rest);
                misspelt.emplace_back(i, row);
            } else if (i % 2 == 1 && !epithet.empty()) {
                text = genus;
                text.append(" ").append(epithet);
            }
            out << text << '\n';
        }
    }

    std::printf(
        "list: %s, %zu names; batch of %zu names, %zu misspelt (wall ms, CPU ms, peak MB)\n",
        path.c_str(), list.size(), count, misspelt.size());
    std::printf("%-40s %8.0f %8.0f %7.1f\n", "mdb-export of Taxa (the reference)", exportRun.wall,
        exportRun.cpu, exportRun.peakMb);
    int status = 0;
    for (const int cpus : {0, 2}) {
        // The CPUs this process may use (fewer than the machine's under taskset).
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int mine = sched_getaffinity(0, sizeof allowed, &allowed) == 0
            ? CPU_COUNT(&allowed)
            : static_cast<int>(std::thread::hardware_concurrency());
        const std::string on
            = cpus == 0 ? "every CPU allowed (" + std::to_string(mine) + ")" : "2 CPUs (0-1)";
        const Run e = run({program, "-q", "--base", path}, empty, "/dev/null", cpus);
        const Run b = run({program, "-q", "--base", path}, batch, result, cpus);
        status |= e.status | b.status;
        std::printf("on %s:\n", on.c_str());
        std::printf("  %-38s %8.0f %8.0f %7.1f  %.2f x mdb-export (target <= 0.25 x); status %d\n",
            "empty batch", e.wall, e.cpu, e.peakMb, e.wall / exportRun.wall, e.status);
        std::printf("  %-38s %8.0f %8.0f %7.1f  %.2f x mdb-export (target <= 1.0 x); status %d\n",
            (std::to_string(count) + " names").c_str(), b.wall, b.cpu, b.peakMb,
            b.wall / exportRun.wall, b.status);
        std::printf("  %-38s %8.0f ms a name beyond the empty batch: %.1f us\n", "",
            b.wall - e.wall, (b.wall - e.wall) * 1000.0 / static_cast<double>(count));
        std::printf("  peak memory %.1f MB (target <= 150 MB at 1,000,000 names)\n",
            std::max(e.peakMb, b.peakMb));

        // The misspelt names found as the name they were made from.
        std::ifstream in(result);
        std::vector<std::string> rows;
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line))
            rows.push_back(line);
        std::size_t found = 0, anything = 0;
        for (const auto &[at, row] : misspelt) {
            if (at >= rows.size())
                continue;
            const std::vector<std::string> f = split(rows[at], "\t");
            if (f.size() < 3 || f[1] == "ninguno")
                continue;
            ++anything;
            for (const std::string &n : split(f[2], " | "))
                if (n == list[row]) {
                    ++found;
                    break;
                }
        }
        std::printf(
            "  misspelt: %zu of %zu found as their own name (%.2f %%, target >= 99.5 %%), %zu with "
            "some answer; %zu rows written\n",
            found, misspelt.size(),
            100.0 * static_cast<double>(found) / static_cast<double>(misspelt.size()), anything,
            rows.size());
    }
    std::filesystem::remove_all(dir);
    return status;
}
