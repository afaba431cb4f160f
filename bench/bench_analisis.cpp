// How long the checker takes to read every name of a large list into its
// parts (analizarNombre, then the name's key), on one thread: the work the
// index does for each name when it is built. The list is loaded once; the
// reading is timed several times and the median printed: once in the list's
// order, reading the names where the database keeps them (as the index
// reads them: much of it is waiting for memory), once on the same names
// copied into one block in that order (the reading alone).
//
// usage: bench_analisis [DATABASE [ROUNDS]]   (default ORV_LARGE_DATA/names-1m.mdb, 7)
#include "AnalisisNombre.h"
#include "CadenaConexion.h"
#include "ListaNombres.h"
#include "sql/Connection.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double ms(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : ORV_LARGE_DATA "/names-1m.mdb";
    const int rondas = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "missing %s\n", path.c_str());
        return 1;
    }
    orv::Connection conexion;
    conexion.Open(CadenaConexion::construir(QString::fromLocal8Bit(path.c_str()), QString()));
    verificar::ListaNombres lista;
    lista.cargar(conexion);

    std::string bloque;
    std::vector<std::size_t> fin;
    for (std::size_t f = 0; f < lista.size(); ++f) {
        bloque += lista.nombre(f);
        fin.push_back(bloque.size());
    }
    verificar::NombreAnalizado a;
    std::string clave;
    std::size_t suma = 0; // kept so that the reading is not optimised away
    const auto leer = [&](std::string_view nombre) {
        verificar::analizarNombre(nombre, a);
        a.clave(clave);
        suma += clave.size() + a.autoria.size();
    };
    std::vector<double> enLista, enBloque;
    for (int r = 0; r < rondas; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (std::size_t f = 0; f < lista.size(); ++f)
            leer(lista.nombre(f));
        enLista.push_back(ms(t0));
        t0 = std::chrono::steady_clock::now();
        for (std::size_t f = 0, inicio = 0; f < fin.size(); inicio = fin[f++])
            leer(std::string_view(bloque).substr(inicio, fin[f] - inicio));
        enBloque.push_back(ms(t0));
    }
    const double n = static_cast<double>(std::max<std::size_t>(1, lista.size()));
    std::printf("list: %s, %zu names (%zu bytes read)\n", path.c_str(), lista.size(), suma);
    std::printf("  %-58s %10.1f %-4s  (target %s)\n",
        "read every name in the list's order (median)", mediana(enLista), "ms",
        "<= 2/3 of the old reading's");
    std::printf("  %-58s %10.1f %-4s\n", "  a name", mediana(enLista) * 1e6 / n, "ns");
    std::printf("  %-58s %10.1f %-4s  (target %s)\n", "read every name, copied into one block",
        mediana(enBloque), "ms", "<= 2/3 of the old reading's");
    std::printf("  %-58s %10.1f %-4s\n", "  a name", mediana(enBloque) * 1e6 / n, "ns");
    return 0;
}
