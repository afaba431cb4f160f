// Where the result rows go: a header, then one row per input row, each a
// list of UTF-8 fields. Text tables (TSV/CSV, Salida.cpp) and JSON
// Lines (SalidaJson.cpp) stand behind this one interface, so that another
// kind of output (a workbook) can stand beside them.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace verificar {

class Salida {
public:
    enum class Formato { Tsv, Csv, Json, Xlsx }; // Xlsx: SalidaLibro.h

    // How a text table is written, as the user's spreadsheet reads it.
    struct Estilo {
        Formato formato = Formato::Tsv;
        char delimitador = ','; // CSV only; TSV uses tab
        bool bom = false; // a UTF-8 byte-order mark first
        bool crlf = false; // CR LF line ends instead of LF
    };

    virtual ~Salida() = default;
    // The column names, once, before any row.
    virtual void encabezado(const std::vector<std::string> &campos) = 0;
    // One row: as many fields as the header, or fewer (the rest empty).
    virtual void fila(const std::vector<std::string> &campos) = 0;
    // Hands what is buffered to the stream and flushes it. False once a
    // write has failed.
    virtual bool vaciar() = 0;
    // The system's error number (errno) of the first write that failed, 0
    // when none did or it is not known.
    virtual int error() const { return 0; }
};

// TSV or CSV. TSV has no quoting: a tab, CR or LF inside a field is written
// as a blank. CSV quotes a field that holds the delimiter, a quote, a line
// end or blanks at its ends, doubling the quotes inside. In both, other
// control characters are written as "\xHH", and a field that a spreadsheet
// would take for a formula (text beginning with "=", "+", "-" or "@") gets
// an apostrophe before it, which spreadsheets show as text.
std::unique_ptr<Salida> salidaTexto(std::ostream &out, const Salida::Estilo &estilo);

// JSON Lines: one object per row, the header's names as keys (an empty or
// repeated name gets its column number after it), every value a string
// holding the text as it is.
std::unique_ptr<Salida> salidaJson(std::ostream &out);

} // namespace verificar
