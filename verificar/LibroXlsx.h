// An Office Open XML workbook (.xlsx): its sheets' names from the workbook
// part and its relationships, the shared strings read once, and a sheet's
// cells as Excel shows their stored values: shared and inline strings, the
// cached value of a formula, numbers as written, a number in a date's style
// as that date (FechasXlsx), VERDADERO/FALSO. A merged range holds its value in its first cell
// only, so it is read once.
#pragma once

#include "ArchivoZip.h"
#include "FechasXlsx.h"
#include "FilasHoja.h"

#include <cstdint>
#include <string>
#include <vector>

namespace verificar {

class LibroXlsx {
public:
    // The largest part read, inflated.
    static constexpr qint64 kMaxParte = 256 << 20;

    // Reads the sheets' names of the workbook in `zip` (which must outlive
    // this object). Throws ErrorLibro.
    explicit LibroXlsx(ArchivoZip &zip);

    const std::vector<std::string> &hojas() const { return nombres_; }

    // The rows of sheet `i` (< hojas().size()). Throws ErrorLibro.
    FilasHoja leer(std::size_t i, CupoLibro &cupo);

private:
    void leerCompartidas(CupoLibro &cupo);

    ArchivoZip &zip_;
    std::vector<std::string> nombres_;
    std::vector<QString> partes_; // of each sheet; empty for a chart sheet
    QString compartidas_; // the shared strings' part, if any
    bool compartidasLeidas_ = false;
    FechasXlsx fechas_;
    std::string arena_;
    std::vector<std::uint32_t> inicios_{0};
};

} // namespace verificar
