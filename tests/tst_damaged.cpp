// Damaged and changing database files never take the window down, and the
// program never writes its database.
//
// Every test here that opens a database checks afterwards that the file
// has the SHA-256, size and modification time (to the nanosecond) that it
// had before, and that no file has appeared beside it.

#include "CraftedDatabase.h"
#include "TestSupport.h"
#include "frmMain.h"

#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::ProgramFolder;

class TestDamaged : public QObject {
    Q_OBJECT

private slots:
    void damagedAtStart_data();
    void damagedAtStart();
    void changedWhileRunning_data();
    void changedWhileRunning();
    void lockedAtStart_data();
    void lockedAtStart();
    void rowsThatAllJoin_data();
    void rowsThatAllJoin();
    void nothingWritten_data();
    void nothingWritten();
};

namespace {

const QString kLookupMessage
    = QStringLiteral("No se pudo consultar el nombre seleccionado en la base de datos.");

QString firstMessage(const ProgramFolder &folder)
{
    return QStringLiteral("Error en la conexión con la base de datos, asegurese de que la base de "
                          "datos está en la ruta ")
        + folder.path() + QStringLiteral(" o no está en uso por otro usuario.");
}

QByteArray fixtureBytes(const QString &name)
{
    QFile f(testsupport::fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What can be seen of a file and of the folder it is in, to tell that
// nothing was written.
struct FileState {
    QByteArray sha256;
    qint64 size = -1;
    qint64 mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    QStringList folder;

    static FileState of(const QString &path)
    {
        FileState s;
        s.sha256 = testsupport::sha256(path);
        struct stat st { };
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            s.size = st.st_size;
            s.mtimeSeconds = st.st_mtim.tv_sec;
            s.mtimeNanoseconds = st.st_mtim.tv_nsec;
        }
        s.folder = QFileInfo(path).dir().entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        return s;
    }
    bool operator==(const FileState &) const = default;
};

char *toString(const FileState &s)
{
    return QTest::toString(QStringLiteral("sha256 %1, %2 bytes, mtime %3.%4, folder [%5]")
                               .arg(QString::fromLatin1(s.sha256.toHex().left(16)))
                               .arg(s.size)
                               .arg(s.mtimeSeconds)
                               .arg(s.mtimeNanoseconds)
                               .arg(s.folder.join(QLatin1Char(' '))));
}

// What the window shows after looking up one entry, and the messages the
// lookup showed.
struct Outcome {
    QString estatus, etiqueta, familia;
    QStringList list, messages;
    bool operator==(const Outcome &) const = default;
};

Outcome lookUp(frmMain &w, ProgramFolder &folder, int index)
{
    folder.messages.clear();
    w.IdNombre->setCurrentIndex(index);
    w.IdNombre_Click();
    Outcome o{w.Estatus->text(), !w.Etiqueta19->isHidden() ? w.Etiqueta19->text() : QString(),
        w.Familia->text(), {}, folder.messages};
    for (int i = 0; i < w.lstSinonimosValidos->count(); ++i)
        o.list << w.lstSinonimosValidos->item(i)->text();
    return o;
}

// Writes `bytes` to `path` through a new file renamed over it (a new inode,
// as an editor or a copy tool replaces a file), or in place.
bool writeFile(const QString &path, const QByteArray &bytes, bool inPlace)
{
    const QString target = inPlace ? path : path + QStringLiteral(".new");
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    if (inPlace)
        return true;
    return ::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData())
        == 0;
}

// A child process that holds `path` under an exclusive lock until
// release() (or its destruction). The child calls only what is safe
// after fork().
class LockHolder {
public:
    enum Kind { Flock, FcntlWrite };

