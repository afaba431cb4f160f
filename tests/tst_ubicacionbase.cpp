// Where the name list is found: the program's folder from the bytes of the
// executable's path (a Latin-1 name, a path longer than the system's limit,
// a program whose file is gone) and the settings that name another list.
// A probe program is copied into each folder and run there.

#include "TestData.h"
#include "UbicacionBase.h"
#include "forms/ProgramFolder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using orv::forms::pathForDisplay;

class TestUbicacionBase : public QObject {
    Q_OBJECT

private slots:
    void init();
    void pathForDisplay_data();
    void pathForDisplay();
    void folderOfPath();
    void latin1Folder();
    void folderLongerThanTheSystemLimit();
    void programFileGoneOpensNoFileAtTheRoot();
    void settingsNameAnotherList();
    void settingsOfTheMachineWhenTheUserHasNone();
    void passwordFromTheSettings();

private:
    using Result = QMap<QString, QString>;
    // Copies the probe and, unless `database` is empty, that fixture as
    // Tavrolin.mdb into the folder open as `dirFd`, then runs the probe there.
    Result run(int dirFd, const QString &database, const QStringList &args = {});
    void writeSettings(const QString &configDir, const QByteArray &text);

    QTemporaryDir scratch;
    QString userConfig, machineConfig;
};

namespace {

bool copyInto(const QString &from, int dirFd, const char *name, mode_t mode)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    ::unlinkat(dirFd, name, 0);
    const int out = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        qWarning("cannot write %s: %s", name, strerror(errno));
        return false;
    }
    const bool ok = ::write(out, bytes.constData(), bytes.size()) == bytes.size();
    ::close(out);
    return ok;
}

// Makes `name` inside `dirFd` and opens it; -1 on failure.
int makeFolder(int dirFd, const QByteArray &name)
{
    ::mkdirat(dirFd, name.constData(), 0700);
    return ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes `name` in `dirFd` and everything below it, at any depth (which
// QTemporaryDir cannot do beyond the system's path limit).
void removeTree(int dirFd, const char *name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        QByteArrayList entries;
        if (DIR *d = ::fdopendir(::dup(fd))) {
            while (const dirent *e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    entries << QByteArray(e->d_name);
            ::closedir(d);
        }
        for (const QByteArray &e : entries)
            removeTree(fd, e.constData());
        ::close(fd);
        ::unlinkat(dirFd, name, AT_REMOVEDIR);
    } else {
        ::unlinkat(dirFd, name, 0);
    }
}

} // namespace

void TestUbicacionBase::init()
{
    userConfig = scratch.filePath(QStringLiteral("usuario-%1").arg(QTest::currentTestFunction()));
    machineConfig = scratch.filePath(QStringLiteral("equipo-%1").arg(QTest::currentTestFunction()));
    QDir().mkpath(userConfig);
    QDir().mkpath(machineConfig);
}

TestUbicacionBase::Result TestUbicacionBase::run(
    int dirFd, const QString &database, const QStringList &args)
{
    if (!copyInto(QStringLiteral(ORV_PROBE), dirFd, "ubicacion_probe", 0700))
        return {};
    if (!database.isEmpty()
        && !copyInto(testsupport::fixture(database), dirFd, "Tavrolin.mdb", 0600))
        return {};
    std::vector<QByteArray> env = {"HOME=" + scratch.path().toUtf8(),
        "XDG_CONFIG_HOME=" + userConfig.toUtf8(), "XDG_CONFIG_DIRS=" + machineConfig.toUtf8()};
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<QByteArray> argBytes = {"./ubicacion_probe"};
    for (const QString &a : args)
        argBytes.push_back(a.toUtf8());
    std::vector<char *> argv;
    argv.reserve(argBytes.size() + 1);
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        // Started by a relative name from inside the folder, as a path of any
        // length can be.
        ::dup2(out[1], 1);
        if (::fchdir(dirFd) == 0)
            ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Result result;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            result.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return result;
}

void TestUbicacionBase::writeSettings(const QString &configDir, const QByteArray &text)
{
    QDir().mkpath(configDir + QStringLiteral("/Orvendal"));
    QFile f(configDir + QStringLiteral("/Orvendal/Orvendal.conf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

void TestUbicacionBase::pathForDisplay_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("/opt/flora") << QStringLiteral("/opt/flora");
    QTest::newRow("utf-8") << QByteArray("/Flora Espa\xc3\xb1"
                                         "a")
                           << QStringLiteral("/Flora España");
    QTest::newRow("latin-1") << QByteArray("/Flora Espa\xf1"
                                           "a")
                             << QStringLiteral("/Flora España");
    QTest::newRow("four-byte utf-8") << QByteArray("/\xf0\x9f\x8c\xb3") << QStringLiteral("/🌳");
    QTest::newRow("overlong slash")
        << QByteArray("/a\xc0\xaf") << QString::fromUtf16(u"/a\u00c0\u00af");
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xa0\x80") << QString::fromUtf16(u"\u00ed\u00a0\u0080");
    QTest::newRow("cut short") << QByteArray("/a\xc3") << QString::fromUtf16(u"/a\u00c3");
    QTest::newRow("beyond unicode")
        << QByteArray("\xf4\x90\x80\x80") << QString::fromUtf16(u"\u00f4\u0090\u0080\u0080");
}

// Valid UTF-8 reads as UTF-8; every byte of anything else as Latin-1.
void TestUbicacionBase::pathForDisplay()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(orv::forms::pathForDisplay(bytes), shown);
}

void TestUbicacionBase::folderOfPath()
{
    QCOMPARE(orv::forms::folderOfPath("/opt/orvendal/Tavrolin"), QByteArray("/opt/orvendal"));
    QCOMPARE(orv::forms::folderOfPath("/Tavrolin"), QByteArray("/"));
    QCOMPARE(orv::forms::folderOfPath("Tavrolin"), QByteArray());
}

// A folder named in Latin-1 bytes: its list opens, and its name reads right.
void TestUbicacionBase::latin1Folder()
{
    const int top = ::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY);
    const int dir = makeFolder(top,
        "Flora Espa\xf1"
        "a");
    QVERIFY(dir >= 0);
    const Result r = run(dir, QStringLiteral("sample.mdb"));
    ::close(dir);
    removeTree(top,
        "Flora Espa\xf1"
        "a");
    ::close(top);
    QCOMPARE(r.value(QStringLiteral("nombres")), QStringLiteral("61"));
    QCOMPARE(r.value(QStringLiteral("carpeta")), scratch.path() + QStringLiteral("/Flora España"));
    QCOMPARE(r.value(QStringLiteral("archivo")),
        scratch.path() + QStringLiteral("/Flora España/Tavrolin.mdb"));
}

// A folder whose path is longer than the system takes in one call.
void TestUbicacionBase::folderLongerThanTheSystemLimit()
{
    int dir = ::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY);
    QString expected = scratch.path();
    const QByteArray part(200, 'r');
    while (expected.toUtf8().size() < 4200) {
        const int next = makeFolder(dir, part);
        ::close(dir);
        dir = next;
        QVERIFY(dir >= 0);
        expected += QLatin1Char('/') + QString::fromLatin1(part);
    }
    const Result r = run(dir, QStringLiteral("sample.mdb"));
    ::close(dir);
    const int top = ::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY);
    removeTree(top, part.constData());
    ::close(top);
    QCOMPARE(r.value(QStringLiteral("nombres")), QStringLiteral("61"));
    QCOMPARE(r.value(QStringLiteral("carpeta")), expected);
}

