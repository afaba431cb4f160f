// The orvendal-verificar executable itself: the window's database by
// default (Tavrolin.mdb beside the program, or the settings' BaseDatos/Ruta
// and BaseDatos/Contrasena), standard input to standard output, and its
// exit statuses.

#include "TestData.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::fixture;

class TestVerificarPrograma : public QObject {
    Q_OBJECT

private slots:
    void init();
    void baseJuntoAlPrograma();
    void baseDeLaConfiguracion();
    void sinBaseJuntoAlPrograma();
    void ayudaYMalUso();

private:
    struct Salida {
        int estado = -1;
        QByteArray salida, errores;
    };
    Salida correr(const QString &programa, const QStringList &args, const QByteArray &entrada);
    void ajustes(const QString &ruta, const QString &contrasena);

    std::unique_ptr<QTemporaryDir> config_;
};

void TestVerificarPrograma::init()
{
    config_ = std::make_unique<QTemporaryDir>();
}

TestVerificarPrograma::Salida TestVerificarPrograma::correr(
    const QString &programa, const QStringList &args, const QByteArray &entrada)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config_->path());
    env.insert("XDG_CONFIG_DIRS", config_->filePath("sistema"));
    p.setProcessEnvironment(env);
    p.start(programa, args);
    if (!p.waitForStarted())
        return {};
    p.write(entrada);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
        p.readAllStandardError()};
}

void TestVerificarPrograma::ajustes(const QString &ruta, const QString &contrasena)
{
    QDir(config_->path()).mkpath("Orvendal");
    QFile f(config_->filePath("Orvendal/Orvendal.conf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[BaseDatos]\nRuta=" + ruta.toUtf8() + "\nContrasena=" + contrasena.toUtf8() + "\n");
}

void TestVerificarPrograma::baseJuntoAlPrograma()
{
    const Salida s = correr(ORV_VERIFICAR, {}, "Abies alba\nQuercus robus\n");
    QCOMPARE(s.estado, 0);
    // No bar (standard error is not a terminal), the summary alone.
    QCOMPARE(s.errores,
        QByteArray("orvendal-verificar: 2 filas verificadas: 0 exacto, 1 sin_autor, 1 aproximado, "
                   "0 ninguno, 0 ambiguo\n"));
    QVERIFY2(s.salida.contains("Abies alba\tsin_autor\tAbies alba Mill.\t201\tNombre correcto"),
        s.salida.constData());
    QVERIFY(s.salida.contains("Quercus robus\taproximado\tQuercus robur L.\t301"));
}

void TestVerificarPrograma::baseDeLaConfiguracion()
{
    ajustes(fixture("sample-password.mdb"), "Tavrolin2003");
    const Salida s = correr(ORV_VERIFICAR, {}, "Rubus fruticosus\n");
    QCOMPARE(s.estado, 0);
    QVERIFY2(s.salida.contains("\tsin_autor\tRubus fruticosus L.\t401\tSinónimo\t"),
        s.salida.constData());

    ajustes(fixture("sample-password.mdb"), "");
    const Salida mal = correr(ORV_VERIFICAR, {}, "Rubus fruticosus\n");
    QCOMPARE(mal.estado, 1);
    QCOMPARE(mal.salida, QByteArray());
    QCOMPARE(QString::fromUtf8(mal.errores),
        "orvendal-verificar: Error en la conexión con la base de datos sample-password.mdb, "
        "verifique la contraseña\n");
}

// A copy of the program in a folder without the database: the message names
// that folder.
void TestVerificarPrograma::sinBaseJuntoAlPrograma()
{
    QTemporaryDir dir;
    const QString copia = dir.filePath("orvendal-verificar");
    QVERIFY(QFile::copy(ORV_VERIFICAR, copia));
    const Salida s = correr(copia, {}, "Abies alba\n");
    QCOMPARE(s.estado, 1);
    QCOMPARE(s.salida, QByteArray());
    QCOMPARE(QString::fromUtf8(s.errores),
        "orvendal-verificar: Error en la conexión con la base de datos, asegurese de que la "
        "base de datos está en la ruta "
            + dir.path() + " o no está en uso por otro usuario.\n");
}

void TestVerificarPrograma::ayudaYMalUso()
{
    const Salida ayuda = correr(ORV_VERIFICAR, {"--help"}, {});
    QCOMPARE(ayuda.estado, 0);
    QVERIFY(ayuda.salida.startsWith("Uso: orvendal-verificar"));
    const Salida mal = correr(ORV_VERIFICAR, {"--formato", "xls"}, {});
    QCOMPARE(mal.estado, 2);
    QCOMPARE(mal.salida, QByteArray());
    QVERIFY(mal.errores.startsWith("orvendal-verificar: formato no válido"));
}

QTEST_GUILESS_MAIN(TestVerificarPrograma)
#include "tst_verificarprograma.moc"