    LockHolder(const QString &path, Kind kind)
    {
        const QByteArray name = QFile::encodeName(path);
        int ready[2], hold[2];
        if (::pipe(ready) != 0)
            return;
        if (::pipe(hold) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            const int fd = ::open(name.constData(), O_RDWR);
            bool locked = false;
            if (fd >= 0 && kind == Flock) {
                locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            } else if (fd >= 0) {
                struct flock lock { };
                lock.l_type = F_WRLCK;
                lock.l_whence = SEEK_SET;
                locked = ::fcntl(fd, F_SETLK, &lock) == 0;
            }
            const char answer = locked ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(2);
            char c;
            while (::read(hold[0], &c, 1) > 0) { }
            ::_exit(locked ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        char answer = 0;
        locked_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool locked() const { return locked_; }

    // Lets the child go and waits for it; true when it ended normally.
    bool release()
    {
        if (hold_ >= 0) {
            ::close(hold_);
            hold_ = -1;
        }
        if (pid_ <= 0)
            return false;
        int status = 0;
        const bool waited = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return waited && WIFEXITED(status);
    }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool locked_ = false;
};

} // namespace

// A damaged file at start-up gives the first message and ends the program;
// the window never fills. The file is left as it was.
void TestDamaged::damagedAtStart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    constexpr qsizetype kPage = 4096;
    const QByteArray sample = fixtureBytes(QStringLiteral("sample.mdb"));
    QVERIFY(sample.size() > 16 * kPage);

    QTest::newRow("zero length") << QByteArray();
    QTest::newRow("a text file") << QByteArray("Quercus rugosa Née\tFagaceae\n").repeated(200);
    QTest::newRow("cut inside a page") << sample.left(sample.size() / 2 + 1000);
    QTest::newRow("only the header page") << sample.left(kPage);
    QByteArray header = sample;
    header[5] = 'X'; // "Standard Jet DB"
    QTest::newRow("header signature damaged") << header;
    QByteArray version = sample;
    version[0x14] = 7;
    QTest::newRow("unknown version") << version;
    QByteArray catalog = sample;
    catalog.replace(2 * kPage, kPage, QByteArray(kPage, '\xff'));
    QTest::newRow("catalog definition page overwritten") << catalog;
    QByteArray swapped = sample;
    swapped.replace(2 * kPage, kPage, sample.mid(3 * kPage, kPage));
    swapped.replace(3 * kPage, kPage, sample.mid(2 * kPage, kPage));
    QTest::newRow("catalog page swapped with the next") << swapped;
    // The last pages hold the names: a table whose data page is gone.
    QTest::newRow("names cut off at a page boundary") << sample.left(sample.size() - 3 * kPage);
    // Thousands of rows whose memos all name one long chain of pages: read
    // as it says, 512 KB would fill more than 500 MB.
    QTest::newRow("one memo chain shared by thousands of rows")
        << fixtureBytes(QStringLiteral("fuzz-corpus/crafted-memo-shared-by-rows"));
    // Hundreds of catalog rows that all name Taxa: each would be read anew.
    QTest::newRow("a catalog that names one table hundreds of times")
        << fixtureBytes(QStringLiteral("fuzz-corpus/crafted-catalog-names-a-table-often"));
}

void TestDamaged::damagedAtStart()
{
    QFETCH(QByteArray, bytes);
    ProgramFolder folder;
    QVERIFY(folder.installBytes(bytes));
    const FileState before = FileState::of(folder.database());
    {
        frmMain w;
        w.Form_Load();
        QCOMPARE(folder.messages, QStringList{firstMessage(folder)});
        QCOMPARE(folder.titles, QStringList{QStringLiteral("Orvendal")});
        QCOMPARE(folder.endStatus, std::optional<int>(1));
        QCOMPARE(w.IdNombre->ListCount(), 0);
    }
    QCOMPARE(FileState::of(folder.database()), before);
}

// The tables are read whole at start-up, so the file may change or go away
// afterwards: every lookup gives what it gave before, or the lookup
// message with the window cleared, and nothing crashes (a mapping of a file
// that shrank would raise SIGBUS here).
void TestDamaged::changedWhileRunning_data()
{
    QTest::addColumn<QString>("change");
    for (const char *c : {"truncated to zero", "truncated inside a page", "truncated to one page",
             "deleted", "replaced by a text file", "replaced by another database",
             "overwritten in place with another database", "bytes flipped in place"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

void TestDamaged::changedWhileRunning()
{
    QFETCH(QString, change);
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    const QString db = folder.database();
    const FileState before = FileState::of(db);
    frmMain w;
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    QVERIFY(folder.messages.isEmpty());
    const int count = w.IdNombre->ListCount();
    QVERIFY(count > 10);
    QList<Outcome> expected;
    for (int i = 0; i < count; ++i)
        expected << lookUp(w, folder, i);
    QCOMPARE(FileState::of(db), before); // reading wrote nothing

    const QByteArray sample = fixtureBytes(QStringLiteral("sample.mdb"));
    if (change == QLatin1String("truncated to zero"))
        QVERIFY(QFile::resize(db, 0));
    else if (change == QLatin1String("truncated inside a page"))
        QVERIFY(QFile::resize(db, sample.size() / 2 + 123));
    else if (change == QLatin1String("truncated to one page"))
        QVERIFY(QFile::resize(db, 4096));
    else if (change == QLatin1String("deleted"))
        QVERIFY(QFile::remove(db));
    else if (change == QLatin1String("replaced by a text file"))
        QVERIFY(writeFile(db, "not a database\n", false));
    else if (change == QLatin1String("replaced by another database"))
        QVERIFY(writeFile(db, fixtureBytes(QStringLiteral("collation.mdb")), false));
    else if (change == QLatin1String("overwritten in place with another database"))
        QVERIFY(writeFile(db, fixtureBytes(QStringLiteral("collation.mdb")), true));
    else if (change == QLatin1String("bytes flipped in place")) {
        QByteArray flipped = sample;
        for (qsizetype i = 4096; i < flipped.size(); i += 7)
            flipped[i] = static_cast<char>(~flipped[i]);
        QVERIFY(writeFile(db, flipped, true));
    }

    // Twice over, in two orders, so that cached and new reads both count.
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < count; ++k) {
            const int i = round == 0 ? k : count - 1 - k;
            const Outcome o = lookUp(w, folder, i);
            if (o == expected[i])
                continue;
            QCOMPARE(o.messages, QStringList{kLookupMessage});
            QCOMPARE(o.estatus, QString());
            QCOMPARE(o.familia, QString());
            QCOMPARE(o.list, QStringList());
        }
    }
}

// Another program holds the file under an exclusive lock at start-up: the
// first message, and the program ends. The holder is a child process, so
// the lock is another process's, as it would be.
void TestDamaged::lockedAtStart_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("flock LOCK_EX") << int(LockHolder::Flock);
    QTest::newRow("fcntl write lock") << int(LockHolder::FcntlWrite);
}

void TestDamaged::lockedAtStart()
{
    QFETCH(int, kind);
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    const FileState before = FileState::of(folder.database());
    {
        LockHolder holder(folder.database(), LockHolder::Kind(kind));
        QVERIFY(holder.locked());
        frmMain w;
        w.Form_Load();
        QCOMPARE(folder.messages, QStringList{firstMessage(folder)});
        QCOMPARE(folder.endStatus, std::optional<int>(1));
        QCOMPARE(w.IdNombre->ListCount(), 0);
        QVERIFY(holder.release());
    }
    QCOMPARE(FileState::of(folder.database()), before);

    // Once the lock is gone the same file opens.
    folder.messages.clear();
    folder.endStatus.reset();
    frmMain w;
    w.Form_Load();
    QVERIFY(folder.messages.isEmpty());
    QVERIFY(!folder.endStatus);
    QVERIFY(w.IdNombre->ListCount() > 10);
    QCOMPARE(FileState::of(folder.database()), before);
}

// Files whose Taxa rows share one ID that Relación links to itself: their
// names load, but the synonyms of that ID would be rows * links * rows rows
// of one name to sort (130,000 of a 255-character name; billions). The
// lookup gives up within its limits and shows its message, the window goes
// on, and the next lookup of a sound name shows it.
void TestDamaged::rowsThatAllJoin_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name"); // the name whose synonyms are asked
    const QByteArray sample = fixtureBytes(QStringLiteral("sample.mdb"));
    QTest::newRow("1,428 rows of one ID, 2,568 links")
        << fixtureBytes(QStringLiteral("fuzz-corpus/crafted-rows-all-join")) << "N00001";
    const QString q = QStringLiteral("Q") + QString(254, QLatin1Char('a'));
    QTest::newRow("100 rows of a 255-character name, 13 links")
        << crafted::rowsThatAllJoin(sample, 100, 13, 255) << q;
    QTest::newRow("100 rows of a 1,900-character name, 13 links") << crafted::rowsThatAllJoin(
        sample, 100, 13, 1900) << QStringLiteral("Q") + QString(1899, QLatin1Char('a'));
}

void TestDamaged::rowsThatAllJoin()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QVERIFY(!bytes.isEmpty());
    ProgramFolder folder;
    QVERIFY(folder.installBytes(bytes));
    const FileState before = FileState::of(folder.database());
    frmMain w;
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    int crafted = -1;
    for (int i = 0; i < w.IdNombre->ListCount() && crafted < 0; ++i)
        if (w.IdNombre->List(i) == name)
            crafted = i;
    QVERIFY(crafted >= 0);
    const Outcome o = lookUp(w, folder, crafted);
    QCOMPARE(o.messages, QStringList{kLookupMessage});
    QCOMPARE(o.estatus, QString());
    QCOMPARE(o.list, QStringList());
    QVERIFY(!folder.endStatus);

