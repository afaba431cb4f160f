// The results of a run written to a file: the input's columns (its header,
// or "nombre" and "columna N" without one) then the checker's result
// columns, one row per input row checked; as an .xlsx workbook
// (LibroSalida) or as CSV in UTF-8 with the input's delimiter (a comma for
// a workbook or a list of one column).
#pragma once

#include "EntradaLote.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lotes {

// Throws verificar::ErrorLibro when the file cannot be written.
void exportar(
    const QString &ruta, const EntradaLote &entrada, const QList<QStringList> &resultados);

// Whether `ruta` is written as a workbook: it ends in .xlsx.
bool esRutaXlsx(const QString &ruta);

} // namespace lotes
