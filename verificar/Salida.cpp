/*
 * Turns rows into TSV or CSV text in the buffer inherited from SalidaEnFlujo. The header goes
 * through `fila` too, so its names are escaped and quoted like other fields. `fila` lets the base
 * write the buffer out once it is large; what remains reaches the stream only through `vaciar`,
 * which the caller must call at the end.
 */
#include "Salida.h"
#include "SalidaEnFlujo.h"

#include "text/Escape.h"

namespace verificar {

namespace {

class SalidaTexto : public SalidaEnFlujo {
public:
    SalidaTexto(std::ostream &out, const Estilo &estilo)
        : SalidaEnFlujo(out)
        , estilo_(estilo)
    {
        // Set once here, so that `fila` can join the fields of both formats alike.
        if (estilo_.formato == Formato::Tsv)
            estilo_.delimitador = '\t';
    }
    void encabezado(const std::vector<std::string> &campos) override
    {
        if (estilo_.bom)
            buffer_ += "\xEF\xBB\xBF";
        fila(campos);
    }
    void fila(const std::vector<std::string> &campos) override;

private:
    void campo(const std::string &c);

    Estilo estilo_;
    std::string limpio_;
};

void SalidaTexto::campo(const std::string &c)
{
    limpio_.clear();
    // Added before the quoting is decided, so that in CSV the apostrophe ends up inside the
    // quotes.
    if (orv::text::looksLikeFormula(c))
        limpio_ += '\'';
    orv::text::appendEscapingControls(c, limpio_);
    if (estilo_.formato == Formato::Tsv) {
        for (const char ch : limpio_)
            buffer_ += (ch == '\t' || ch == '\n' || ch == '\r') ? ' ' : ch;
        return;
    }
    const char d = estilo_.delimitador;
    // Judged on the escaped text, which is what gets written. A field a"b comes out as "a""b".
    const bool comillas = limpio_.find_first_of("\"\r\n") != std::string::npos
        || limpio_.find(d) != std::string::npos
        || (!limpio_.empty() && (limpio_.front() == ' ' || limpio_.back() == ' '));
    if (!comillas) {
        buffer_ += limpio_;
        return;
    }
    buffer_ += '"';
    for (const char ch : limpio_) {
        if (ch == '"')
            buffer_ += '"';
        buffer_ += ch;
    }
    buffer_ += '"';
}

void SalidaTexto::fila(const std::vector<std::string> &campos)
{
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (i > 0)
            buffer_ += estilo_.delimitador;
        campo(campos[i]);
    }
    buffer_ += estilo_.crlf ? "\r\n" : "\n";
    escribirSiLleno();
}

} // namespace

std::unique_ptr<Salida> salidaTexto(std::ostream &out, const Salida::Estilo &estilo)
{
    return std::make_unique<SalidaTexto>(out, estilo);
}

} // namespace verificar
