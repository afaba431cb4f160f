/*
 * Builds each row in a buffer that is reused from row to row, escaping field by field for the
 * chosen format, and writes it to the stream in one piece.
 */
#include "Salida.h"

namespace verificar {

void Salida::fila(const std::vector<std::string> &campos)
{
    linea_.clear();
    for (std::size_t i = 0; i < campos.size(); ++i) {
        const std::string &c = campos[i];
        if (formato_ == Formato::Tsv) {
            if (i > 0)
                linea_ += '\t';
            for (const char ch : c)
                linea_ += (ch == '\t' || ch == '\n' || ch == '\r') ? ' ' : ch;
            continue;
        }
        if (i > 0)
            linea_ += ',';
        // Quotes only where needed: the field a "b" is written as "a ""b""", while plain text
        // passes unchanged.
        const bool comillas = c.find_first_of(",\"\r\n") != std::string::npos
            || (!c.empty() && (c.front() == ' ' || c.back() == ' '));
        if (!comillas) {
            linea_ += c;
            continue;
        }
        linea_ += '"';
        for (const char ch : c) {
            if (ch == '"')
                linea_ += '"';
            linea_ += ch;
        }
        linea_ += '"';
    }
    linea_ += '\n';
    out_ << linea_;
}

} // namespace verificar
