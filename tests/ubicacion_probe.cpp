// Run from a folder of its own by tst_ubicacionbase: prints where it finds
// the name list and how many names that list holds, one "key=value" a line.
// With --borrarse it first deletes its own file, so that its folder can no
// longer be confirmed.

#include "Consultas.h"
#include "UbicacionBase.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    if (argc > 1 && QByteArray(argv[1]) == "--borrarse")
        QFile::remove(QString::fromLocal8Bit(argv[0]));
    const UbicacionBase::Base base = UbicacionBase::leer();
    std::printf("ruta=%s\ncarpeta=%s\narchivo=%s\n", base.ruta.toUtf8().constData(),
        base.carpeta.toUtf8().constData(), base.archivo.toUtf8().constData());
    try {
        orv::Connection cnn;
        cnn.Open("Provider=Microsoft.Jet.OLEDB.4.0; Data Source="
                + orv::quoteConnectionValue(base.ruta.toStdString()) + ";",
            std::string(), std::string(), -1);
        orv::Recordset rs;
        rs.Open(Consultas::Nombres(), cnn);
        long n = 0;
        for (; !rs.Eof(); rs.MoveNext())
            ++n;
        std::printf("nombres=%ld\n", n);
    } catch (const std::exception &e) {
        std::printf("nombres=error\nerror=%s\n", e.what());
    }
    return 0;
}
