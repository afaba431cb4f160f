// JetFile: the refusals (missing, damaged, locked, foreign files, wrong
// passwords), the read budget against hostile page maps, and the promise
// to leave the file as it was.
#include "JetTestSupport.h"
#include "TestData.h"
#include "WidenedMaps.h"
#include "jet/ComError.h"
#include "jet/JetFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using orv::JetFile;
namespace hr = orv::hr;

using namespace jettest;
using testsupport::errorOf;

namespace {

// The SHA-256 and modification time of a file, and the names beside it.
struct FileState {
    // The hash shows a change of content, and the time shows a write even if it put back the same
    // bytes.
    QByteArray sha256;
    timespec mtime{};
    QStringList folder;
    bool operator==(const FileState &o) const
    {
        // The nanoseconds count too, so a write within the same second is still noticed.
        return sha256 == o.sha256 && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && folder == o.folder;
    }
};

FileState stateOf(const QString &path)
{
    FileState s;
    s.sha256 = QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256);
    // The word struct is needed because a function has the same name. If the call fails, the time
    // stays zero.
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        s.mtime = st.st_mtim;
    // Hidden and system entries are included, so a lock or temporary file left beside the database
    // changes the list.
    s.folder = QFileInfo(path).dir().entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return s;
}

// Holds a lock on a file from another process. That is needed for fcntl locks, which belong to a
// process and never conflict with its own. The constructor returns once the child has reported,
// and the destructor ends the child and so releases the lock. Check locked() before relying on it.
class LockingChild {
public:
    enum Kind { Flock, FcntlWrite, FcntlRead };
    LockingChild(const std::string &path, Kind kind)
    {
        // `ready` brings the child's one-character report to the parent; `quit` carries no data,
        // and its closing is the signal to end.
        int ready[2], quit[2];
        if (pipe(ready) != 0 || pipe(quit) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(quit[1]);
            // A write lock through fcntl needs a descriptor open for writing; for the other kinds
            // reading is enough. The descriptor is left open, as closing it would drop the lock.
            const int fd = ::open(path.c_str(), kind == FcntlWrite ? O_RDWR : O_RDONLY);
            bool locked = false;
            if (fd >= 0) {
                if (kind == Flock) {
                    locked = flock(fd, LOCK_EX) == 0;
                } else {
                    // Zeroed, so start and length are both 0, which with SEEK_SET means the whole
                    // file. F_SETLK does not wait: if the lock is taken, the child reports '0'.
                    struct flock l { };
                    l.l_type = kind == FcntlWrite ? F_WRLCK : F_RDLCK;
                    l.l_whence = SEEK_SET;
                    locked = fcntl(fd, F_SETLK, &l) == 0;
                }
            }
            char c = locked ? '1' : '0';
            (void)!write(ready[1], &c, 1);
            (void)!read(quit[0], &c, 1); // until the parent closes its end
            // Not exit(), which would run the exit handlers and flush the stream buffers that the
            // child copied from the test.
            _exit(0);
        }
        ::close(ready[1]);
        ::close(quit[0]);
        quit_ = quit[1];
        char c = 0;
        // With the parent's own copy of the write end closed above, the read returns 0 and does
        // not hang if the child dies without reporting. After a failed fork pid_ is -1 and nothing
        // is read.
        locked_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
    }
    ~LockingChild()
    {
        // Closing the last write end makes the child's read return, and the child exits. Waiting
        // for it then makes sure that its lock is gone when the destructor returns, and leaves no
        // zombie process.
        if (quit_ >= 0)
            ::close(quit_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    int quit_ = -1;
    bool locked_ = false;
};

} // namespace

class TestJetRefusals : public QObject {
    Q_OBJECT

private slots:
    void passwords_data();
    void passwords();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void refusesMissingFiles();
    void refusesDamagedTables_data();
    void refusesDamagedTables();
    void survivesRandomDamage();
    void refusesLockedFiles_data();
    void refusesLockedFiles();
    void readOnlyFolder();
    void leavesFileUntouched();
    void widenedMapsCostInProportion();
};

void TestJetRefusals::passwords_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("password");
    // The code that errorOf() is to give; 0 stands for no error.
    QTest::addColumn<int>("error");
    QTest::newRow("right") << "sample-password.mdb"
                           << "Tavrolin2003" << 0;
    QTest::newRow("empty") << "sample-password.mdb"
                           << "" << hr::kAuthenticationFailed;
    QTest::newRow("wrong") << "sample-password.mdb"
                           << "Tavrolin2004" << hr::kAuthenticationFailed;
    QTest::newRow("other case") << "sample-password.mdb"
                                << "tavrolin2003" << hr::kAuthenticationFailed;
    QTest::newRow("prefix") << "sample-password.mdb"
                            << "Tavrolin" << hr::kAuthenticationFailed;
    QTest::newRow("longer") << "sample-password.mdb"
                            << "Tavrolin2003x" << hr::kAuthenticationFailed;
    QTest::newRow("none, empty") << "sample.mdb"
                                 << "" << 0;
    // A password for a file that has none is refused, not ignored.
    QTest::newRow("none, given") << "sample.mdb"
                                 << "Tavrolin2003" << hr::kAuthenticationFailed;
}

