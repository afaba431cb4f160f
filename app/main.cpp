// Orvendal: looks up scientific names in the name list beside the program.

#include "forms/Forms.h"
#include "frmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    orv::forms::prepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvendal"));
    QApplication::setApplicationVersion(QStringLiteral("1.00"));
    // Groups the window with its launcher (its desktop entry).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvendal.Orvendal"));
    orv::forms::useSpanish();

    frmMain ventana;
    ventana.Form_Load();
    ventana.show();
    return app.exec();
}
