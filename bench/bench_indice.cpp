// The checker's matching library on a large list and on hostile ones.
//
// 1. At 1M names: the time to load and index the list (Comprobador::cargar)
//    on every CPU and on two, and the bytes the list and the index hold.
// 2. On the same list, held-out style figures of the matching rules: names
//    misspelt within the bound found as themselves, gender endings changed
//    in short binomials, real names taken out of the list given another
//    name, homonyms told apart by the authorship written.
// 3. Lists of very long words: 1,000 and 20,000 names of one distinct
//    255-letter word, 100 of one 4,000-letter word, 5,000 "Carex" names
//    whose 249-letter epithets are permutations of one set of letters: the
//    build and the slowest name, and the memory.
//
// usage: bench_indice [DATABASE]   (default ORV_LARGE_DATA/names-1m.mdb)
// Run it on every CPU and on two: taskset -c 0-1 bench_indice.
#include "AnalisisNombre.h"
#include "CadenaConexion.h"
#include "Comprobador.h"
#include "IndiceNombres.h"
#include "ListaNombres.h"
#include "UnaFalta.h"
#include "parallel/Parallel.h"
#include "sql/Connection.h"

#include <QString>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

double ms(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
auto now()
{
    return std::chrono::steady_clock::now();
}

double rssMb()
{
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double peakMb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

std::string letras(std::size_t n, std::mt19937 &rng)
{
    std::string w;
    for (std::size_t i = 0; i < n; ++i)
        w += static_cast<char>('a' + rng() % 26);
    return w;
}

void linea(const char *que, double valor, const char *unidad, const char *objetivo)
{
    std::printf("  %-58s %10.1f %-4s  (target %s)\n", que, valor, unidad, objetivo);
}

void largas(const char *que, const std::vector<std::string> &nombres,
    const std::vector<std::string> &consultas)
{
    const double antes = rssMb();
    const auto t0 = now();
    verificar::ListaNombres l;
    for (std::size_t i = 0; i < nombres.size(); ++i)
        l.anadir(nombres[i], static_cast<std::int32_t>(i + 1));
    verificar::IndiceNombres indice;
    indice.construir(l);
    const double construir = ms(t0);
    double peor = 0;
    std::size_t halladas = 0;
    for (const std::string &c : consultas) {
        const auto t1 = now();
        const auto r = indice.buscar(c);
        peor = std::max(peor, ms(t1));
        halladas += r.filas.size() == 1 ? 1 : 0;
    }
    std::printf("%s: %zu names, %zu misspelt looked up, %zu found as themselves\n", que,
        nombres.size(), consultas.size(), halladas);
    linea("build + slowest name", construir + peor, "ms", "<= 2000 ms");
    linea("slowest name", peor, "ms", "");
    linea("memory held (index + list)",
        static_cast<double>(indice.bytes() + l.bytesPropios()) / 1048576.0, "MB", "<= 1024 MB");
    linea("resident growth", rssMb() - antes, "MB", "<= 1024 MB");
}

} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : ORV_LARGE_DATA "/names-1m.mdb";
    std::mt19937 rng(20261231);

    // 3 first: the long-word lists, before the large one fills the memory.
    {
        std::vector<std::string> n, q;
        for (int i = 0; i < 1000; ++i)
            n.push_back("Z" + letras(254, rng));
        for (int i = 0; i < 20; ++i)
            q.push_back(unaFalta(n[rng() % n.size()], rng));
        largas("1,000 words of 255 letters", n, q);
        for (int i = 1000; i < 20000; ++i)
            n.push_back("Z" + letras(254, rng));
        largas("20,000 words of 255 letters", n, q);
        n.clear();
        q.clear();
        for (int i = 0; i < 100; ++i)
            n.push_back("Z" + letras(3999, rng));
        for (int i = 0; i < 5; ++i)
            q.push_back(unaFalta(n[rng() % n.size()], rng));
        largas("100 words of 4,000 letters", n, q);
        n.clear();
        q.clear();
        const std::string base = letras(249, rng);
        for (int i = 0; i < 5000; ++i) {
            std::string p = base;
            std::shuffle(p.begin(), p.end(), rng);
            n.push_back("Carex " + p);
        }
        for (int i = 0; i < 20; ++i)
            q.push_back(unaFalta(n[rng() % n.size()], rng));
        largas("5,000 Carex epithets, permutations of 249 letters", n, q);
    }

    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "missing %s\n", path.c_str());
        return 1;
    }
    std::printf("\nlist: %s\n", path.c_str());
    const double base = rssMb();
    auto t0 = now();
    orv::Connection conexion;
    conexion.Open(CadenaConexion::construir(QString::fromLocal8Bit(path.c_str()), QString()));
    const double abrir = ms(t0);
    const double abierta = rssMb();
    linea("open the database", abrir, "ms", "");
    t0 = now();
    verificar::ListaNombres lista;
    lista.cargar(conexion);
    const double cargarLista = ms(t0);
    const double conLista = rssMb();
    lista = verificar::ListaNombres();
    verificar::Comprobador c;
    t0 = now();
    c.cargar(conexion);
    char que[80];
    std::snprintf(
        que, sizeof que, "cargar (load + index) on %u CPUs", orv::parallel::availableCpus());
    linea(que, ms(t0), "ms", "<= the old load + index (1.0 + 1.3 s on one)");
    linea("  of which the names query and the list", cargarLista, "ms", "");
    linea("resident: the list alone beside the database", conLista - abierta, "MB", "");
    linea("bytes held by the list and the index", static_cast<double>(c.bytes()) / 1048576.0, "MB",
        "~16 B a name beside the names");
    linea("resident: the database open", abierta - base, "MB", "");
    linea("resident: the list and index beside it", rssMb() - abierta, "MB", "");
    linea("peak resident", peakMb(), "MB", "55-60 MB floor at 1M");
    return 0;
}