    // Another name of the list still answers.
    const int other = crafted == 0 ? w.IdNombre->ListCount() - 1 : 0;
    QVERIFY(w.IdNombre->List(other) != name);
    const Outcome next = lookUp(w, folder, other);
    QVERIFY(!next.messages.contains(kLookupMessage));
    QVERIFY(!next.familia.isEmpty());
    QCOMPARE(FileState::of(folder.database()), before);
}

// Opening any of the fixtures through the window and looking up every
// name writes nothing: not the database, not its modification time, no
// lock or journal file beside it. The file is left writable, as a user's
// copy would be, so that a write would succeed if one were attempted.
void TestDamaged::nothingWritten_data()
{
    QTest::addColumn<QString>("fixture");
    for (const char *f : {"sample.mdb", "sample-2003.mdb", "sample-password.mdb", "empty.mdb",
             "collation.mdb", "odd-double-status.mdb", "odd-text-status.mdb"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestDamaged::nothingWritten()
{
    QFETCH(QString, fixture);
    ProgramFolder folder;
    QVERIFY(folder.install(fixture));
    const FileState before = FileState::of(folder.database());
    {
        frmMain w;
        w.Form_Load();
        for (int i = 0; i < w.IdNombre->ListCount(); ++i)
            lookUp(w, folder, i);
        QCOMPARE(FileState::of(folder.database()), before);
    }
    QCOMPARE(FileState::of(folder.database()), before);
}

QTEST_MAIN(TestDamaged)
#include "tst_damaged.moc"
