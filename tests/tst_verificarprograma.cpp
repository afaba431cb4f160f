// The orvendal-verificar executable itself: the window's database by
// default (Tavrolin.mdb beside the program, or the settings' BaseDatos/Ruta
// and BaseDatos/Contrasena), standard input to standard output, and its
// exit statuses.

#include "TestData.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

using testsupport::fixture;

// Starts the built program as a child process and checks its exit status, output and error text.
// correr() feeds it the whole input, closes it and collects the result, under a settings folder
// that init() renews and ajustes() can fill beforehand. The tests that need the input left open, a
// signal or a shell redirection handle QProcess themselves. The statuses expected are 0 for
// success, 1 for a database that cannot be opened, 2 for misuse or unreadable input, 3 for output
// that cannot be written and 130 for an interruption.
class TestVerificarPrograma : public QObject {
    Q_OBJECT

private slots:
    void init();
    void baseJuntoAlPrograma();
    void baseDeLaConfiguracion();
    void sinBaseJuntoAlPrograma();
    void ayudaYMalUso();
    void respondeAntesDelFinal();
    void estadosDeSalida_data();
    void estadosDeSalida();
    void interrumpido();

private:
    // estado is -1 when the program could not be started or was ended by a signal.
    struct Salida {
        int estado = -1;
        QByteArray salida, errores;
    };
    Salida correr(const QString &programa, const QStringList &args, const QByteArray &entrada);
    void ajustes(const QString &ruta, const QString &contrasena);

    std::unique_ptr<QTemporaryDir> config_;
};

// Qt Test calls this before each test function and each data row. Replacing the pointer deletes
// the previous folder, so settings written by one test do not reach the next.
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
    // System-wide settings are looked up here; the folder is never created, so those of the
    // machine running the tests stay out.
    env.insert("XDG_CONFIG_DIRS", config_->filePath("sistema"));
    p.setProcessEnvironment(env);
    p.start(programa, args);
    if (!p.waitForStarted())
        return {};
    // Closing the channel after the write tells the program that its input has ended; without it a
    // run reading names would go on waiting for more.
    p.write(entrada);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
        p.readAllStandardError()};
}

// Must come before the correr() that is to read these settings. Opening for writing empties the
// file, so a second call replaces the first settings, and QFile closes it on return.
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

    // The same database without its password: status 1, and nothing on standard output, not even a
    // header.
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
    // QFile::copy keeps the permissions, so the copy can be run. init() has left the settings
    // empty, so they give no other path to the database.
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

// Rows are written as they are read: the answer to the first name comes
// while the input is still open.
void TestVerificarPrograma::respondeAntesDelFinal()
{
    QProcess p;
    p.start(ORV_VERIFICAR, {"-q"});
    QVERIFY(p.waitForStarted());
    p.write("Abies alba\n");
    QByteArray salida;
    QElapsedTimer t;
    t.start();
    // Output can arrive in pieces, gathered here until the answer shows; each wait lasts at most a
    // second and the loop about thirty.
    while (!salida.contains("Abies alba\tsin_autor") && t.elapsed() < 30000) {
        p.waitForReadyRead(1000);
        salida += p.readAllStandardOutput();
    }
    QVERIFY2(salida.contains("Abies alba\tsin_autor\tAbies alba Mill.\t201"), salida.constData());
    QCOMPARE(p.state(), QProcess::Running);
    p.write("Quercus robus\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    salida += p.readAllStandardOutput();
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(salida.contains("Quercus robus\taproximado"));
}

void TestVerificarPrograma::estadosDeSalida_data()
{
    QTest::addColumn<QString>("orden"); // a shell command; %1 the program
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("ayuda a un disco lleno")
        << "%1 --help > /dev/full" << 3 << "no se pudo escribir la salida estándar: ";
    QTest::newRow("versión a una salida cerrada")
        << "%1 --version >&-" << 3 << "no se pudo escribir la salida estándar: ";
    QTest::newRow("filas a un disco lleno")
        << "%1 -q -n x > /dev/full" << 3 << "no se pudo escribir la salida estándar: ";
    QTest::newRow("entrada cerrada")
        << "%1 -q <&-" << 2 << "no se puede leer la entrada estándar: ";
    // The shell can open a folder for reading; it is the program's own read that fails.
    QTest::newRow("una carpeta como entrada")
        << "%1 -q < /" << 2 << "no se puede leer la entrada estándar: ";
    // This input never ends, so the program has to stop by itself at the zero bytes for the wait
    // in estadosDeSalida() to succeed.
    QTest::newRow("bytes cero") << "%1 -q < /dev/zero" << 2
                                << "la entrada estándar no es texto: tiene bytes cero";
    QTest::newRow("opción desconocida") << "%1 --nada" << 2 << "opción desconocida: --nada";
}

// Each failure has its status, and a message naming what failed and why.
void TestVerificarPrograma::estadosDeSalida()
{
    QFETCH(QString, orden);
    QFETCH(int, estado);
    QFETCH(QString, mensaje);
    QProcess p;
    p.start("/bin/sh", {"-c", orden.arg(ORV_VERIFICAR)});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), estado);
    const QString errores = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(errores.startsWith("orvendal-verificar: " + mensaje), qPrintable(errores));
    // The program's prefix takes 20 characters, so more than 22 leaves at least three after the
    // message: the newline and two or more of the reason.
    QVERIFY2(errores.size() > mensaje.size() + 22, qPrintable(errores)); // the reason follows
}

// Ctrl-C: status 130 after the rows answered so far.
void TestVerificarPrograma::interrumpido()
{
    QProcess p;
    p.start(ORV_VERIFICAR, {"-q"});
    QVERIFY(p.waitForStarted());
    p.write("Abies alba\n");
    QByteArray salida;
    QElapsedTimer t;
    t.start();
    // The first answer shows that the program is up and reading, so the signal does not reach it
    // during start-up.
    while (!salida.contains("Abies alba\t") && t.elapsed() < 30000) {
        p.waitForReadyRead(1000);
        salida += p.readAllStandardOutput();
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(10000));
    // Death by the signal itself would be CrashExit; the program has to catch it and exit with 128
    // plus 2, the number of SIGINT.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 130);
    salida += p.readAllStandardOutput();
    QVERIFY(salida.contains("Abies alba\tsin_autor"));
}

QTEST_GUILESS_MAIN(TestVerificarPrograma)
#include "tst_verificarprograma.moc"
