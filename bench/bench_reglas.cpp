// How the checker's matching rules fare on a real list of about a million
// names, with cases made from the list itself (the measures of a held-out
// test, reproduced on this list):
//   - misspellings within the bound (one edit in an epithet of 4 letters or
//     more, never its first letter): found as themselves;
//   - short binomials (epithet of up to 8 letters) with the gender ending
//     changed: found as themselves;
//   - real names taken out of the list (1 in 200 of its keys, with every
//     entry that has the same words) and looked up bare: given another name
//     under a tipo other than parcial;
//   - verbatim strings made from entries (rank markers spelt otherwise or
//     left out, a year after the authorship, a qualifier, a subgenus,
//     capitals), and the bare canonical name with and without its rank
//     marker: their own entry found, a wrong one (under any tipo but
//     parcial and ambiguo);
//   - homonyms (entries with the same words) typed with their own
//     authorship, not as the list writes it (a year added): the entry whose
//     authorship it is, chosen.
//
// usage: bench_reglas [DATABASE [CASES]]   (default ORV_LARGE_DATA/names-1m.mdb, 2000)
#include "AnalisisNombre.h"
#include "Autoria.h"
#include "CadenaConexion.h"
#include "Comprobador.h"
#include "IndiceNombres.h"
#include "ListaNombres.h"
#include "UnaFalta.h"
#include "sql/Connection.h"

#include <QString>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using verificar::IndiceNombres;
using verificar::NombreAnalizado;

// The name's words with their rank markers, as written bare.
std::string desnudo(const NombreAnalizado &a, const std::vector<std::string> &epitetos)
{
    std::string out = a.genero;
    out[0] = static_cast<char>(out[0] - 32 * (out[0] >= 'a' && out[0] <= 'z'));
    for (std::size_t k = 0; k < epitetos.size(); ++k) {
        if (!a.rangos[k].empty())
            out += " " + a.rangos[k];
        out += " " + epitetos[k];
    }
    return out;
}

bool ascii(const std::string &s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\'')
            return false;
    return true;
}

