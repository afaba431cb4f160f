/*
 * Recognises a workbook by its first bytes, opens it as a zip and brings .ods and .xlsx to the
 * same two things: the list of sheet names, and leerHoja, which gives a sheet's rows by its index.
 * leerLibro then picks the sheet, either the one asked for or, going in order, the first with a
 * header, and tabla() splits its rows into header and data. An .ods is parsed whole at once, an
 * .xlsx sheet when it is asked for, and one CupoLibro is charged for both kinds.
 */
#include "LibroEntrada.h"

#include "ArchivoZip.h"
#include "EncabezadoLibro.h"
#include "LibroOds.h"
#include "LibroXlsx.h"

#include <algorithm>
#include <functional>

namespace verificar {

namespace {

const std::string kFormatos = "se leen hojas de cálculo .xlsx y .ods, y tablas CSV o TSV";

// Fewer than 10 digits, so that std::stoul cannot overflow: 999999999 fits even in 32 bits. A
// longer run of digits is taken as a title.
bool soloDigitos(const std::string &s)
{
    return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string lista(const std::vector<std::string> &nombres)
{
    std::string out;
    for (std::size_t i = 0; i < nombres.size() && i < 20; ++i)
        out += (i ? ", «" : "«") + nombres[i] + "»";
    return out.empty() ? std::string("ninguna") : out;
}

// An exact name wins, then one equal by claveTitulo, then a number from 1. So when a sheet is
// called «2», asking for "2" gives that sheet and not the second one.
std::size_t elegirHoja(const std::vector<std::string> &hojas, const std::string &pedida)
{
    for (std::size_t i = 0; i < hojas.size(); ++i)
        if (hojas[i] == pedida)
            return i;
    const std::string clave = claveTitulo(pedida);
    for (std::size_t i = 0; i < hojas.size(); ++i)
        if (!clave.empty() && claveTitulo(hojas[i]) == clave)
            return i;
    if (soloDigitos(pedida)) {
        const std::size_t n = std::stoul(pedida);
        if (n >= 1 && n <= hojas.size())
            return n - 1;
    }
    throw ErrorLibro(
        "la hoja de cálculo no tiene ninguna hoja «" + pedida + "»; sus hojas son " + lista(hojas));
}

// The table from the rows of the sheet chosen and, when found, its header.
TablaLibro tabla(FilasHoja filas, std::optional<Encabezado> encabezado, const EleccionLibro &e)
{
    TablaLibro t;
    std::size_t primera = 0;
    // Only a column given by number gets here without a header, as leerLibro throws for a title it
    // does not find; the column 0 set here is replaced below.
    if (!encabezado && e.columna && !filas.empty())
        encabezado = Encabezado{0, 0}; // a column given: the first row is its header
    if (encabezado) {
        t.conEncabezado = true;
        t.encabezado = filas[encabezado->fila];
        t.columna = encabezado->columna;
        primera = encabezado->fila + 1;
    }
    if (e.columna && soloDigitos(*e.columna)) {
        const std::size_t n = std::stoul(*e.columna);
        if (n == 0)
            throw ErrorLibro("la columna 0 no existe: se cuentan desde 1");
        t.columna = n - 1;
    }
    // Rows above the header go too: with the header at index 2, primera is 3 and rows 0 to 2 are
    // left out.
    t.filas.assign(std::make_move_iterator(filas.begin() + static_cast<std::ptrdiff_t>(primera)),
        std::make_move_iterator(filas.end()));
    // Counts the names' column even when no row reaches it: column "8" over rows of 3 cells gives
    // a width of 8.
    t.ancho = std::max(t.encabezado.size(), t.columna + 1);
    for (const FilaHoja &f : t.filas)
        t.ancho = std::max(t.ancho, f.size());
    return t;
}

} // namespace

bool esLibro(std::string_view bytes)
{
    return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06")
        || bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

TablaLibro leerLibro(std::string_view bytes, const EleccionLibro &eleccion)
{
    // Tested before esLibro, which accepts these bytes too and would let them through to the zip
    // reader.
    if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        throw ErrorLibro(
            "los libros de Excel 97-2003 (.xls) no se leen: guárdelo como .xlsx; " + kFormatos);
    if (!esLibro(bytes))
        throw ErrorLibro("no es una hoja de cálculo: " + kFormatos);
    ArchivoZip zip(bytes);
    CupoLibro cupo;
    std::vector<std::string> nombres;
    std::function<FilasHoja(std::size_t)> leerHoja;
    std::optional<LibroXlsx> xlsx;
    std::vector<HojaLibro> ods;

    const bool esOds = zip.tiene(QStringLiteral("mimetype"))
        && zip.leerTodo(QStringLiteral("mimetype"), 256)
               .startsWith("application/vnd.oasis.opendocument.spreadsheet");
    if (esOds) {
        if (!zip.tiene(QStringLiteral("content.xml")))
            throw ErrorLibro("la hoja de cálculo .ods está dañada: le falta su contenido");
        ods = leerOds(zip, cupo);
        for (const HojaLibro &h : ods)
            nombres.push_back(h.nombre);
        // Moves the rows out, so a sheet can be asked for once; the code below never asks twice
        // for the same index.
        leerHoja = [&](std::size_t i) { return std::move(ods[i].filas); };
    } else if (zip.tiene(QStringLiteral("xl/workbook.xml"))
        || zip.tiene(QStringLiteral("_rels/.rels"))) {
        // The package relationships are enough to enter here, since LibroXlsx finds through them a
        // workbook part that has another name.
        xlsx.emplace(zip);
        nombres = xlsx->hojas();
        leerHoja = [&](std::size_t i) { return xlsx->leer(i, cupo); };
    } else {
        throw ErrorLibro("el archivo es un zip pero no una hoja de cálculo: " + kFormatos);
    }
    if (nombres.empty())
        throw ErrorLibro("la hoja de cálculo no tiene ninguna hoja");

    // A numbered column still looks for a header by its titles, so one below the first row is
    // found and the number then replaces its column.
    const auto encabezadoDe = [&](const FilasHoja &filas) {
        if (eleccion.columna && !soloDigitos(*eleccion.columna))
            return buscarColumna(filas, *eleccion.columna);
        return buscarEncabezado(filas);
    };
    const auto resultado
        = [&](std::size_t hoja, FilasHoja filas, std::optional<Encabezado> encabezado) {
              TablaLibro t = tabla(std::move(filas), encabezado, eleccion);
              t.hojas = nombres;
              t.hoja = hoja;
              return t;
          };
    const auto sinColumna = [&](const std::string &donde) {
        return ErrorLibro(donde + " una columna «" + *eleccion.columna + "» en sus "
            + std::to_string(kFilasEncabezado) + " primeras filas");
    };

    if (eleccion.hoja) {
        const std::size_t i = elegirHoja(nombres, *eleccion.hoja);
        FilasHoja filas = leerHoja(i);
        const std::optional<Encabezado> enc = encabezadoDe(filas);
        if (!enc && eleccion.columna && !soloDigitos(*eleccion.columna))
            throw sinColumna("la hoja «" + nombres[i] + "» no tiene");
        return resultado(i, std::move(filas), enc);
    }
    std::optional<std::size_t> primeraConFilas;
    FilasHoja filasPrimera;
    for (std::size_t i = 0; i < nombres.size(); ++i) {
        FilasHoja filas = leerHoja(i);
        if (const std::optional<Encabezado> enc = encabezadoDe(filas))
            return resultado(i, std::move(filas), enc);
        if (!primeraConFilas && !filas.empty()) {
            primeraConFilas = i;
            // Kept here because leerHoja could not give the rows of an .ods sheet a second time.
            filasPrimera = std::move(filas);
        }
    }
    if (eleccion.columna && !soloDigitos(*eleccion.columna))
        throw sinColumna("ninguna hoja tiene");
    // No sheet has a header: the first one with rows is used, or sheet 0 with no rows when all are
    // empty.
    return resultado(primeraConFilas.value_or(0), std::move(filasPrimera), std::nullopt);
}

} // namespace verificar
