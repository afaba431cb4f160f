// One XML part of a zip archive read as it inflates, with Qt's
// QXmlStreamReader: every token is given to the caller in order. Refused
// with ErrorLibro: a part that is not well-formed XML, one with a document
// type declaration (no entities of the file's own are ever expanded), one
// whose elements nest deeper than kMaxProfundidad, and, as ArchivoZip does,
// one larger than the caller allows.
#pragma once

#include "ArchivoZip.h"

#include <QXmlStreamReader>

#include <functional>

namespace verificar {

inline constexpr int kMaxProfundidad = 100;

void leerXml(ArchivoZip &zip, const QString &entrada, qint64 maximo,
    const std::function<void(QXmlStreamReader &)> &token);

// The value of the attribute with the local name `nombre`, whatever its
// prefix (an empty view when there is none).
QStringView atributo(const QXmlStreamReader &xml, QLatin1StringView nombre);

} // namespace verificar
