/*
 * Reads content.xml in one pass with a handler that is called for each XML event and keeps its
 * place in the variables declared before it. The start of a table adds a sheet, the events inside
 * a cell gather its text, the end of a cell adds it to `fila`, and the end of a row adds `fila` to
 * the last sheet. Repeat counts are cut to the limits of CupoLibro, and the copies are charged to
 * `cupo` before they are made, so a small file cannot claim much memory by repeating.
 */
#include "LibroOds.h"

#include "XmlZip.h"

namespace verificar {

namespace {

constexpr qsizetype kMaxCelda = 1 << 20;

// Gives 1 when the attribute is missing, zero or not a number, and `tope` at most: 5000 with a
// limit of 1000 gives 1000.
std::size_t repeticiones(const QXmlStreamReader &x, QLatin1StringView atr, std::size_t tope)
{
    const QStringView v = atributo(x, atr);
    if (v.isEmpty())
        return 1;
    bool ok = false;
    const qulonglong n = v.toULongLong(&ok);
    if (!ok || n == 0)
        return 1;
    return n > tope ? tope : static_cast<std::size_t>(n);
}

} // namespace

std::vector<HojaLibro> leerOds(ArchivoZip &zip, CupoLibro &cupo)
{
    std::vector<HojaLibro> hojas;
    int tabla = 0; // depth of table:table elements; sub-tables are not read
    bool enFila = false, enCelda = false, cubierta = false;
    int parrafos = 0, enParrafo = 0, nota = 0;
    std::size_t repFila = 1, repCelda = 1, vaciasPendientes = 0;
    FilaHoja fila;
    QString texto, valor;
    leerXml(zip, QStringLiteral("content.xml"), kMaxContenidoOds, [&](QXmlStreamReader &x) {
        const QStringView n = x.name();
        if (x.isStartElement()) {
            if (n == u"table" && x.prefix() == u"table") {
                if (++tabla == 1) {
                    if (hojas.size() >= 100000)
                        throw ErrorLibro("la hoja de cálculo tiene demasiadas hojas");
                    hojas.push_back(
                        {atributo(x, QLatin1StringView("name")).toString().toStdString(), {}});
                }
            } else if (tabla != 1) {
                return;
            } else if (n == u"table-row") {
                enFila = true;
                fila.clear();
                vaciasPendientes = 0;
                repFila = repeticiones(
                    x, QLatin1StringView("number-rows-repeated"), CupoLibro::kMaxFilas);
            } else if (enFila && (n == u"table-cell" || n == u"covered-table-cell")) {
                enCelda = true;
                cubierta = n == u"covered-table-cell";
                repCelda = repeticiones(
                    x, QLatin1StringView("number-columns-repeated"), CupoLibro::kMaxColumnas);
                texto.clear();
                parrafos = 0;
                // The value attributes serve a cell without paragraphs; a cell that has paragraphs
                // takes their text, even when that is empty.
                valor = atributo(x, QLatin1StringView("string-value")).toString();
                if (valor.isEmpty())
                    valor = atributo(x, QLatin1StringView("value")).toString();
            } else if (enCelda && (n == u"annotation" || n == u"note")) {
                // Notes hold paragraphs of their own; while this count is above 0, those and their
                // text are passed over.
                ++nota;
            } else if (enCelda && nota == 0) {
                if (n == u"p" || n == u"h") {
                    if (parrafos++ > 0)
                        texto += u'\n';
                    ++enParrafo;
                } else if (enParrafo > 0 && n == u"s") {
                    texto += QString(
                        static_cast<qsizetype>(repeticiones(x, QLatin1StringView("c"), 1000)),
                        u' ');
                } else if (enParrafo > 0 && n == u"tab") {
                    texto += u'\t';
                } else if (enParrafo > 0 && n == u"line-break") {
                    texto += u'\n';
                }
            }
        } else if (x.isEndElement()) {
            // Counted before the depth test below, so that the end of a sub-table brings the depth
            // back to 1 and the rest of the sheet is read.
            if (n == u"table" && x.prefix() == u"table") {
                --tabla;
            } else if (tabla != 1) {
                return;
            } else if (enCelda && (n == u"annotation" || n == u"note")) {
                --nota;
            } else if (enCelda && nota == 0 && (n == u"p" || n == u"h")) {
                --enParrafo;
            } else if (enCelda && (n == u"table-cell" || n == u"covered-table-cell")) {
                enCelda = false;
                const std::string s
                    = cubierta ? std::string() : (parrafos > 0 ? texto : valor).toStdString();
                // Blank cells, covered ones included, wait until a cell with text follows: after
                // "a" and 3 blanks, "b" gets a gap of 3 and lands at index 4. Blanks at the end of
                // the row are never stored.
                if (s.empty()) {
                    vaciasPendientes += repCelda;
                    return;
                }
                // This gap and the copies below are both capped, so fila.size() never passes
                // kMaxColumnas and neither subtraction can wrap. What falls beyond the last column
                // is dropped.
                const std::size_t hueco
                    = std::min(vaciasPendientes, CupoLibro::kMaxColumnas - fila.size());
                cupo.gastar(hueco, 0);
                fila.resize(fila.size() + hueco);
                vaciasPendientes = 0;
                const std::size_t veces = std::min(repCelda, CupoLibro::kMaxColumnas - fila.size());
                cupo.gastar(veces, veces * s.size());
                fila.insert(fila.end(), veces, s);
            } else if (enFila && n == u"table-row") {
                enFila = false;
                // Rows without text are dropped along with their repeats, so an index in `filas`
                // is not the sheet's row number.
                if (fila.empty())
                    return;
                FilasHoja &filas = hojas.back().filas;
                const std::size_t veces = std::min(repFila, CupoLibro::kMaxFilas - filas.size());
                std::size_t bytes = 0;
                for (const std::string &c : fila)
                    bytes += c.size();
                // The first copy was already charged cell by cell: 3 copies of a row of 2 cells
                // and 5 bytes charge 4 cells and 10 bytes more.
                if (veces > 1)
                    cupo.gastar((veces - 1) * fila.size(), (veces - 1) * bytes);
                // Must come before the insert, where veces - 1 would wrap around at 0.
                if (veces == 0)
                    throw ErrorLibro("la hoja de cálculo tiene demasiadas filas");
                filas.insert(filas.end(), veces - 1, fila);
                filas.push_back(std::move(fila));
                fila.clear();
            }
        } else if (x.isCharacters() && enCelda && enParrafo > 0 && nota == 0) {
            texto += x.text();
            // Checked after each piece, as the XML reader may give one text in several.
            if (texto.size() > kMaxCelda)
                throw ErrorLibro(
                    "la hoja de cálculo tiene una celda de más de un millón de caracteres");
        }
    });
    return hojas;
}

} // namespace verificar
