// orvendal-lotes: checks a whole list of names (CSV, TSV, .xlsx or .ods)
// against the name list of the window, from the desktop.
#include "VentanaLotes.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvendal-lotes"));
    QApplication::setApplicationDisplayName(QStringLiteral("Verificar una lista de nombres"));
    QApplication::setDesktopFileName(QStringLiteral("org.orvendal.Lotes"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orvendal")));
    lotes::VentanaLotes ventana(UbicacionBase::leer());
    ventana.show();
    const QStringList args = QApplication::arguments();
    if (args.size() > 1)
        ventana.abrir(args.at(1));
    return QApplication::exec();
}
