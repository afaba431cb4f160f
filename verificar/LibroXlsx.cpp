/*
 * Finds the parts of an .xlsx through its relationships and reads one sheet at a time into rows.
 * The constructor gathers the sheet names with the part of each, the name of the shared strings
 * part and the date styles; leer() then streams a sheet, turning each cell into text according to
 * its type. The shared strings are loaded by the first leer() of a sheet that has a part, and are
 * kept for later ones as one long string, arena_, cut by the offsets in inicios_.
 */
#include "LibroXlsx.h"

#include "XmlZip.h"

#include <QHash>

namespace verificar {

namespace {

constexpr qint64 kMaxPequena = 16 << 20; // the workbook part and the relationships
constexpr qsizetype kMaxCelda = 1 << 20; // characters of one cell
const std::string kCeldaLarga
    = "la hoja de cálculo tiene una celda de más de un millón de caracteres";

// A part's name from a relationship's target, relative to the folder of
// `origen` unless it starts with "/".
QString resolver(const QString &origen, QStringView destino)
{
    // From "xl/workbook.xml", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and
    // "../a.xml" gives "a.xml". A ".." at the root is ignored, so the result never climbs out of
    // the archive.
    QStringList partes;
    if (!destino.startsWith(u'/')) {
        partes = origen.split(u'/');
        partes.removeLast();
    }
    for (const QStringView p : destino.split(u'/')) {
        if (p.isEmpty() || p == u".")
            continue;
        if (p == u"..") {
            if (!partes.isEmpty())
                partes.removeLast();
        } else {
            partes.append(p.toString());
        }
    }
    return partes.join(u'/');
}

// The relationships of `parte`: id to (type, part).
QHash<QString, QPair<QString, QString>> relaciones(ArchivoZip &zip, const QString &parte)
{
    QHash<QString, QPair<QString, QString>> r;
    // For "xl/workbook.xml" this gives "xl/_rels/workbook.xml.rels". Without a slash `barra` is
    // -1, so the folder is empty and the name whole: an empty `parte` gives "_rels/.rels", the
    // relationships of the package itself.
    const int barra = static_cast<int>(parte.lastIndexOf(u'/'));
    const QString rels = parte.left(barra + 1) + QStringLiteral("_rels/") + parte.mid(barra + 1)
        + QStringLiteral(".rels");
    // Not an error: the callers then go on with their default names or with empty ones.
    if (!zip.tiene(rels))
        return r;
    leerXml(zip, rels, kMaxPequena, [&](QXmlStreamReader &x) {
        // An external target is an address outside the archive and not the name of a part.
        if (x.isStartElement() && x.name() == u"Relationship"
            && atributo(x, QLatin1StringView("TargetMode")) != u"External")
            r.insert(atributo(x, QLatin1StringView("Id")).toString(),
                {atributo(x, QLatin1StringView("Type")).toString(),
                    resolver(parte, atributo(x, QLatin1StringView("Target")))});
    });
    return r;
}

// Text as OOXML escapes it: _xHHHH_ is the character HHHH.
QString sinEscapes(const QString &s)
{
    if (!s.contains(u"_x"))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The escape takes 7 characters, of which i += 6 skips six and the loop the last. The
        // output is not scanned again, so "_x005F_x000D_" gives the literal text "_x000D_". Four
        // characters that are not a hexadecimal number leave the text as it is.
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint c = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(static_cast<char16_t>(c));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The column (from 0) of a reference such as "AB12", or -1.
long columnaDe(QStringView ref)
{
    // Letters are digits from 1 to 26: "AB12" gives 1 * 26 + 2 = 28, so column 27 from 0. The
    // limit is tested at each letter, so a long run of them cannot overflow.
    long col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z'; ++i) {
        col = col * 26 + (ref[i].unicode() - u'A' + 1);
        if (col > static_cast<long>(CupoLibro::kMaxColumnas))
            return -1;
    }
    return i == 0 ? -1 : col - 1;
}

} // namespace

LibroXlsx::LibroXlsx(ArchivoZip &zip)
    : zip_(zip)
{
    // The usual name, kept when the package relationships name no workbook. Types are compared by
    // their ending because the two variants of the standard begin them differently.
    QString libro = QStringLiteral("xl/workbook.xml");
    for (const auto &r : relaciones(zip, QString()))
        if (r.first.endsWith(u"/officeDocument"))
            libro = r.second;
    const auto rels = relaciones(zip, libro);
    bool base1904 = false;
    leerXml(zip, libro, kMaxPequena, [&](QXmlStreamReader &x) {
        if (x.isStartElement() && x.name() == u"workbookPr") {
            const QStringView v = atributo(x, QLatin1StringView("date1904"));
            // Workbooks count their dates from 1900 or from 1904; the choice is handed to fechas_
            // with the styles.
            base1904 = v == u"1" || v == u"true";
        }
        if (!x.isStartElement() || x.name() != u"sheet")
            return;
        if (nombres_.size() >= 100000)
            throw ErrorLibro("la hoja de cálculo tiene demasiadas hojas");
        nombres_.push_back(atributo(x, QLatin1StringView("name")).toString().toStdString());
        const auto r = rels.value(atributo(x, QLatin1StringView("id")).toString());
        // nombres_ and partes_ grow together, so one index serves both. A sheet of another kind,
        // such as a chart, or one whose relationship is missing keeps its place with an empty
        // part, and leer() gives no rows for it.
        partes_.push_back(r.first.endsWith(u"/worksheet") ? r.second : QString());
    });
    QString estilos;
    for (const auto &r : rels) {
        if (r.first.endsWith(u"/sharedStrings"))
            compartidas_ = r.second;
        if (r.first.endsWith(u"/styles"))
            estilos = r.second;
    }
    fechas_.leer(zip, estilos, base1904);
}

void LibroXlsx::leerCompartidas(CupoLibro &cupo)
{
    // Set before the early return, so that a workbook without shared strings is not asked for them
    // again at each sheet.
    compartidasLeidas_ = true;
    if (compartidas_.isEmpty() || !zip_.tiene(compartidas_))
        return;
    QString texto;
    bool enSi = false, enT = false;
    int fonetica = 0;
    leerXml(zip_, compartidas_, kMaxParte, [&](QXmlStreamReader &x) {
        if (x.isStartElement()) {
            if (x.name() == u"si") {
                enSi = true;
                texto.clear();
            } else if (x.name() == u"rPh") {
                // Phonetic runs carry a reading aid for the text beside them; their `t` elements
                // must not be mixed into it.
                ++fonetica;
            } else if (x.name() == u"t") {
                enT = enSi && fonetica == 0;
            }
        } else if (x.isEndElement()) {
            if (x.name() == u"t") {
                enT = false;
            } else if (x.name() == u"rPh") {
                --fonetica;
            } else if (x.name() == u"si") {
                enSi = false;
                // Decoded once the text is whole, since an escape may arrive split between two
                // pieces. An empty text is stored too, because cells name these texts by position.
                const std::string s = sinEscapes(texto).toStdString();
                cupo.gastar(1, s.size());
                arena_ += s;
                // The end of this text and the start of the next: after "abc" and "defg" the
                // offsets pushed are 3 and 7, and leer() takes a text as the bytes between two
                // neighbours.
                inicios_.push_back(static_cast<std::uint32_t>(arena_.size()));
            }
        } else if (x.isCharacters() && enT) {
            texto += x.text();
            if (texto.size() > kMaxCelda)
                throw ErrorLibro(kCeldaLarga);
        }
    });
}

FilasHoja LibroXlsx::leer(std::size_t i, CupoLibro &cupo)
{
    FilasHoja filas;
    if (partes_.at(i).isEmpty())
        return filas;
    if (!compartidasLeidas_)
        leerCompartidas(cupo);
    FilaHoja fila;
    bool enFila = false, enCelda = false, enV = false, enT = false;
    int fonetica = 0;
    long columna = 0, siguiente = 0;
    QString tipo, valor, enLinea;
    long estilo = -1;
    // Puts a text at `columna` in the current row. An empty one is skipped, so cells that have
    // just a style do not widen the row or use up the quota.
    const auto colocar = [&](std::string s) {
        if (s.empty())
            return;
        const auto col = static_cast<std::size_t>(columna);
        if (col >= fila.size()) {
            // Charges the gap along with the cell: column 4 in a row of 2 cells charges 3 and
            // makes it 5 long. A column already within the row charges its bytes alone.
            cupo.gastar(col + 1 - fila.size(), s.size());
            fila.resize(col + 1);
        } else {
            cupo.gastar(0, s.size());
        }
        fila[col] = std::move(s);
    };
    leerXml(zip_, partes_[i], kMaxParte, [&](QXmlStreamReader &x) {
        if (x.isStartElement()) {
            const QStringView n = x.name();
            if (n == u"row") {
                enFila = true;
                fila.clear();
                siguiente = 0;
            } else if (n == u"c" && enFila) {
                enCelda = true;
                const QStringView ref = atributo(x, QLatin1StringView("r"));
                // A cell may leave out its reference and then follows the one before it: after
                // "C5" comes column 3. An unreadable reference gives -1 and is refused below.
                columna = ref.isEmpty() ? siguiente : columnaDe(ref);
                if (columna < 0 || columna >= static_cast<long>(CupoLibro::kMaxColumnas))
                    throw ErrorLibro("la hoja de cálculo tiene una celda fuera de la hoja");
                siguiente = columna + 1;
                tipo = atributo(x, QLatin1StringView("t")).toString();
                bool conEstilo = false;
                // toLong gives 0 on failure, which is also a valid style number, so a missing
                // style is marked with -1.
                estilo = atributo(x, QLatin1StringView("s")).toLong(&conEstilo);
                if (!conEstilo)
                    estilo = -1;
                valor.clear();
                enLinea.clear();
            } else if (enCelda && n == u"v") {
                enV = true;
            } else if (enCelda && n == u"rPh") {
                ++fonetica;
            } else if (enCelda && n == u"t") {
                enT = fonetica == 0;
            }
        } else if (x.isEndElement()) {
            const QStringView n = x.name();
            if (n == u"v") {
                enV = false;
            } else if (n == u"t") {
                enT = false;
            } else if (n == u"rPh") {
                --fonetica;
            } else if (n == u"c" && enCelda) {
                enCelda = false;
                if (tipo == u"s") {
                    bool ok = false;
                    const qulonglong k = valor.trimmed().toULongLong(&ok);
                    if (!ok || k + 1 >= inicios_.size())
                        throw ErrorLibro("la hoja de cálculo está dañada (una celda nombra un "
                                         "texto compartido que no existe)");
                    colocar(arena_.substr(inicios_[k], inicios_[k + 1] - inicios_[k]));
                } else if (tipo == u"inlineStr") {
                    colocar(sinEscapes(enLinea).toStdString());
                } else if (tipo == u"b") {
                    // A logical cell without a value stays empty instead of reading as FALSO.
                    colocar(valor.trimmed() == u"1" ? "VERDADERO" : valor.isEmpty() ? "" : "FALSO");
                } else if (tipo == u"str") {
                    colocar(sinEscapes(valor).toStdString());
                } else {
                    // A number in a date's style shows as that date.
                    std::string fecha;
                    if ((tipo.isEmpty() || tipo == u"n") && fechas_.esFecha(estilo))
                        fecha = fechas_.texto(valor, estilo);
                    // Numbers that are not dates, and error values, come as the file stores them,
                    // not as displayed: 50 % reads as 0.5.
                    colocar(fecha.empty() ? valor.toStdString() : std::move(fecha));
                }
            } else if (n == u"row" && enFila) {
                enFila = false;
                // Rows without text are dropped and the row's own number is not read, so an index
                // in `filas` is not the sheet's row number.
                if (!fila.empty()) {
                    if (filas.size() >= CupoLibro::kMaxFilas)
                        throw ErrorLibro("la hoja de cálculo tiene demasiadas filas");
                    filas.push_back(std::move(fila));
                }
                fila.clear();
            }
        } else if (x.isCharacters()) {
            // Text outside `v` and `t` is ignored, so a formula's own text is left out and its
            // stored result is read.
            if (enV)
                valor += x.text();
            else if (enT)
                enLinea += x.text();
            if (valor.size() + enLinea.size() > kMaxCelda)
                throw ErrorLibro(kCeldaLarga);
        }
    });
    return filas;
}

} // namespace verificar
