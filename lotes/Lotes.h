// orvendal-lotes: a whole list of names checked from the desktop.
//   EntradaLote.h       a CSV/TSV table or a workbook read to rows, with its
//                       sheet, header and names' column
//   TrabajoLote.h       the checking on a worker thread, in chunks, cancellable
//   ModeloResultados.h  the results as a table model, with a filter by tipo
//   ExportarLote.h      the results written to .xlsx or CSV
//   VentanaLotes.h      the window
// Needs the checker's library (orv_verificar: Comprobador, LectorEntrada),
// the workbook library (orv_libros) and Qt Widgets.
#pragma once

#include "EntradaLote.h"
#include "ExportarLote.h"
#include "ModeloResultados.h"
#include "TrabajoLote.h"
#include "VentanaLotes.h"
