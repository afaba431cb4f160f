/*
 * Turns a written name into rows of result text. cargar() has to run first: it fills the list, the
 * index and the connection slots, which later calls share. Both public lookups go through
 * buscar(), which refuses unusable text, finds the entries, sorts them and lets elegir() choose;
 * the callers then score, collect reasons and have describir() add what the database says. Apart
 * from the slots, each locked while it is queried, a lookup works on its own local data. A query
 * that fails during a lookup becomes a reason in the row and not an exception.
 */
#include "Comprobador.h"

#include "Eleccion.h"
#include "FormasNombre.h"
#include "jet/JetCollation.h"
#include "parallel/Parallel.h"
#include "text/Utf8.h"

#include <algorithm>
#include <atomic>

namespace verificar {

namespace {

constexpr std::size_t kMaxNombre = 255; // the longest text a name of the list can hold

// Positions in a result row. The order must match the names in columnas(), or values land under
// the wrong heading; kColumnas stays last because it gives the row its size.
enum Columna : std::size_t {
    kTipo,
    kNombreEncontrado,
    kId,
    kEstatus,
    kNombresCorrectos,
    kFamilia,
    kDistancia,
    kPuntuacion,
    kCalificador,
    kMotivo,
    kColumnas
};

using Paso = IndiceNombres::Paso;

// Empty parts still get their separator: {"", "x"} joined by "; " gives "; x", which describir()
// has to trim. An empty list gives an empty string.
std::string unir(const std::vector<std::string> &partes, const char *entre = " | ")
{
    std::string out;
    for (std::size_t i = 0; i < partes.size(); ++i) {
        if (i > 0)
            out += entre;
        out += partes[i];
    }
    return out;
}

// Counts steps of the UTF-8 reader rather than bytes, so a two-byte "é" is one character. The loop
// ends only because next() moves `pos` forward.
std::size_t caracteres(std::string_view s)
{
    std::size_t n = 0, pos = 0;
    while (pos < s.size()) {
        orv::text::utf8::next(s, pos);
        ++n;
    }
    return n;
}

// Never gives "ambiguo": that depends on how many entries are left, which comprobar() decides.
const char *tipoDe(Paso p)
{
    switch (p) {
    case Paso::Exacto:
        return "exacto";
    case Paso::SinAutor:
        return "sin_autor";
    case Paso::Aproximado:
        return "aproximado";
    case Paso::Parcial:
        return "parcial";
    case Paso::Ninguno:
        break;
    }
    return "ninguno";
}

// How sure the match of one entry is, 0 to 100: by the step that found it,
// the edits, the authorship's agreement and whether the rank markers agree.
int puntuar(Paso paso, int distancia, std::size_t fuera, const Candidato &c)
{
    int p = 0;
    switch (paso) {
    // Returned before any adjustment, so neither the authorship nor the rank can lower an exact
    // match.
    case Paso::Exacto:
        return 100;
    case Paso::SinAutor:
        p = 90;
        break;
    case Paso::Aproximado:
        p = distancia <= 1 ? 80 : 65;
        break;
    case Paso::Parcial:
        // Up to one word left out gives 40, two give 30, three give 20. The test for zero keeps
        // the unsigned subtraction from wrapping round.
        p = 40 - 10 * static_cast<int>(fuera > 0 ? fuera - 1 : 0);
        break;
    case Paso::Ninguno:
        return 0;
    }
    // Nothing to compare (-1) reads the first cell and changes nothing; disagreement (0) costs 20;
    // full agreement (3) adds 8. A match without author thus scores 70 when the authorships
    // disagree and 98 when they agree.
    static constexpr int kPorAcuerdo[] = {0, -20, -5, 0, 8}; // by acuerdo + 1
    p += kPorAcuerdo[std::clamp(c.acuerdo, -1, 3) + 1];
    if (!c.rangoIgual)
        p -= 15;
    // Keeps 100 for exact matches and 0 for no match. Three words missing, a wrong author and a
    // wrong rank make 20 - 20 - 15 = -15, which becomes 1.
    return std::clamp(p, 1, 99);
}

std::string motivoAmbiguo(Paso p)
{
    switch (p) {
    case Paso::Exacto:
        return "varios nombres con el mismo texto";
    case Paso::SinAutor:
        return "varios nombres iguales sin autor";
    case Paso::Aproximado:
        return "varios nombres a la misma distancia";
    default:
        return "varios nombres para la parte encontrada";
    }
}

// `regla` is the text elegir() gives, compared letter by letter, accent included. "autoría" is the
// one rule given the feminine article; another feminine rule would need its own case.
std::string motivoRegla(const std::string &regla)
{
    if (regla == "estatus")
        return "elegido por el estatus: el nombre correcto";
    return "elegido por " + std::string(regla == "autoría" ? "la " : "el ") + regla;
}

} // namespace

// The queries of the threads whose number modulo the connections' count is
// the same: the connection (the one loaded, for the first; else one of its
// own over the same tables) and the entries read through it.
struct Comprobador::PorHilo {
    // Held for a whole query, since threads whose numbers fall on the same slot share its
    // connection and its entries.
    std::mutex cerrojo;
    // Null in the first slot, whose connection belongs to the caller. Declared before `fichas` so
    // that it is destroyed after it: the reader is built on this connection.
    std::unique_ptr<orv::Connection> propia;
    // Null when the slot's connection could not be opened; ficha() then turns to the first slot.
    std::unique_ptr<FichaNombre> fichas;
};

namespace {

constexpr unsigned kConexiones = orv::parallel::kMaxThreads;

// This thread's number, given on its first query.
unsigned numeroDeHilo()
{
    // One counter for the whole process, not for each Comprobador. Relaxed order is enough because
    // the numbers only have to differ.
    static std::atomic<unsigned> siguiente{0};
    thread_local const unsigned numero = siguiente.fetch_add(1, std::memory_order_relaxed);
    return numero;
}

} // namespace

// `eleccion.quedan` holds positions in `candidatos`, not rows of the list, so the candidates must
// not be reordered once the choice is made.
struct Comprobador::Busqueda {
    NombreAnalizado escrito;
    IndiceNombres::Resultado resultado;
    std::vector<Candidato> candidatos;
    Eleccion eleccion;
};

Comprobador::Comprobador() = default;

// Defined here, where PorHilo is complete: the unique_ptr to its array could not be destroyed from
// the header.
Comprobador::~Comprobador() = default;

const std::vector<std::string> &Comprobador::columnas()
{
    static const std::vector<std::string> nombres = {"tipo", "nombre_encontrado", "id", "estatus",
        "nombres_correctos", "familia", "distancia", "puntuacion", "calificador", "motivo"};
    return nombres;
}

const std::string &Comprobador::ayuda()
{
    static const std::string texto
        = "Cada nombre se lee en sus partes: género, subgénero entre paréntesis, epítetos,\n"
          "indicadores de rango en cualquier grafía (subsp., ssp., subspec., var., variety,\n"
          "subvar., f., fo., fm., forma, subf., nothosubsp., nothovar., convar., prol.,\n"
          "agamosp., subg., sect., subsect., ser., nothosect.), el signo de híbrido (×, x o\n"
          "X; también fórmulas como «Rosa canina × gallica»), los calificadores (cf., aff.,\n"
          "sp., spp., sp. nov., s.l., s.str., agg.) y la autoría (ex, in, et, &, años,\n"
          "partículas, f. de filius). Se busca, en este orden: el texto exacto (sin contar\n"
          "mayúsculas ni blancos repetidos); las palabras sin autoría, rango ni signos\n"
          "diacríticos; con faltas, palabra por palabra según la palabra de la lista\n"
          "(ninguna hasta 3 letras, 1 hasta 10 y 2 más allá; un cambio de terminación de\n"
          "género cuenta 1); y, si no, la especie o el género sin las palabras que faltan\n"
          "(parcial). Entre varios deciden la autoría escrita, el rango, el signo de\n"
          "híbrido, el calificador y, sin autoría, el nombre correcto.\n"
          "\n"
          "Columnas de resultado: tipo (exacto, sin_autor, aproximado, parcial, ninguno o\n"
          "ambiguo), nombre_encontrado, id, estatus, nombres_correctos, familia, distancia,\n"
          "puntuacion (de 0 a 100: lo seguro que es el resultado), calificador y motivo\n"
          "(qué regla decidió, qué palabras faltan, por qué no se pudo verificar).\n";
    return texto;
}

// Also the starting point of ordinary rows, which call it with an empty reason and overwrite what
// they know. Columns nobody fills stay empty, and the row still has its full width.
std::vector<std::string> Comprobador::sinComprobar(const std::string &motivo)
{
    std::vector<std::string> r(kColumnas);
    r[kTipo] = "ninguno";
    r[kPuntuacion] = "0";
    r[kMotivo] = motivo;
    return r;
}

void Comprobador::cargar(orv::Connection &conexion, unsigned hilos)
{
    conexion_ = &conexion;
    const unsigned cuantas = hilos == 0 ? orv::parallel::threadBudget() + 1 : hilos;
    // At least 1, because ficha() takes the thread's number modulo this count. With `hilos` 4
    // there are four slots and three connections to open.
    conexiones_ = std::clamp(cuantas, 1U, kConexiones);
    porHilo_ = std::make_unique<PorHilo[]>(conexiones_);
    porHilo_[0].fichas = std::make_unique<FichaNombre>(conexion);
    lista_.cargar(conexion);
    indice_.construir(lista_, hilos);
    // The other connections now, while nothing else uses the first: a
    // table read on use is shared only once read.
    for (unsigned k = 1; k < conexiones_; ++k) {
        try {
            auto propia = std::make_unique<orv::Connection>();
            propia->OpenSharing(conexion);
            porHilo_[k].fichas = std::make_unique<FichaNombre>(*propia);
            // Moving the pointer leaves the Connection where it is, so the reader made on the line
            // above stays valid. Were that line to throw, the slot would stay empty and the
            // connection be closed.
            porHilo_[k].propia = std::move(propia);
        } catch (const std::exception &) {
            // Without a connection of its own, its threads query through
            // the first one.
        }
    }
}

Ficha Comprobador::ficha(std::uint32_t fila) const
{
    // Thread number 9 with 4 slots uses slot 1. `fichas` can be tested before locking because only
    // cargar() sets it.
    PorHilo *c = &porHilo_[numeroDeHilo() % conexiones_];
    if (!c->fichas)
        c = &porHilo_[0];
    const std::lock_guard<std::mutex> cerrojo(c->cerrojo);
    // The entry is returned by value, and the result is made before the lock is released.
    return c->fichas->leer(lista_.id(fila));
}

// A refusal is told by a filled `rechazo`, in which case the search returned is empty; callers
// must test it first.
Comprobador::Busqueda Comprobador::buscar(
    std::string_view nombre, std::vector<std::string> &rechazo) const
{
    Busqueda b;
    if (formas::normalizarBlancos(nombre).empty()) {
        rechazo = sinComprobar("el nombre está vacío");
        return b;
    }
    // Counted on the text as written, repeated blanks included: 255 characters pass and 256 are
    // refused, before any parsing or lookup.
    if (caracteres(nombre) > kMaxNombre) {
        rechazo
            = sinComprobar("el nombre tiene más de " + std::to_string(kMaxNombre) + " caracteres");
        return b;
    }
    b.escrito = analizarNombre(nombre);
    b.resultado = indice_.buscar(nombre, b.escrito);
    for (const std::uint32_t fila : b.resultado.filas) {
        Candidato c;
        c.fila = fila;
        // The list's name goes through the same parser as the written one, so that their parts can
        // be compared.
        c.analizado = analizarNombre(lista_.nombre(fila));
        b.candidatos.push_back(std::move(c));
    }
    // In the engine's name order, as the window lists them.
    const orv::JetCollation &orden = orv::JetCollation::general();
    // Sorted before elegir(), whose result refers to positions. Names that compare equal are
    // ordered by row, which keeps the output the same from run to run.
    std::sort(
        b.candidatos.begin(), b.candidatos.end(), [&](const Candidato &x, const Candidato &y) {
            const int c = orden.compare(lista_.nombre(x.fila), lista_.nombre(y.fila));
            return c != 0 ? c < 0 : x.fila < y.fila;
        });
    b.eleccion = elegir(b.escrito, b.candidatos, [this](std::uint32_t fila) {
        try {
            return ficha(fila).estatus;
        } catch (const std::exception &) {
            // A failed query counts as status 0, so the choice goes on instead of losing the name.
            // The type is spelled out because both returns of the lambda must agree.
            return std::int16_t{0};
        }
    });
    return b;
}

void Comprobador::describir(
    const std::vector<std::uint32_t> &filas, std::vector<std::string> &r) const
{
    std::vector<std::string> nombres, ids, estatus, familias;
    try {
        for (const std::uint32_t fila : filas) {
            const Ficha f = ficha(fila);
            nombres.emplace_back(lista_.nombre(fila));
            ids.push_back(std::to_string(lista_.id(fila)));
            estatus.push_back(f.textoEstatus());
            familias.push_back(f.familia);
            // Filled for a single entry only: the correct names of several, joined together, could
            // not be told apart by entry.
            if (filas.size() == 1)
                r[kNombresCorrectos] = unir(f.nombresCorrectos);
        }
    } catch (const std::exception &) {
        // With no earlier reason the join begins with "; ", which the next lines cut off.
        r[kMotivo] = unir({r[kMotivo], "no se pudo consultar el nombre en la base de datos"}, "; ");
        if (r[kMotivo].starts_with("; "))
            r[kMotivo].erase(0, 2);
        // The failure may come at the second of three entries, leaving the lists half filled.
        // Names and ids are built again from the list in memory; status and family are emptied,
        // since a partial list would not line up with the ids.
        nombres.clear();
        ids.clear();
        for (const std::uint32_t fila : filas) {
            nombres.emplace_back(lista_.nombre(fila));
            ids.push_back(std::to_string(lista_.id(fila)));
        }
        estatus.clear();
        familias.clear();
        r[kNombresCorrectos].clear();
    }
    r[kNombreEncontrado] = unir(nombres);
    r[kId] = unir(ids);
    r[kEstatus] = unir(estatus);
    r[kFamilia] = unir(familias);
}

namespace {

// The reasons of a row that are not the choice's.
std::vector<std::string> motivosDe(
    const IndiceNombres::Resultado &res, const NombreAnalizado &escrito, const Candidato *c)
{
    std::vector<std::string> m;
    // Added even when nothing was found, so a "ninguno" row shows that the search stopped early.
    if (res.agotado)
        m.push_back("demasiados nombres parecidos: la búsqueda aproximada se detuvo en su límite");
    if (res.paso == Paso::Parcial) {
        std::vector<std::string> f;
        for (const std::string &w : res.fuera)
            f.push_back("«" + w + "»");
        m.push_back("encontrado sin " + unir(f, ", ") + ": el nombre completo no está en la lista");
    }
    if (c != nullptr && !c->rangoIgual) {
        std::vector<std::string> a, b;
        for (const std::string &r : escrito.rangos)
            if (!r.empty())
                a.push_back(r);
        for (const std::string &r : c->analizado.rangos)
            if (!r.empty())
                b.push_back(r);
        m.push_back("el rango escrito (" + unir(a, " ") + ") no es el de la lista ("
            + (b.empty() ? std::string("ninguno") : unir(b, " ")) + ")");
    }
    // Only 0 is a disagreement; -1 means that one side has no authorship and gives no reason.
    if (c != nullptr && c->acuerdo == 0)
        m.push_back("la autoría escrita no es la de la lista");
    return m;
}

} // namespace

std::vector<std::string> Comprobador::comprobar(std::string_view nombre) const
{
    std::vector<std::string> rechazo;
    const Busqueda b = buscar(nombre, rechazo);
    if (!rechazo.empty())
        return rechazo;
    std::vector<std::string> r = sinComprobar(std::string());
    r[kCalificador] = b.escrito.calificador;
    const IndiceNombres::Resultado &res = b.resultado;
    // The row keeps the type "ninguno" and the score 0 it started with.
    if (res.filas.empty()) {
        r[kMotivo] = unir(motivosDe(res, b.escrito, nullptr), "; ");
        return r;
    }
    const std::vector<std::size_t> &quedan = b.eleccion.quedan;
    const bool ambiguo = quedan.size() > 1;
    std::vector<std::string> motivo;
    r[kTipo] = ambiguo ? "ambiguo" : tipoDe(res.paso);
    int puntos = 0;
    // The best score among the entries left stands for the row.
    for (const std::size_t k : quedan)
        puntos
            = std::max(puntos, puntuar(res.paso, res.distancia, res.fuera.size(), b.candidatos[k]));
    if (ambiguo) {
        motivo.push_back(motivoAmbiguo(res.paso));
        // The score is shared among the entries: two at 90 give 45, two exact ones give 50. The
        // cast keeps the division signed.
        puntos /= static_cast<int>(quedan.size());
    } else if (!b.eleccion.regla.empty()) {
        motivo.push_back(motivoRegla(b.eleccion.regla));
        if (b.eleccion.regla == "estatus")
            puntos -= 5;
    }
    // An ambiguous row passes no entry, so the reasons about rank and authorship, which concern a
    // single one, are left out. Otherwise front() needs elegir() to have left at least one
    // candidate.
    const std::vector<std::string> otros
        = motivosDe(res, b.escrito, ambiguo ? nullptr : &b.candidatos[quedan.front()]);
    motivo.insert(motivo.end(), otros.begin(), otros.end());
    r[kMotivo] = unir(motivo, "; ");
    // Dividing or subtracting can reach 0, which is kept for names not found.
    r[kPuntuacion] = std::to_string(std::max(puntos, 1));
    if (res.paso == Paso::Aproximado)
        r[kDistancia] = std::to_string(res.distancia);
    std::vector<std::uint32_t> filas;
    filas.reserve(quedan.size());
    for (const std::size_t k : quedan)
        filas.push_back(b.candidatos[k].fila);
    // Comes after the reason is stored, because describir() may add to it; in the opposite order
    // its message would be overwritten.
    describir(filas, r);
    return r;
}

std::vector<std::vector<std::string>> Comprobador::comprobarTodas(std::string_view nombre) const
{
    std::vector<std::string> rechazo;
    const Busqueda b = buscar(nombre, rechazo);
    if (!rechazo.empty())
        return {rechazo};
    std::vector<std::vector<std::string>> filas;
    // Goes through the candidates in name order and ignores the choice, so scores are neither
    // divided among entries nor lowered for the status rule.
    for (const Candidato &c : b.candidatos) {
        std::vector<std::string> r = sinComprobar(std::string());
        r[kTipo] = tipoDe(b.resultado.paso);
        r[kCalificador] = b.escrito.calificador;
        r[kPuntuacion] = std::to_string(
            puntuar(b.resultado.paso, b.resultado.distancia, b.resultado.fuera.size(), c));
        if (b.resultado.paso == Paso::Aproximado)
            r[kDistancia] = std::to_string(b.resultado.distancia);
        r[kMotivo] = unir(motivosDe(b.resultado, b.escrito, &c), "; ");
        describir({c.fila}, r);
        filas.push_back(std::move(r));
    }
    // Gives a name without entries one row, so that it does not vanish from the output.
    if (filas.empty()) {
        std::vector<std::string> r
            = sinComprobar(unir(motivosDe(b.resultado, b.escrito, nullptr), "; "));
        r[kCalificador] = b.escrito.calificador;
        filas.push_back(std::move(r));
    }
    return filas;
}

} // namespace verificar
