// The workbook reader on arbitrary bytes: a zip archive or anything else,
// read as .xlsx or .ods. Every input must end in a table or in ErrorLibro
// (or bad_alloc), never in a crash, a hang or a sanitizer report; the
// seeds are workbooks written by tests/workbooks/workbooks.py.
#include "LibroEntrada.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    try {
        const verificar::TablaLibro t = verificar::leerLibro(bytes);
        if (t.columna >= t.ancho && !t.filas.empty())
            __builtin_trap(); // the names' column lies inside the table
        (void)verificar::leerLibro(bytes, verificar::EleccionLibro{"2", "1"});
    } catch (const verificar::ErrorLibro &) {
    } catch (const std::bad_alloc &) {
    }
    return 0;
}
