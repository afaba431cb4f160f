// The dates of an .xlsx as the spreadsheet shows them: which cell styles
// (of the styles part) have a date format, built in or the workbook's own,
// and the text of a serial number in such a cell, day first as Spanish
// writes it ("05/01/2024", with "hh:mm" when the format shows the time).
#pragma once

#include "ArchivoZip.h"

#include <QStringView>

#include <string>
#include <vector>

namespace verificar {

class FechasXlsx {
public:
    // Reads the styles part `estilos` (nothing when empty or missing).
    // `base1904`: the workbook counts days from 1904. Throws ErrorLibro.
    void leer(ArchivoZip &zip, const QString &estilos, bool base1904);

    bool esFecha(long estilo) const
    {
        return estilo >= 0 && static_cast<std::size_t>(estilo) < fecha_.size()
            && fecha_[static_cast<std::size_t>(estilo)] != 0;
    }

    // The text of `serial` in a cell of style `estilo`, or empty when it is
    // not a number of a date the calendar has.
    std::string texto(QStringView serial, long estilo) const;

private:
    std::vector<char> fecha_, hora_; // of each cell style
    bool base1904_ = false;
};

} // namespace verificar