void TestJetRefusals::passwords()
{
    QFETCH(QString, fixture);
    QFETCH(QString, password);
    QFETCH(int, error);
    const std::string pw = password.toStdString();
    // Opening and reading are one step here, so the right password has to yield a readable table
    // and not just an open file.
    QCOMPARE(errorOf([&] { JetFile::open(dataPath(fixture), pw)->readTable("Taxa"); }), error);
    const std::string bytes = readAll(testsupport::fixture(fixture)).toStdString();
    QCOMPARE(errorOf([&] { JetFile::openBuffer(bytes, pw)->readTable("Taxa"); }), error);
}

// Files that are not a whole Jet 3/4 database, opened by name and from
// memory: all refused with kUnspecifiedError, whatever the password.
void TestJetRefusals::refusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray sample = readAll(testsupport::fixture(QStringLiteral("sample.mdb")));
    // Overwrites bytes in place and keeps the size, so that the changed field alone is the reason
    // for the refusal.
    auto patched = [&](int offset, const QByteArray &with) {
        QByteArray b = sample;
        b.replace(offset, with.size(), with);
        return b;
    };
    QTest::newRow("zero length") << QByteArray();
    // Shorter than one page of 4096 bytes, so not even the first page is complete.
    QTest::newRow("first 3000 bytes") << sample.left(3000);
    QTest::newRow("half") << sample.left(sample.size() / 2);
    // Removing 100 bytes leaves a size that is no multiple of the page size.
    QTest::newRow("not whole pages") << sample.left(sample.size() - 100);
    QTest::newRow("text") << QByteArray("ID\tTaxa\n1\tAbies alba Mill.\n").repeated(400);
    // The same length as the format name of a Jet file, so nothing after it moves.
    QTest::newRow("ACE") << patched(4, "Standard ACE DB");
    QTest::newRow("version 2") << patched(0x14, QByteArray(1, '\x02'));
    QTest::newRow("version 0x10") << patched(0x14, QByteArray(1, '\x10'));
    QTest::newRow("not page 0") << patched(0, QByteArray(1, '\x01'));
    QTest::newRow("no date") << [&] {
        // The creation date decrypts to a NaN: no mask can be made of it.
        QByteArray b = sample;
        // The header is masked with an RC4 stream, which is rebuilt here. First comes the key
        // schedule: the table starts as 0 to 255 and is shuffled by the four key bytes, used over
        // and over.
        unsigned char s[256];
        for (int i = 0; i < 256; ++i)
            s[i] = static_cast<unsigned char>(i);
        const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[i] + key[i % 4]) & 255;
            std::swap(s[i], s[j]);
        }
        // The first 128 bytes of the stream, of which the masked date uses eight.
        unsigned char stream[128];
        for (int k = 0, x = 0, y = 0; k < 128; ++k) {
            x = (x + 1) & 255;
            y = (y + s[x]) & 255;
            std::swap(s[x], s[y]);
            stream[k] = s[(s[x] + s[y]) & 255];
        }
        // A quiet NaN as a little-endian double: sign 0, all exponent bits set, and the top bit of
        // the fraction.
        const unsigned char nan[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x7F};
        // The stream starts at offset 0x18 of the file, so the date at 0x72 uses its bytes 90 to
        // 97. XOR undoes itself: a reader that applies the same stream gets exactly the NaN.
        for (int i = 0; i < 8; ++i)
            b[0x72 + i] = static_cast<char>(nan[i] ^ stream[0x72 - 0x18 + i]);
        return b;
    }();
}