void cifra(const char *que, std::size_t si, std::size_t de, const char *objetivo)
{
    std::printf("  %-62s %6.1f %%  (%zu of %zu; target %s)\n", que,
        de == 0 ? 0.0 : 100.0 * static_cast<double>(si) / static_cast<double>(de), si, de,
        objetivo);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : ORV_LARGE_DATA "/names-1m.mdb";
    const std::size_t casos = argc > 2 ? std::stoul(argv[2]) : 2000;
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "missing %s\n", path.c_str());
        return 1;
    }
    orv::Connection conexion;
    conexion.Open(CadenaConexion::construir(QString::fromLocal8Bit(path.c_str()), QString()));
    verificar::Comprobador comprobador;
    comprobador.cargar(conexion);
    verificar::ListaNombres lista;
    lista.cargar(conexion);
    const std::size_t n = lista.size();
    std::printf("list: %s, %zu names\n", path.c_str(), n);

    // Every entry read once, grouped by key.
    std::vector<NombreAnalizado> a(n);
    std::unordered_map<std::string, std::vector<std::uint32_t>> porClave;
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = verificar::analizarNombre(lista.nombre(i));
        if (a[i].valido())
            porClave[a[i].clave()].push_back(static_cast<std::uint32_t>(i));
    }
    const auto idsDe = [&](const std::vector<std::string> &fila) { return fila[2]; };
    const auto tiene = [&](const std::string &ids, std::int32_t id) {
        const std::string s = std::to_string(id);
        std::size_t p = 0;
        while ((p = ids.find(s, p)) != std::string::npos) {
            const bool antes = p == 0 || ids[p - 1] == ' ';
            const bool despues = p + s.size() == ids.size() || ids[p + s.size()] == ' ';
            if (antes && despues)
                return true;
            p += s.size();
        }
        return false;
    };
    // Found as itself: one of the entries with its words among those given.
    const auto comoSiMismo = [&](const std::vector<std::string> &fila, std::uint32_t i) {
        if (fila[0] == "ninguno" || fila[0] == "parcial")
            return false;
        for (const std::uint32_t f : porClave[a[i].clave()])
            if (tiene(idsDe(fila), lista.id(f)))
                return true;
        return false;
    };

    std::mt19937 rng(20261231);
    std::size_t mal = 0, malHallados = 0, genero = 0, generoHallados = 0;
    for (std::size_t intento = 0; (mal < casos || genero < casos) && intento < 50 * casos;
         ++intento) {
        const std::uint32_t i = static_cast<std::uint32_t>(rng() % n);
        const NombreAnalizado &x = a[i];
        if (!x.valido() || x.epitetos.size() != 1 || !x.rangos[0].empty() || x.hibrido
            || !x.formula.empty() || !ascii(x.clave()))
            continue;
        const std::string &e = x.epitetos[0];
        if (mal < casos && e.size() >= 4) {
            std::string otro = unaFalta(e, rng);
            if (!porClave.count(x.genero + " " + otro)) {
                ++mal;
                malHallados += comoSiMismo(comprobador.comprobar(desnudo(x, {otro})), i) ? 1 : 0;
            }
        }
        if (genero < casos && e.size() <= 8 && e.size() >= 4) {
            std::string otro;
            if (e.ends_with("us"))
                otro = e.substr(0, e.size() - 2) + "a";
            else if (e.ends_with("um"))
                otro = e.substr(0, e.size() - 2) + "us";
            else if (e.ends_with("a"))
                otro = e.substr(0, e.size() - 1) + "um";
            else if (e.ends_with("is"))
                otro = e.substr(0, e.size() - 2) + "e";
            else if (e.ends_with("e"))
                otro = e.substr(0, e.size() - 1) + "is";
            if (!otro.empty() && !porClave.count(x.genero + " " + otro)) {
                ++genero;
                generoHallados += comoSiMismo(comprobador.comprobar(desnudo(x, {otro})), i) ? 1 : 0;
            }
        }
    }
    cifra("misspellings within the bound found as themselves", malHallados, mal, ">= 99 %");
    cifra("short binomials, gender ending changed, found", generoHallados, genero, ">= 90 %");

    // Verbatim strings of every kind made from entries, and the bare
    // canonical name (with or without its rank marker).
    const auto variante = [&](std::uint32_t i, int k) {
        const NombreAnalizado &x = a[i];
        NombreAnalizado y = x;
        std::string autoria = x.autoria.empty() ? std::string() : " " + x.autoria;
        switch (k % 6) {
        case 0: // another spelling of the rank markers
            for (std::string &r : y.rangos)
                r = r == "subsp." ? "ssp" : r == "var." ? "variety" : r == "f." ? "forma" : r;
            break;
        case 1: // no rank marker
            for (std::string &r : y.rangos)
                r.clear();
            break;
        case 2: // a year after the authorship
            autoria += autoria.empty() ? "" : ", 1900";
            break;
        case 3: // a qualifier
            return "cf. " + desnudo(y, y.escritos) + autoria;
        case 4: // a subgenus
            return desnudo(y, y.escritos).insert(y.genero.size(), " (Subgenus)") + autoria;
        default: // capitals
        {
            std::string t = desnudo(y, y.escritos) + autoria;
            for (char &c : t)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            return t;
        }
        }
        return desnudo(y, y.escritos) + autoria;
    };
    const auto medir = [&](const char *que, const char *objetivo, auto hacer) {
        std::size_t hechos = 0, propios = 0, otros = 0;
        for (std::size_t intento = 0; hechos < casos && intento < 50 * casos; ++intento) {
            const std::uint32_t i = static_cast<std::uint32_t>(rng() % n);
            if (!a[i].valido() || a[i].autoria.empty() || !a[i].formula.empty()
                || !ascii(a[i].clave()))
                continue;
            ++hechos;
            const auto fila = comprobador.comprobar(hacer(i, static_cast<int>(hechos)));
            if (comoSiMismo(fila, i))
                ++propios;
            else if (fila[0] != "ninguno" && fila[0] != "parcial" && fila[0] != "ambiguo")
                ++otros;
        }
        char linea[160];
        std::snprintf(linea, sizeof linea, "%s: own entry", que);
        cifra(linea, propios, hechos, objetivo);
        std::snprintf(linea, sizeof linea, "%s: a wrong entry", que);
        cifra(linea, otros, hechos, "<= 1 %");
    };
    medir("verbatim variants", ">= 95 %", variante);
    medir("bare name with its rank marker", ">= 90 %",
        [&](std::uint32_t i, int) { return desnudo(a[i], a[i].escritos); });
    medir("bare name without rank marker", ">= 90 %", [&](std::uint32_t i, int) {
        NombreAnalizado y = a[i];
        for (std::string &r : y.rangos)
            r.clear();
        return desnudo(y, y.escritos);
    });

    // Homonyms told apart by their own authorship.
    std::size_t homonimos = 0, resueltos = 0;
    for (const auto &[clave, filas] : porClave) {
        if (filas.size() < 2 || homonimos >= casos)
            continue;
        for (const std::uint32_t i : filas) {
            const verificar::Autoria suya = verificar::leerAutoria(a[i].autoria);
            if (suya.vacia())
                continue;
            bool separa = true;
            for (const std::uint32_t j : filas)
                if (j != i
                    && verificar::acuerdoAutoria(suya, verificar::leerAutoria(a[j].autoria)) >= 3)
                    separa = false;
            if (!separa)
                continue;
            ++homonimos;
            const auto fila = comprobador.comprobar(
                desnudo(a[i], a[i].escritos) + " " + a[i].autoria + " 1900");
            resueltos += fila[2] == std::to_string(lista.id(i)) ? 1 : 0;
            break;
        }
    }
    cifra("homonyms typed with their own authorship: resolved", resueltos, homonimos, ">= 95 %");

    // Real names taken out of the list.
    verificar::ListaNombres sin;
    std::vector<std::uint32_t> fuera;
    std::unordered_map<std::string, bool> quitar;
    for (const auto &[clave, filas] : porClave)
        if (rng() % 200 == 0 && fuera.size() < casos && ascii(clave)) {
            quitar[clave] = true;
            fuera.push_back(filas.front());
        }
    for (std::size_t i = 0; i < n; ++i)
        if (!a[i].valido() || !quitar.count(a[i].clave()))
            sin.anadir(lista.nombre(i), lista.id(i));
    IndiceNombres indice;
    indice.construir(sin);
    std::size_t otro = 0;
    for (const std::uint32_t i : fuera) {
        const IndiceNombres::Resultado r = indice.buscar(desnudo(a[i], a[i].escritos));
        otro += r.paso == IndiceNombres::Paso::Exacto || r.paso == IndiceNombres::Paso::SinAutor
                || r.paso == IndiceNombres::Paso::Aproximado
            ? 1
            : 0;
    }
    cifra("real names absent from the list given another name", otro, fuera.size(), "<= 5 %");
    return 0;
}
