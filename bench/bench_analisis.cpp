// How long the checker takes to read every name of a large list into its
// parts (analizarNombre, then the name's key), on one thread: the work the
// index does for each name when it is built. The list is loaded once; the
// reading is timed several times and the median printed.
//
// usage: bench_analisis [DATABASE [ROUNDS]]   (default ORV_LARGE_DATA/names-1m.mdb, 7)
#include "AnalisisNombre.h"
#include "ListaNombres.h"
#include "sql/Connection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : ORV_LARGE_DATA "/names-1m.mdb";
    const int rondas = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "missing %s\n", path.c_str());
        return 1;
    }
    orv::Connection conexion;
    conexion.Open("Provider=Microsoft.Jet.OLEDB.4.0; User ID=Admin; Data Source="
        + orv::quoteConnectionValue(path) + ";Jet OLEDB:Database Password=;");
    verificar::ListaNombres lista;
    lista.cargar(conexion);

    verificar::NombreAnalizado a;
    std::string clave;
    std::size_t suma = 0; // kept so that the reading is not optimised away
    std::vector<double> tiempos;
    for (int r = 0; r < rondas; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t f = 0; f < lista.size(); ++f) {
            verificar::analizarNombre(lista.nombre(f), a);
            a.clave(clave);
            suma += clave.size() + a.autoria.size();
        }
        tiempos.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(tiempos.begin(), tiempos.end());
    const double mediana = tiempos[tiempos.size() / 2];
    std::printf("list: %s, %zu names (%zu bytes read)\n", path.c_str(), lista.size(), suma);
    std::printf("  %-58s %10.1f %-4s  (target %s)\n", "read every name, one thread (median)",
        mediana, "ms", "<= 2/3 of 550 ns a name");
    std::printf("  %-58s %10.1f %-4s\n", "  a name",
        mediana * 1e6 / static_cast<double>(std::max<std::size_t>(1, lista.size())), "ns");
    return 0;
}