void TestJetRefusals::refusesBadFiles()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("Tavrolin.mdb");
    QVERIFY(writeAll(path, bytes));
    // The code must be the same with and without a password: a damaged file may not be reported as
    // a wrong password.
    for (const char *pw : {"", "Tavrolin2003"}) {
        QCOMPARE(errorOf([&] { JetFile::open(path.toStdString(), pw)->readTable("Taxa"); }),
            hr::kUnspecifiedError);
        QCOMPARE(errorOf([&] { JetFile::openBuffer(bytes.toStdString(), pw)->readTable("Taxa"); }),
            hr::kUnspecifiedError);
    }
}

// Names that lead to no file: missing, a folder, a pipe (which must not
// make the opening wait for a writer).
void TestJetRefusals::refusesMissingFiles()
{
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("pipe.mdb").toStdString();
    // Nobody ever writes to this pipe. An open that waits for a writer would hang the test here,
    // not fail it.
    QVERIFY(mkfifo(fifo.c_str(), 0600) == 0);
    for (const std::string &path :
        {dir.filePath("missing.mdb").toStdString(), dir.path().toStdString(), fifo, std::string()})
        QCOMPARE(errorOf([&] { JetFile::open(path, ""); }), hr::kUnspecifiedError);
}

// Damage at known places of sample.mdb (Taxa: definition page 24, data
// pages 35 and 37; Bibliografía: data page 33, its memo on page 32),
// refused when opened or when the table is read.
void TestJetRefusals::refusesDamagedTables_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("table");
    const QByteArray sample = readAll(testsupport::fixture(QStringLiteral("sample.mdb")));
    // Places are given as page and offset within the page, with pages of 4096 bytes counted from
    // 0.
    auto patched = [&](int page, int offset, const QByteArray &with) {
        QByteArray b = sample;
        b.replace(page * 4096 + offset, with.size(), with);
        return b;
    };
    auto le16 = [](int v) {
        QByteArray b(2, '\0');
        b[0] = static_cast<char>(v & 0xff);
        b[1] = static_cast<char>(v >> 8 & 0xff);
        return b;
    };
    auto le32 = [&](quint32 v) {
        return le16(static_cast<int>(v & 0xffff)) + le16(static_cast<int>(v >> 16));
    };
    // A data page has its number of rows at offset 12 and then two bytes for each row's offset,
    // the first at 14. 65535 rows would need a list far longer than the page.
    QTest::newRow("row count") << patched(35, 12, le16(0xffff)) << "Taxa";
    // The offset takes the low 13 bits, so 0x1fff is 8191, beyond the 4096 bytes of the page.
    QTest::newRow("row offset past the page") << patched(35, 14, le16(0x1fff)) << "Taxa";
    // This is the second row's offset. Rows fill the page from its end downwards, so a second row
    // that starts at 4095 lies inside the first.
    QTest::newRow("rows overlap") << patched(35, 16, le16(0x0fff)) << "Taxa";
    QTest::newRow("column count of a row") << [&] {
        QByteArray b = sample;
        // The first row's offset, without the flags in the upper three bits: bytes 9A 4F give
        // 0x0F9A, which is 3994. The row begins with its column count, and that is what gets
        // overwritten.
        const int start = static_cast<unsigned char>(b[35 * 4096 + 14])
            | (static_cast<unsigned char>(b[35 * 4096 + 15]) & 0x1f) << 8;
        b.replace(35 * 4096 + start, 2, le16(0xffff));
        return b;
    }() << "Taxa";
    // A reference of this kind has the page number in the upper three bytes and the row in the
    // lowest, so this one names row 0 of page 9999.
    QTest::newRow("usage map outside the file") << patched(24, 55, le32(9999u << 8)) << "Taxa";
    QTest::newRow("too many columns") << patched(24, 45, le16(1000)) << "Taxa";
    // The largest positive 32-bit integer. The reader has to refuse such a count before it sizes
    // or walks anything by it.
    QTest::newRow("too many indexes") << patched(24, 51, le32(0x7fffffff)) << "Taxa";
    QTest::newRow("definition page wiped") << patched(24, 0, QByteArray(4096, '\0')) << "Taxa";
    // Bibliografía's one memo is on long-value page 32, row 0; the memo
    // field in its row on page 33 says so.
    auto memo = [&](quint32 header, quint32 pageRow) {
        QByteArray b = sample;
        // The field has a length with flags in four bytes and then the page and row in four more.
        // The search from the start of page 33 finds the second half, 00 20 00 00 for page 32 and
        // row 0, and the field begins four bytes earlier.
        const int at = b.indexOf(le32(32u << 8), qsizetype(33) * 4096) - 4;
        b.replace(at, 8, le32(header) + le32(pageRow));
        return b;
    };
    // 0x96 is the length, 150 bytes, and stays the same in these cases. The bit 0x40000000 says
    // that the memo is whole on one page; without it the memo is a chain of pieces.
    QTest::newRow("memo page outside the file") << memo(0x40000096u, 9999u << 8) << "Bibliografía";
    // The page is the right one, but it has no row 7.
    QTest::newRow("memo row not on its page") << memo(0x40000096u, 32u << 8 | 7) << "Bibliografía";
    QTest::newRow("memo on a data page") << memo(0x40000096u, 35u << 8) << "Bibliografía";
    QTest::newRow("memo chain to a data page") << memo(0x96u, 35u << 8) << "Bibliografía";
    // Taken as a length, 0x20000096 is over 536 million bytes, so following the chain has to end
    // in a refusal when the pages run out.
    QTest::newRow("memo chain longer than its pages")
        << memo(0x20000096u, 32u << 8) << "Bibliografía";
}

