/*
 * Feeds each inflated chunk of a zip part to one incremental XML reader and hands the tokens on as
 * they complete, so the part is never held as a whole document.
 */
#include "XmlZip.h"

namespace verificar {

namespace {
const std::string kMalXml = "la hoja de cálculo está dañada (su XML no es válido)";
} // namespace

void leerXml(ArchivoZip &zip, const QString &entrada, qint64 maximo,
    const std::function<void(QXmlStreamReader &)> &token)
{
    QXmlStreamReader xml;
    int profundidad = 0;
    const auto avanzar = [&] {
        for (;;) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (xml.hasError()) {
                // Running out of data is recoverable: the reader resumes the cut token once the
                // next chunk is added.
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    return;
                throw ErrorLibro(kMalXml);
            }
            if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
                throw ErrorLibro("la hoja de cálculo tiene una declaración de tipo de documento");
            // The root counts as 1, so depth 100 passes and a 101st nested element throws before
            // the caller sees it.
            if (t == QXmlStreamReader::StartElement && ++profundidad > kMaxProfundidad)
                throw ErrorLibro(
                    "la hoja de cálculo tiene elementos anidados a demasiada profundidad");
            if (t == QXmlStreamReader::EndElement)
                --profundidad;
            if (t == QXmlStreamReader::EndDocument)
                return;
            token(xml);
        }
    };
    zip.leer(entrada, maximo, [&](const QByteArray &trozo) {
        if (xml.atEnd() && xml.tokenType() == QXmlStreamReader::EndDocument)
            return; // whatever follows the root element is not read
        xml.addData(trozo);
        avanzar();
    });
    // Catches a part that is empty or stops before its root closes, which avanzar took for a pause
    // between chunks.
    if (xml.tokenType() != QXmlStreamReader::EndDocument)
        throw ErrorLibro(kMalXml);
}

QStringView atributo(const QXmlStreamReader &xml, QLatin1StringView nombre)
{
    for (const QXmlStreamAttribute &a : xml.attributes())
        if (a.name() == nombre)
            return a.value();
    return {};
}

} // namespace verificar
