#include "ArchivoZip.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace verificar {

namespace {
constexpr qint64 kTrozo = 64 * 1024;
const std::string kDanado = "el archivo de la hoja de cálculo está dañado";
} // namespace

ArchivoZip::ArchivoZip(std::string_view bytes)
    : datos_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))
{
    buffer_.setBuffer(&datos_);
    zip_ = std::make_unique<QuaZip>(&buffer_);
    if (!zip_->open(QuaZip::mdUnzip))
        throw ErrorLibro(kDanado);
    if (zip_->getEntriesCount() < 0 || zip_->getEntriesCount() > kMaxEntradas)
        throw ErrorLibro("el archivo de la hoja de cálculo tiene demasiadas partes");
}

ArchivoZip::~ArchivoZip()
{
    zip_->close();
}

bool ArchivoZip::tiene(const QString &entrada)
{
    return zip_->setCurrentFile(entrada, QuaZip::csSensitive);
}

void ArchivoZip::leer(
    const QString &entrada, qint64 maximo, const std::function<void(const QByteArray &)> &trozo)
{
    if (!zip_->setCurrentFile(entrada, QuaZip::csSensitive))
        throw ErrorLibro(
            "al archivo de la hoja de cálculo le falta una parte: " + entrada.toStdString());
    QuaZipFileInfo64 info;
    if (!zip_->getCurrentFileInfo(&info))
        throw ErrorLibro(kDanado);
    if ((info.flags & 1U) != 0)
        throw ErrorLibro("la hoja de cálculo está cifrada");
    const std::string demasiado = "la hoja de cálculo es demasiado grande al descomprimirla ("
        + entrada.toStdString() + ")";
    if (info.uncompressedSize > static_cast<quint64>(maximo))
        throw ErrorLibro(demasiado);
    QuaZipFile f(zip_.get());
    if (!f.open(QIODevice::ReadOnly))
        throw ErrorLibro(kDanado);
    qint64 leidos = 0;
    QByteArray pieza(kTrozo, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(pieza.data(), kTrozo);
        if (n < 0) {
            f.close();
            throw ErrorLibro(kDanado);
        }
        if (n == 0)
            break;
        leidos += n;
        if (leidos > maximo) {
            f.close();
            throw ErrorLibro(demasiado);
        }
        trozo(QByteArray::fromRawData(pieza.constData(), static_cast<qsizetype>(n)));
    }
    f.close();
    if (f.getZipError() != UNZ_OK)
        throw ErrorLibro(kDanado);
}

QByteArray ArchivoZip::leerTodo(const QString &entrada, qint64 maximo)
{
    QByteArray todo;
    leer(entrada, maximo, [&](const QByteArray &t) { todo.append(t); });
    return todo;
}

} // namespace verificar