void TestJetRefusals::refusesDamagedTables()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, table);
    // Opening and reading are inside one call, so the refusal may come at either step.
    QCOMPARE(errorOf([&] {
        JetFile::openBuffer(bytes.toStdString(), "")->readTable(table.toStdString());
    }),
        hr::kUnspecifiedError);
    QTemporaryDir dir;
    const QString path = dir.filePath("Tavrolin.mdb");
    QVERIFY(writeAll(path, bytes));
    QCOMPARE(
        errorOf([&] { JetFile::open(path.toStdString(), "")->readTable(table.toStdString()); }),
        hr::kUnspecifiedError);
}

// Random bytes written over random places of the data pages: every table
// is either read or refused with kUnspecifiedError, never a crash.
void TestJetRefusals::survivesRandomDamage()
{
    const QByteArray sample = readAll(testsupport::fixture(QStringLiteral("sample.mdb")));
    // The fixed seed gives the same damage in every run, so the round number printed on failure is
    // enough to repeat it.
    QRandomGenerator random(20031);
    for (int round = 0; round < 400; ++round) {
        QByteArray b = sample;
        const int spots = 1 + random.bounded(8);
        for (int s = 0; s < spots; ++s) {
            // The first page is left alone, so that the file still passes as a Jet database. The
            // highest start is the size less 9, and with at most four bytes written the damage
            // stays inside the file.
            const int at = 4096 + random.bounded(b.size() - 4096 - 8);
            const int n = 1 + random.bounded(4);
            for (int i = 0; i < n; ++i)
                b[at + i] = static_cast<char>(random.bounded(256));
        }
        const std::int32_t e = errorOf([&] {
            const auto file = JetFile::openBuffer(b.toStdString(), "");
            // One to three threads in turn. An error met on a worker thread has to reach this one
            // as a ComError, or errorOf() would not see it.
            for (const std::string &t : file->tableNames())
                file->readTable(t, 1 + round % 3);
        });
        QVERIFY2(e == 0 || e == hr::kUnspecifiedError, qPrintable(QString::number(round)));
    }
}