// When the program's folder cannot be confirmed, nothing is opened: above
// all no Tavrolin.mdb at the root; the message names what is known.
void TestUbicacionBase::programFileGoneOpensNoFileAtTheRoot()
{
    const int top = ::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY);
    const int dir = makeFolder(top, "borrado");
    const Result r = run(dir, QStringLiteral("sample.mdb"), {QStringLiteral("--borrarse")});
    QCOMPARE(r.value(QStringLiteral("ruta")), QString());
    QCOMPARE(r.value(QStringLiteral("carpeta")), QStringLiteral("."));
    QCOMPARE(r.value(QStringLiteral("nombres")), QStringLiteral("error"));
    ::close(dir);
    ::close(top);
}

// BaseDatos/Ruta names the list; the message then names that file's folder.
void TestUbicacionBase::settingsNameAnotherList()
{
    const QString otra = scratch.filePath(QStringLiteral("mis listas/Flora.mdb"));
    QDir().mkpath(QFileInfo(otra).path());
    QVERIFY(QFile::copy(testsupport::fixture(QStringLiteral("names-40k.mdb")), otra));
    writeSettings(userConfig, "[BaseDatos]\nRuta=" + otra.toUtf8() + "\n");
    // A list of the machine is overruled by the user's own.
    writeSettings(machineConfig, "[BaseDatos]\nRuta=/nowhere/Tavrolin.mdb\n");
    const int top = ::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY);
    const int dir = makeFolder(top, "programa");
    const Result r = run(dir, QStringLiteral("sample.mdb"));
    QCOMPARE(r.value(QStringLiteral("ruta")), otra);
    QCOMPARE(r.value(QStringLiteral("carpeta")), QFileInfo(otra).path());
    QCOMPARE(r.value(QStringLiteral("nombres")), QStringLiteral("40000"));

    // "~/" is the home folder.
    writeSettings(userConfig, "[BaseDatos]\nRuta=~/mis listas/Flora.mdb\n");
    QCOMPARE(run(dir, QString()).value(QStringLiteral("ruta")), otra);
    ::close(dir);
    ::close(top);
}

void TestUbicacionBase::settingsOfTheMachineWhenTheUserHasNone()
{
    const QString otra = scratch.filePath(QStringLiteral("compartida.mdb"));
    QFile::remove(otra);
    QVERIFY(QFile::copy(testsupport::fixture(QStringLiteral("collation.mdb")), otra));
    writeSettings(machineConfig, "[BaseDatos]\nRuta=" + otra.toUtf8() + "\n");
    const int top = ::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY);
    const int dir = makeFolder(top, "programa2");
    const Result r = run(dir, QStringLiteral("sample.mdb"));
    QCOMPARE(r.value(QStringLiteral("ruta")), otra);
    QVERIFY(r.value(QStringLiteral("nombres")) != QStringLiteral("61"));
    ::close(dir);
    ::close(top);
}

void TestUbicacionBase::passwordFromTheSettings()
{
    qputenv("XDG_CONFIG_HOME", userConfig.toUtf8());
    qputenv("XDG_CONFIG_DIRS", machineConfig.toUtf8());
    writeSettings(userConfig, "[BaseDatos]\nContrasena=s\xc3\xa9samo\n");
    const UbicacionBase::Base base = UbicacionBase::leer();
    QCOMPARE(base.contrasena, QStringLiteral("sésamo"));
    // Without a Ruta, the list is Tavrolin.mdb beside this program.
    QCOMPARE(base.ruta, QCoreApplication::applicationDirPath() + QStringLiteral("/Tavrolin.mdb"));
    QCOMPARE(base.carpeta, QCoreApplication::applicationDirPath());
}

QTEST_GUILESS_MAIN(TestUbicacionBase)
#include "tst_ubicacionbase.moc"
