// Splits one input into rows as it is read, a piece at a time, so that a
// row is given as soon as its line has come and memory stays bounded
// whatever the input's size: one name per line, or the records of a
// CSV/TSV table as spreadsheets write them. Lines end with LF, CR LF or CR.
//
// The encoding is taken from the first bytes: a UTF-8 byte-order mark is
// skipped; UTF-16 and UTF-32 (by their byte-order mark, or UTF-16 without
// one by its zero bytes) are read through ICU into UTF-8; other input is
// read row by row as UTF-8 when its bytes are UTF-8, else as Windows-1252,
// and a row that is neither is given with its bad bytes as U+FFFD and a
// reason. Input whose first bytes are zeros that no such encoding explains
// is refused.
#pragma once

#include "OrigenBytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace verificar {

struct FilaEntrada {
    std::vector<std::string> campos; // UTF-8, at most LectorEntrada::kMaxColumnas
    std::string motivo; // why the row cannot be checked; empty when it can
    bool encabezado = false; // the table's header (or a one-column list's)
    bool masColumnas = false; // had more than kMaxColumnas fields: the rest dropped
};

class LectorEntrada {
public:
    enum class Modo {
        Lineas, // one name per line, quotes and delimiters as any character
        Tabla, // a table whose first row is its header
        Auto, // a table when the first line holds a delimiter, else lines
    };

    // The longest row read: the bytes past it are skipped to the row's end
    // and the row is given with no fields and a reason.
    static constexpr std::size_t kMaxFila = 1 << 20;
    // The most fields carried of a row.
    static constexpr std::size_t kMaxColumnas = 1000;

    // `delimitador` 0 for a table: taken from the first line, the one of
    // tab, ";", "," and "|" that occurs most often outside quotes (in that
    // order when as often); with none of them the table has one column.
    // `origen` must outlive the reader.
    // `nombre` is how messages call the input.
    LectorEntrada(
        OrigenBytes &origen, Modo modo, char delimitador = 0, std::string nombre = "la entrada");
    ~LectorEntrada();
    LectorEntrada(const LectorEntrada &) = delete;
    LectorEntrada &operator=(const LectorEntrada &) = delete;

    // Called before a read that has to wait for the input (a terminal or a
    // pipe with nothing in it yet), so that what is done can be written.
    void alEsperar(std::function<void()> f) { alEsperar_ = std::move(f); }

    // The next row, or false after the last. In table mode the first row is
    // the header; in Auto mode a one-column input's first line is a header
    // when it names a column of names (esEncabezadoDeNombres). A final line
    // end does not start another row; an empty line is a row with one empty
    // field. A quoted field ("...", with "" for a quote inside) may hold
    // delimiters and line ends; a quote that is not at the start of a field
    // is an ordinary character; a quote left open at the end of the input
    // makes that last row bad. Throws ErrorEntrada (with `nombre`) for input
    // that cannot be read or is refused, Interrumpido.
    bool siguiente(FilaEntrada &fila);

    // Known after the first row:
    bool tabla() const { return tabla_; }
    char delimitador() const { return delimitador_; }
    // "UTF-8", "Windows-1252", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE".
    const std::string &codificacion() const { return codificacion_; }
    bool conBom() const { return bom_; }
    bool conCrlf() const { return crlf_; }

    // Bytes of the input consumed so far, and its size (0 when unknown).
    std::uint64_t leidos() const { return leidos_; }
    std::uint64_t total() const { return origen_.tamano(); }

private:
    struct Conversor;
    void preparar();
    void cargar();
    bool hayDatos(); // bytes at pos_, reading as needed; false at the end
    void asegurar(std::size_t n);
    void detectarDelimitador();
    bool lineaCompleta() const;

    OrigenBytes &origen_;
    std::string nombre_;
    Modo modo_;
    bool tabla_;
    char delimitador_;
    std::function<void()> alEsperar_;
    std::unique_ptr<Conversor> conversor_;
    std::string buf_; // decoded bytes not yet consumed start at pos_
    std::size_t pos_ = 0;
    bool fin_ = false; // the source has ended
    bool preparado_ = false;
    bool primera_ = true;
    bool saltarLf_ = false; // the last row ended with CR: skip an LF after it
    bool convertido_ = false; // UTF-16/32 read into UTF-8
    std::string codificacion_ = "UTF-8";
    bool bom_ = false, crlf_ = false;
    std::uint64_t leidos_ = 0;
};

// Whether a header names the column of scientific names: "nombre", "nombre
// científico", "especie", "taxon", "scientificName" or "name", without
// counting accents, case, blanks or "_". Returns the rank of the match (0
// best) or -1.
int esEncabezadoDeNombres(const std::string &campo);

} // namespace verificar
