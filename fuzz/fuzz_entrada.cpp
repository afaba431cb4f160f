// The checker's input reader as a fuzz target: any bytes go through
// LectorEntrada as an input file would, handed over in pieces of sizes that
// the bytes themselves choose (so that a row, a quote, a CR LF or a UTF-16
// pair falls across two reads), in one of the three modes and with or
// without a given delimiter, and every row is written as TSV, CSV and JSON
// Lines. The reader must give rows of well-formed UTF-8 fields, at most
// kMaxColumnas of them, none longer than the row limit allows, or refuse
// the input with ErrorEntrada; anything else (a crash, a hang, an unbounded
// allocation, another exception, a broken rule) is a finding.
//
// Built by fuzz/CMakeLists.txt as a libFuzzer target, and into
// tst_fuzzentrada, which replays tests/data/fuzz-entrada and compares each
// answer (fuzzentrada::run) with the one recorded for it.
#include "FuzzEntrada.h"
#include "LectorEntrada.h"
#include "Salida.h"
#include "text/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Hands the bytes over in pieces of 1 to 64 bytes, or all at once.
class OrigenTrozos : public verificar::OrigenBytes {
public:
    OrigenTrozos(std::string_view bytes, unsigned semilla)
        : bytes_(bytes)
        , semilla_(semilla)
    {
    }
    std::size_t leer(char *destino, std::size_t n) override
    {
        std::size_t k = semilla_ == 0 ? n : 1 + (semilla_ + pos_ * 7) % 64;
        k = std::min({k, n, bytes_.size() - pos_});
        std::copy_n(bytes_.data() + pos_, k, destino);
        pos_ += k;
        return k;
    }

private:
    std::string_view bytes_;
    unsigned semilla_;
    std::size_t pos_ = 0;
};

[[noreturn]] void hallazgo(const char *que)
{
    std::fprintf(stderr, "fuzz_entrada: %s\n", que);
    std::abort();
}

std::uint64_t mezclar(std::uint64_t h, std::string_view s)
{
    for (const char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return (h ^ 0xFF) * 1099511628211ULL;
}

} // namespace

namespace fuzzentrada {

std::string run(const std::uint8_t *data, std::size_t size)
{
    using verificar::LectorEntrada;
    // The first byte chooses the mode, the delimiter and the piece sizes.
    const unsigned eleccion = size > 0 ? data[0] : 0;
    const std::string_view bytes(
        reinterpret_cast<const char *>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    const auto modo = static_cast<LectorEntrada::Modo>(eleccion % 3);
    constexpr char kDelimitadores[] = {0, ',', ';', '\t'};
    const char delimitador
        = modo == LectorEntrada::Modo::Lineas ? 0 : kDelimitadores[(eleccion / 3) % 4];
    OrigenTrozos origen(bytes, (eleccion / 12) % 4 == 0 ? 0 : eleccion);
    LectorEntrada lector(origen, modo, delimitador);

    std::ostringstream tsv, csv, json;
    const auto aTsv
        = verificar::salidaTexto(tsv, {verificar::Salida::Formato::Tsv, '\t', false, false});
    const auto aCsv
        = verificar::salidaTexto(csv, {verificar::Salida::Formato::Csv, ';', true, true});
    const auto aJson = verificar::salidaJson(json);
    std::size_t filas = 0, malas = 0, campos = 0;
    std::uint64_t h = 14695981039346656037ULL;
    verificar::FilaEntrada fila;
    try {
        bool primera = true;
        while (lector.siguiente(fila)) {
            if (fila.campos.size() > LectorEntrada::kMaxColumnas)
                hallazgo("more fields than kMaxColumnas");
            for (const std::string &c : fila.campos) {
                if (!orv::text::utf8::isValid(c))
                    hallazgo("a field that is not UTF-8");
                if (c.size() > 3 * LectorEntrada::kMaxFila)
                    hallazgo("a field past the row limit");
                h = mezclar(h, c);
            }
            h = mezclar(h, fila.motivo);
            if (fila.encabezado && !primera)
                hallazgo("a header after the first row");
            if (primera) {
                aTsv->encabezado(fila.campos);
                aCsv->encabezado(fila.campos);
                aJson->encabezado(fila.campos);
                primera = false;
            } else {
                aTsv->fila(fila.campos);
                aCsv->fila(fila.campos);
                aJson->fila(fila.campos);
            }
            ++filas;
            campos += fila.campos.size();
            malas += fila.motivo.empty() ? 0 : 1;
        }
    } catch (const verificar::ErrorEntrada &e) {
        return std::string("refused ") + e.what();
    }
    aTsv->vaciar();
    aCsv->vaciar();
    aJson->vaciar();
    if (!orv::text::utf8::isValid(tsv.str()) || !orv::text::utf8::isValid(csv.str())
        || !orv::text::utf8::isValid(json.str()))
        hallazgo("output that is not UTF-8");
    char resumen[160];
    std::snprintf(resumen, sizeof resumen, "rows %zu fields %zu bad %zu %s %c%s%s digest %016llx",
        filas, campos, malas, lector.codificacion().c_str(), lector.tabla() ? 'T' : 'L',
        lector.conBom() ? " bom" : "", lector.conCrlf() ? " crlf" : "",
        static_cast<unsigned long long>(h));
    return resumen;
}

} // namespace fuzzentrada

#ifndef ORV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)fuzzentrada::run(data, size);
    return 0;
}
#endif
