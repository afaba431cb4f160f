/*
 * Writes each row as a JSON object on a line of its own. `encabezado` must come first: it prepares
 * the keys that `fila` then pairs with the fields by position. Rows gather in the base class's
 * buffer until it is large or `vaciar` is called.
 */
#include "Salida.h"
#include "SalidaEnFlujo.h"

#include <set>

namespace verificar {

namespace {

void cadena(const std::string &s, std::string &out)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

class SalidaJson : public SalidaEnFlujo {
public:
    explicit SalidaJson(std::ostream &out)
        : SalidaEnFlujo(out)
    {
    }
    void encabezado(const std::vector<std::string> &campos) override
    {
        std::set<std::string> vistas;
        for (std::size_t i = 0; i < campos.size(); ++i) {
            std::string clave = campos[i];
            // Names "a", "a", "" give the keys "a", "a_2" and "columna_3".
            if (clave.empty() || vistas.count(clave))
                clave += (clave.empty() ? "columna_" : "_") + std::to_string(i + 1);
            vistas.insert(clave);
            claves_.emplace_back();
            cadena(clave, claves_.back());
            claves_.back() += ':';
        }
    }
    void fila(const std::vector<std::string> &campos) override
    {
        buffer_ += '{';
        // The header sets the number of members: a missing field is written as "", and one beyond
        // the header is dropped.
        for (std::size_t i = 0; i < claves_.size(); ++i) {
            if (i > 0)
                buffer_ += ',';
            buffer_ += claves_[i];
            cadena(i < campos.size() ? campos[i] : std::string(), buffer_);
        }
        buffer_ += "}\n";
        escribirSiLleno();
    }

private:
    std::vector<std::string> claves_;
};

} // namespace

std::unique_ptr<Salida> salidaJson(std::ostream &out)
{
    return std::make_unique<SalidaJson>(out);
}

} // namespace verificar
