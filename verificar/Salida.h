// Writes the result rows to standard output as TSV or CSV, in UTF-8, one
// line (LF) per row.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace verificar {

class Salida {
public:
    enum class Formato { Tsv, Csv };

    Salida(std::ostream &out, Formato formato)
        : out_(out)
        , formato_(formato)
    {
    }

    // One row. TSV has no quoting, so a tab, CR or LF inside a field is
    // written as a blank; CSV quotes a field that holds a comma, a quote, a
    // line end or blanks at its ends, doubling the quotes inside.
    void fila(const std::vector<std::string> &campos);

private:
    std::ostream &out_;
    Formato formato_;
    std::string linea_;
};

} // namespace verificar
