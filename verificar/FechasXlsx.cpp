/*
 * Decides which cell styles show dates and turns the serial numbers in such cells into text. leer
 * goes through the styles part once and records two flags per cell style, date and hour, in
 * vectors that share one index. texto then relies on those flags and on the base year, so leer
 * comes first, and the style given to texto must be one that esFecha accepts.
 */
#include "FechasXlsx.h"

#include "XmlZip.h"

#include <QDate>
#include <QHash>

#include <cmath>

namespace verificar {

namespace {

// What a number format shows: a date (day or year), a time (hours).
struct Muestra {
    bool fecha = false, hora = false;
};

Muestra muestraDe(QStringView codigo)
{
    // Letters count only where they are format codes: in "[Red]0.00" the "d" lies inside brackets,
    // so the format is no date. An "m" is not looked at, as it can mean month or minutes; "dd/mm"
    // is known by its "d".
    Muestra m;
    bool comillas = false;
    int corchetes = 0;
    for (qsizetype i = 0; i < codigo.size(); ++i) {
        const QChar c = codigo[i].toLower();
        if (c == u'"')
            comillas = !comillas;
        else if (comillas)
            continue;
        else if (c == u'\\' || c == u'_' || c == u'*')
            ++i; // the next character is shown as it is
        else if (c == u'[')
            ++corchetes;
        else if (c == u']')
            corchetes = std::max(0, corchetes - 1);
        else if (corchetes == 0 && (c == u'd' || c == u'y'))
            m.fecha = true;
        else if (corchetes == 0 && c == u'h')
            m.hora = true;
    }
    return m;
}

Muestra muestraIntegrada(int id)
{
    // Ids 14 to 17 show a date alone and 22 a date with its time; other ids that the workbook does
    // not define count as no date.
    if ((id >= 14 && id <= 17) || id == 22)
        return {true, id == 22};
    return {};
}

} // namespace

void FechasXlsx::leer(ArchivoZip &zip, const QString &estilos, bool base1904)
{
    base1904_ = base1904;
    if (estilos.isEmpty() || !zip.tiene(estilos))
        return;
    QHash<int, Muestra> formatos;
    bool enCeldas = false;
    leerXml(zip, estilos, 16 << 20, [&](QXmlStreamReader &x) {
        if (x.isStartElement() && x.name() == u"numFmt") {
            formatos.insert(atributo(x, QLatin1StringView("numFmtId")).toInt(),
                muestraDe(atributo(x, QLatin1StringView("formatCode"))));
        } else if (x.isStartElement() && x.name() == u"cellXfs") {
            // A cell names its style by position within cellXfs. The part has xf elements
            // elsewhere too, and taking those in would shift every index.
            enCeldas = true;
        } else if (x.isEndElement() && x.name() == u"cellXfs") {
            enCeldas = false;
        } else if (enCeldas && x.isStartElement() && x.name() == u"xf") {
            // Checked before the vectors grow, which bounds the memory that a styles part can
            // take.
            if (fecha_.size() >= 1000000)
                throw ErrorLibro("la hoja de cálculo tiene demasiados estilos");
            const int id = atributo(x, QLatin1StringView("numFmtId")).toInt();
            // A format defined in the workbook wins over the built-in meaning of the same id.
            const Muestra m = formatos.contains(id) ? formatos.value(id) : muestraIntegrada(id);
            fecha_.push_back(m.fecha ? 1 : 0);
            hora_.push_back(m.hora ? 1 : 0);
        }
    });
}

std::string FechasXlsx::texto(QStringView serial, long estilo) const
{
    bool ok = false;
    const double v = serial.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0 || v > 2958465) // 31/12/9999
        return {};
    // The whole part counts days and the fraction is the time of day: 45296.75 gives 45296 days
    // and 1080 minutes, shown as "05/01/2024 18:00" when the format has hours.
    auto dias = static_cast<qint64>(std::floor(v));
    const auto minutos = static_cast<int>(std::lround((v - std::floor(v)) * 24 * 60));
    QDate d;
    if (base1904_)
        d = QDate(1904, 1, 1).addDays(dias);
    else if (dias >= 61) // Excel counts 29/02/1900, which was not
        d = QDate(1899, 12, 30).addDays(dias);
    else if (dias >= 1 && dias != 60)
        d = QDate(1899, 12, 31).addDays(dias - 1);
    // `d` is still invalid here for days 0 and 60 of the 1900 count, which therefore give an empty
    // text.
    if (!d.isValid())
        return {};
    std::string s = d.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    if (hora_[static_cast<std::size_t>(estilo)] != 0 && minutos > 0 && minutos < 24 * 60)
        s += QStringLiteral(" %1:%2")
                 .arg(minutos / 60, 2, 10, QChar(u'0'))
                 .arg(minutos % 60, 2, 10, QChar(u'0'))
                 .toStdString();
    return s;
}

} // namespace verificar
