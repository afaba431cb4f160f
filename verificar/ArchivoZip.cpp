/*
 * Opens a zip archive from memory for reading only and finds its entries by name. The constructor
 * either leaves zip_ open or throws, so the other methods use it unchecked. leerTodo() collects
 * the pieces that leer() delivers, so both obey the same limit.
 */
#include "ArchivoZip.h"

#include <zip.h>

namespace verificar {

namespace {
constexpr qint64 kTrozo = qint64(64) * 1024;
const std::string kDanado = "el archivo de la hoja de cálculo está dañado";
} // namespace

ArchivoZip::ArchivoZip(std::string_view bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 keeps ownership of the bytes with the caller: libzip reads them in place and does not
    // free them.
    zip_source_t *fuente = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (fuente != nullptr) {
        // A successful open takes over `fuente`; after a failed one it still has to be freed here.
        zip_ = zip_open_from_source(fuente, ZIP_RDONLY, &error);
        if (zip_ == nullptr)
            zip_source_free(fuente);
    }
    zip_error_fini(&error);
    if (zip_ == nullptr)
        throw ErrorLibro(kDanado);
    const zip_int64_t n = zip_get_num_entries(zip_, 0);
    if (n < 0 || n > kMaxEntradas) {
        // A constructor that throws gets no destructor call, so the archive is closed by hand.
        zip_discard(zip_);
        throw ErrorLibro("el archivo de la hoja de cálculo tiene demasiadas partes");
    }
}

ArchivoZip::~ArchivoZip()
{
    zip_discard(zip_);
}

bool ArchivoZip::tiene(const QString &entrada)
{
    return zip_name_locate(zip_, entrada.toUtf8().constData(), 0) >= 0;
}

void ArchivoZip::leer(
    const QString &entrada, qint64 maximo, const std::function<void(const QByteArray &)> &trozo)
{
    const zip_int64_t indice = zip_name_locate(zip_, entrada.toUtf8().constData(), 0);
    if (indice < 0)
        throw ErrorLibro(
            "al archivo de la hoja de cálculo le falta una parte: " + entrada.toStdString());
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(indice), 0, &info) != 0)
        throw ErrorLibro(kDanado);
    if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && info.encryption_method != ZIP_EM_NONE)
        throw ErrorLibro("la hoja de cálculo está cifrada");
    const std::string demasiado = "la hoja de cálculo es demasiado grande al descomprimirla ("
        + entrada.toStdString() + ")";
    // Refuses a declared excess before inflating anything; the running count below covers a size
    // that is absent or false.
    if ((info.valid & ZIP_STAT_SIZE) != 0 && info.size > static_cast<zip_uint64_t>(maximo))
        throw ErrorLibro(demasiado);
    zip_file_t *f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(indice), 0);
    if (f == nullptr)
        throw ErrorLibro(kDanado);
    qint64 leidos = 0;
    QByteArray pieza(kTrozo, Qt::Uninitialized);
    try {
        for (;;) {
            const zip_int64_t n = zip_fread(f, pieza.data(), static_cast<zip_uint64_t>(kTrozo));
            if (n < 0)
                throw ErrorLibro(kDanado);
            if (n == 0)
                break;
            leidos += n;
            if (leidos > maximo)
                throw ErrorLibro(demasiado);
            // The piece borrows the buffer that the next read overwrites, so `trozo` must copy
            // what it keeps.
            trozo(QByteArray::fromRawData(pieza.constData(), static_cast<qsizetype>(n)));
        }
    } catch (...) {
        // Exceptions thrown by `trozo` pass through here too.
        zip_fclose(f);
        throw;
    }
    // By now `trozo` has had every piece, yet the read can still fail.
    if (zip_fclose(f) != 0)
        throw ErrorLibro(kDanado);
}

QByteArray ArchivoZip::leerTodo(const QString &entrada, qint64 maximo)
{
    QByteArray todo;
    leer(entrada, maximo, [&](const QByteArray &t) { todo.append(t); });
    return todo;
}

} // namespace verificar
