// The result rows as an .xlsx workbook (LibroSalida), behind the checker's
// Salida interface: the header row, then one row per input row, the tipo
// column (`columnaTipo`, from 0) coloured.
#pragma once

#include "LibroSalida.h"
#include "Salida.h"

namespace verificar {

class SalidaLibro : public Salida {
public:
    // Throws ErrorLibro when `ruta` cannot be created.
    SalidaLibro(const std::string &ruta, std::size_t columnaTipo)
        : libro_(ruta, columnaTipo)
    {
    }
    void encabezado(const std::vector<std::string> &campos) override { libro_.fila(campos); }
    // Throws ErrorLibro past the spreadsheet's last row.
    void fila(const std::vector<std::string> &campos) override { libro_.fila(campos); }
    // Rows go to the library's own temporary file as they come.
    bool vaciar() override { return true; }
    // Finishes the workbook. Throws ErrorLibro.
    void cerrar() { libro_.cerrar(); }

private:
    LibroSalida libro_;
};

} // namespace verificar
