// The entries of a zip archive held in memory, read with libzip and never
// trusted: an entry is read in pieces, and reading stops with ErrorLibro as
// soon as it holds more bytes than the caller allows, whatever the archive
// says of its sizes (a zip bomb); an encrypted entry, an archive of too many
// entries or one that libzip cannot read are refused the same way.
#pragma once

#include "ErrorLibro.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>

struct zip;

namespace verificar {

class ArchivoZip {
public:
    // More entries than this and the archive is refused.
    static constexpr int kMaxEntradas = 100000;

    // Opens the archive in `bytes`, which must outlive this object.
    explicit ArchivoZip(std::string_view bytes);
    ~ArchivoZip();
    ArchivoZip(const ArchivoZip &) = delete;
    ArchivoZip &operator=(const ArchivoZip &) = delete;

    // Whether the archive has an entry of exactly this name.
    bool tiene(const QString &entrada);

    // Reads the entry in pieces, giving each to `trozo`, and stops with
    // ErrorLibro when the entry is missing, damaged, encrypted, or holds
    // more than `maximo` bytes once inflated.
    void leer(const QString &entrada, qint64 maximo,
        const std::function<void(const QByteArray &)> &trozo);

    // The whole entry, at most `maximo` bytes, as leer() reads it.
    QByteArray leerTodo(const QString &entrada, qint64 maximo);

private:
    zip *zip_ = nullptr;
};

} // namespace verificar
