#include "Salida.h"

#include <cerrno>

#include "text/Escape.h"

namespace verificar {

namespace {

class SalidaTexto : public Salida {
public:
    SalidaTexto(std::ostream &out, const Estilo &estilo)
        : out_(out)
        , estilo_(estilo)
    {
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
    bool vaciar() override
    {
        escribir();
        if (out_) {
            errno = 0;
            out_.flush();
            anotar();
        }
        return static_cast<bool>(out_);
    }
    int error() const override { return error_; }

private:
    void campo(const std::string &c);

    std::ostream &out_;
    Estilo estilo_;
    // Writes the buffer out; the first failure's errno is kept.
    void escribir()
    {
        if (out_) {
            errno = 0;
            out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
            anotar();
        }
        buffer_.clear();
    }
    void anotar()
    {
        if (!out_ && error_ == 0)
            error_ = errno;
    }
    int error_ = 0;
    std::string buffer_, limpio_;
};

void SalidaTexto::campo(const std::string &c)
{
    limpio_.clear();
    if (orv::text::looksLikeFormula(c))
        limpio_ += '\'';
    orv::text::appendEscapingControls(c, limpio_);
    if (estilo_.formato == Formato::Tsv) {
        for (const char ch : limpio_)
            buffer_ += (ch == '\t' || ch == '\n' || ch == '\r') ? ' ' : ch;
        return;
    }
    const char d = estilo_.delimitador;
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
    if (buffer_.size() >= 1 << 16)
        escribir();
}

} // namespace

std::unique_ptr<Salida> salidaTexto(std::ostream &out, const Salida::Estilo &estilo)
{
    return std::make_unique<SalidaTexto>(out, estilo);
}

} // namespace verificar