// A file that another program holds exclusively is refused; a shared lock
// is no obstacle, and the check leaves no lock behind.
void TestJetRefusals::refusesLockedFiles_data()
{
    // The kind travels as an int, which Qt Test can store without the enum being registered as a
    // meta type.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("flock LOCK_EX") << int(LockingChild::Flock) << hr::kUnspecifiedError;
    QTest::newRow("fcntl F_WRLCK") << int(LockingChild::FcntlWrite) << hr::kUnspecifiedError;
    QTest::newRow("fcntl F_RDLCK") << int(LockingChild::FcntlRead) << 0;
}

void TestJetRefusals::refusesLockedFiles()
{
    QFETCH(int, kind);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("Tavrolin.mdb");
    QVERIFY(QFile::copy(testsupport::fixture(QStringLiteral("sample.mdb")), path));
    // The copy takes over the fixture's permissions, which may lack writing, and the child needs
    // to open the file for writing to get a write lock.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string p = path.toStdString();
    {
        // The inner block ends the child, and with it the lock, before the file is opened again
        // below.
        LockingChild child(p, static_cast<LockingChild::Kind>(kind));
        QVERIFY(child.locked());
        QCOMPARE(errorOf([&] { JetFile::open(p, "")->readTable("Taxa"); }), error);
    }
    if (kind == LockingChild::Flock) {
        // The same from another open file of this process.
        const int fd = ::open(p.c_str(), O_RDONLY);
        // A flock lock belongs to the open file and not to the process, so a second opening in
        // this process conflicts with it. An fcntl lock would not, hence this part for Flock
        // alone.
        QVERIFY(fd >= 0 && flock(fd, LOCK_EX) == 0);
        QCOMPARE(errorOf([&] { JetFile::open(p, ""); }), hr::kUnspecifiedError);
        ::close(fd);
    }
    // With the lock gone the same file opens, so the refusal came from the lock and not from the
    // copy.
    QCOMPARE(errorOf([&] { JetFile::open(p, "")->readTable("Taxa"); }), 0);
    // Nothing stays locked: another program may lock the file at once.
    LockingChild after(p, LockingChild::FcntlWrite);
    QVERIFY(after.locked());
    const int fd = ::open(p.c_str(), O_RDONLY);
    // LOCK_NB makes a lock left behind fail the check at once, where a plain flock would wait for
    // it.
    QVERIFY(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0);
    ::close(fd);
}

