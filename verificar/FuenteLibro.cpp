/*
 * Recognises a workbook by its first bytes and passes its whole content to leerLibro. A file can
 * be peeked at, but a stream cannot be rewound, so the bytes taken from one that is no workbook
 * are put back in front by OrigenConInicio, which replaces the caller's source. An empty result
 * leaves the input to the text reader, while a workbook that cannot be read throws ErrorEntrada.
 */
#include "FuenteLibro.h"

#include <QFile>

#include <cstring>

namespace verificar {

namespace {

TablaLibro leer(std::string_view bytes, const std::string &nombre, const EleccionLibro &eleccion)
{
    try {
        return leerLibro(bytes, eleccion);
    } catch (const ErrorLibro &x) {
        throw ErrorEntrada("no se puede leer " + nombre + ": " + x.what());
    }
}

// The bytes already read, then the rest of the source.
class OrigenConInicio : public OrigenBytes {
public:
    OrigenConInicio(std::unique_ptr<OrigenBytes> resto, std::string inicio)
        : resto_(std::move(resto))
        , inicio_(std::move(inicio))
    {
    }
    std::size_t leer(char *destino, std::size_t n) override
    {
        // One call never joins the held bytes with the rest: with 10 held and n = 4, the calls
        // give 4, 4 and 2, and the next goes to `resto_`. The short count avoids waiting on the
        // source while there are bytes to give.
        if (pos_ < inicio_.size()) {
            const std::size_t k = std::min(n, inicio_.size() - pos_);
            std::memcpy(destino, inicio_.data() + pos_, k);
            pos_ += k;
            return k;
        }
        return resto_->leer(destino, n);
    }
    bool listo() override { return pos_ < inicio_.size() || resto_->listo(); }
    std::uint64_t tamano() const override { return resto_->tamano(); }

private:
    std::unique_ptr<OrigenBytes> resto_;
    std::string inicio_;
    std::size_t pos_ = 0;
};

} // namespace

std::optional<TablaLibro> libroDeFichero(
    const std::string &ruta, const std::string &nombre, const EleccionLibro &eleccion)
{
    QFile f(QString::fromLocal8Bit(ruta));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt; // told as the text reader tells it
    // peek does not move the position, so readAll below still starts at the first byte.
    const QByteArray cabeza = f.peek(8);
    if (!esLibro(std::string_view(cabeza.constData(), static_cast<std::size_t>(cabeza.size()))))
        return std::nullopt;
    // Checked before readAll, so that a file over the limit is never loaded.
    if (static_cast<std::uint64_t>(f.size()) > kMaxLibro)
        throw ErrorEntrada(nombre + " es una hoja de cálculo de más de 1 GiB");
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw ErrorEntrada("no se puede leer " + nombre);
    return leer(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), nombre,
        eleccion);
}

std::optional<TablaLibro> libroDeOrigen(
    std::unique_ptr<OrigenBytes> &origen, const std::string &nombre, const EleccionLibro &eleccion)
{
    // One read only, so that a line typed at a terminal is never waited on.
    constexpr std::size_t kTrozo = std::size_t(64) * 1024;
    std::string bytes(kTrozo, '\0');
    // Cut to what was read; otherwise the zero filler would be taken as content by esLibro, by the
    // appends below or by the text reader.
    bytes.resize(origen->leer(bytes.data(), bytes.size()));
    if (!esLibro(bytes)) {
        origen = std::make_unique<OrigenConInicio>(std::move(origen), std::move(bytes));
        return std::nullopt;
    }
    std::vector<char> trozo(kTrozo);
    // A read of 0 bytes ends the source. The sum is checked before each append, so `bytes` never
    // grows past kMaxLibro.
    for (std::size_t n; (n = origen->leer(trozo.data(), trozo.size())) > 0;) {
        if (bytes.size() + n > kMaxLibro)
            throw ErrorEntrada(nombre + " es una hoja de cálculo de más de 1 GiB");
        bytes.append(trozo.data(), n);
    }
    return leer(bytes, nombre, eleccion);
}

std::vector<std::string> encabezadoDeLibro(const TablaLibro &t)
{
    std::vector<std::string> c;
    // Gives one title per column up to `ancho`, also where the header row is shorter. With no
    // header, a width of 3 and the names in column 1 (from zero), the titles are "columna 1",
    // "nombre", "columna 3".
    for (std::size_t i = 0; i < t.ancho; ++i)
        c.push_back(t.conEncabezado && i < t.encabezado.size() ? t.encabezado[i]
                : i == t.columna                               ? std::string("nombre")
                                 : "columna " + std::to_string(i + 1));
    return c;
}

} // namespace verificar
