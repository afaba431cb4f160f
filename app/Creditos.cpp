/*
 * Parses the key=value lines of the embedded credits text on the first call of textos() and gives
 * each caller the same read-only record from then on.
 */
#include "Creditos.h"

#include <QFile>
#include <QHash>

namespace Creditos {

const Textos &textos()
{
    // Built once, so the resource must be registered before the first call, as frmMain's
    // constructor does: a failed open leaves all fields empty for the whole run.
    static const Textos t = [] {
        QHash<QString, QString> values;
        QFile file(QStringLiteral(":/creditos.txt"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QString all = QString::fromUtf8(file.readAll());
            for (const QString &line : all.split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1Char('#')))
                    continue;
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                // Skips lines with no "=" (-1) or no key (0). Only the first "=" splits, so
                // "autor1 = A=B" stores "A=B"; a repeated key keeps its last value.
                if (eq > 0)
                    values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
            }
        }
        Textos r;
        r.autor1 = values.value(QStringLiteral("autor1"));
        r.autor2 = values.value(QStringLiteral("autor2"));
        r.autor3 = values.value(QStringLiteral("autor3"));
        r.institucion = values.value(QStringLiteral("institucion"));
        r.autor4 = values.value(QStringLiteral("autor4"));
        r.unidad4 = values.value(QStringLiteral("unidad4"));
        r.disenador1 = values.value(QStringLiteral("disenador1"));
        r.disenador2 = values.value(QStringLiteral("disenador2"));
        r.unidadDisenadores = values.value(QStringLiteral("unidadDisenadores"));
        return r;
    }();
    return t;
}

} // namespace Creditos