void TestJetRefusals::readOnlyFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("ro");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + "/Tavrolin.mdb";
    QVERIFY(QFile::copy(testsupport::fixture(QStringLiteral("sample.mdb")), path));
    QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Without write permission no file can be created in the folder, so a reader that insists on a
    // lock file beside the database fails here.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto file = JetFile::open(path.toStdString(), "");
    QCOMPARE(file->readTable("Taxa").rowCount(), std::size_t(61));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"Tavrolin.mdb"});
    // Writing is allowed again so that the temporary folder can be deleted with its contents.
    QFile::setPermissions(
        folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Opening, reading every table on many threads, a wrong password, a
// missing table: the bytes, the modification time and the folder stay.
void TestJetRefusals::leavesFileUntouched()
{
    QTemporaryDir dir;
    for (const char *fixture : {"names-40k.mdb", "sample-password.mdb"}) {
        const QString path = dir.filePath(fixture);
        QVERIFY(QFile::copy(kData + "/" + fixture, path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The access time, then the modification time. The date is long past and has nanoseconds,
        // so even a write that restored the time to the whole second would show.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
        QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0) == 0);
        // Taken after the times are set, or the comparison at the end would fail through the
        // test's own change.
        const FileState before = stateOf(path);
        const std::string p = path.toStdString();
        const std::string password = QByteArray(fixture).startsWith("sample") ? "Tavrolin2003" : "";
        {
            const auto file = JetFile::open(p, password);
            for (const std::string &t : file->tableNames())
                file->readTable(t);
            QCOMPARE(errorOf([&] { file->readTable("Nada"); }), hr::kNoSuchTable);
        }
        // Refused for both files: one has another password, the other has none and accepts none.
        QCOMPARE(errorOf([&] { JetFile::open(p, "wrong"); }), hr::kAuthenticationFailed);
        QVERIFY(stateOf(path) == before);
    }
}

// Every table's page map naming every page (through one shared bitmap
// page), at two sizes: the pages read to open the file and read all its
// tables, or to refuse it, grow no faster than the file. A few widened
// maps (no extra tables) still read the right rows: the pages of other
// tables are passed over.
void TestJetRefusals::widenedMapsCostInProportion()
{
    {
        // With no extra tables, just the maps of the sample's own tables are widened, and the rows
        // must be those of the plain file.
        const QByteArray few
            = QByteArray::fromStdString(widened::widenedMaps(dataPath("sample.mdb"), 0));
        QVERIFY(!few.isEmpty());
        const auto file = JetFile::openBuffer(few.toStdString(), "");
        const auto sample = JetFile::open(dataPath("sample.mdb"), "");
        for (const char *t : {"Taxa", "Relación", "Bibliografía"})
            compareTables(file->readTable(t, 2), sample->readTable(t));
    }
    std::vector<double> perMb;
    for (int extra : {300, 1200}) {
        const QByteArray b
            = QByteArray::fromStdString(widened::widenedMaps(dataPath("sample.mdb"), extra));
        QVERIFY(!b.isEmpty());
        // The counter runs on for the whole process, so the cost of this file is the difference
        // between two readings.
        const std::uint64_t before = JetFile::pagesRead();
        const std::int32_t e = errorOf([&] {
            const auto file = JetFile::openBuffer(b.toStdString(), "");
            // A failed QCOMPARE inside the lambda leaves the lambda and not the test; Qt Test has
            // recorded the failure by then.
            QCOMPARE(file->tableNames().size(), std::size_t(3 + extra));
            for (const std::string &t : file->tableNames())
                file->readTable(t);
        });
        // A refusal is as good as a reading here. What counts is how many pages were read before
        // it.
        QVERIFY(e == 0 || e == hr::kUnspecifiedError);
        perMb.push_back(static_cast<double>(JetFile::pagesRead() - before)
            / (static_cast<double>(b.size()) / (1 << 20)));
        qInfo("%d tables more, %.1f MB: %s, %.0f pages read per MB", extra,
            static_cast<double>(b.size()) / (1 << 20), e ? "refused" : "read", perMb.back());
    }
    // If every table read every page, the pages per MB would grow with the number of tables, from
    // 303 to 1203, almost fourfold. Cost in proportion to the file keeps the figure level, and a
    // quarter more is allowed.
    QVERIFY2(perMb[1] <= 1.25 * perMb[0],
        qPrintable(QString("pages read per MB: %1, then %2").arg(perMb[0]).arg(perMb[1])));
}

QTEST_GUILESS_MAIN(TestJetRefusals)
#include "tst_jetrefusals.moc"
