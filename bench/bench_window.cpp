// The program's window on a given database, measured from the inside: the
// start-up exactly as main() runs it, the completion of typed prefixes, the
// lookup of selected names and the order of the name box. bench/run.py
// runs it and prints the table; each mode prints "key value" lines.
//
// usage: bench_window startup DB
//        bench_window responsive DB SECONDS
//        bench_window firstkey DB [TEXT]
//        bench_window keystrokes DB N SEED
//        bench_window lookups DB N SEED
//        bench_window order-sha256 DB
//
// DB is a database file (it is linked as Tavrolin.mdb into a program folder
// of its own) or a folder that holds Tavrolin.mdb. Times are nanoseconds of
// CLOCK_REALTIME (startup) or microseconds of the steady clock (the rest);
// memory is the peak resident set (VmHWM) in KiB.
//
// startup prints when main() began (main_ns), when the window was built
// (window_ns), when each step of Form_Load ended (stage_conexion_ns,
// stage_consulta_ns, stage_lista_ns), when the window was first painted
// (exposed_ns), and when the completion index, built after that paint, was
// ready (index_ns, with the peak memory then), and then the numeric
// indexes of the lookups, also started after the paint (numeric_index_ns).
//
// responsive asks the window to repaint every 5 ms for SECONDS seconds
// after its first paint and prints the longest wait between two of its
// paints (longest_wait_ms) and when the completion index was ready
// (index_ready_ms, after the first paint; -1 when not within the time).
//
// firstkey types TEXT (default "P") into the name box as soon as the window
// has painted, as a user who starts typing at once would, and prints the
// time from the key to the drop-down list's first paint (first_key_ms), the
// text then, and the peak memory once the indexes are built as well
// (first_key_vmhwm_kib).
#include "Consultas.h"
#include "ModKetra.h"
#include "forms/Forms.h"
#include "frmMain.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QExposeEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Peak resident set of this process in KiB, 0 when /proc cannot be read.
long peakRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Resident set of this process now, in KiB.
long rssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

long long realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A program folder with the database in it as Tavrolin.mdb; the folder
// given itself when it is one. Returns an empty text when the database is
// missing.
QString programFolderFor(const QString &database, QTemporaryDir &scratch)
{
    const QFileInfo info(database);
    if (info.isDir())
        return QFileInfo::exists(info.absoluteFilePath() + QStringLiteral("/Tavrolin.mdb"))
            ? info.absoluteFilePath()
            : QString();
    if (!info.exists() || !scratch.isValid())
        return QString();
    if (!QFile::link(info.absoluteFilePath(), scratch.filePath(QStringLiteral("Tavrolin.mdb"))))
        return QString();
    return scratch.path();
}

// Sees the first exposure of the main window, lets the window paint it,
// and then prints the time and the peak memory and ends the event loop.
class FirstExposure : public QObject {
public:
    explicit FirstExposure(QWidget *window)
        : window_(window)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (done_ || event->type() != QEvent::Expose || !watched->isWindowType()
            || watched != window_->windowHandle() || !static_cast<QWindow *>(watched)->isExposed())
            return false;
        done_ = true;
        watched->event(event); // the window paints what it shows first
        const long long at = realtimeNs();
        std::printf("exposed_ns %lld\nexposed_vmhwm_kib %ld\n", at, peakRssKiB());
        std::fflush(stdout);
        QCoreApplication::exit(0);
        return true;
    }

private:
    QWidget *window_;
    bool done_ = false;
};

double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printTimes(const char *what, const std::vector<double> &us)
{
    std::printf("%s_count %zu\n", what, us.size());
    if (us.empty())
        return;
    std::printf("%s_median_us %.3f\n%s_worst_us %.3f\n%s_first_us %.3f\n", what, medianOf(us), what,
        *std::max_element(us.begin(), us.end()), what, us.front());
}

double microsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// The plain completion: the first entry, in list order, that begins with
// `prefix` ignoring case; -1 when none does.
int plainScan(const orv::ComboBox *box, const QString &prefix)
{
    const int n = box->ListCount();
    for (int i = 0; i < n; ++i) {
        if (box->List(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

// A prefix of `name` of random length (1 to all of it, never splitting a
// surrogate pair) with the case of some letters changed.
QString randomPrefix(const QString &name, std::mt19937_64 &rng)
{
    int len = std::uniform_int_distribution<int>(1, static_cast<int>(name.size()))(rng);
    if (len < name.size() && name.at(len - 1).isHighSurrogate())
        ++len;
    QString prefix = name.left(len);
    std::bernoulli_distribution change(0.3);
    for (QChar &c : prefix) {
        if (change(rng))
            c = c.isUpper() ? c.toLower() : c.toUpper();
    }
    return prefix;
}

// Times `n` completion keystrokes: the text set to a random prefix of a
// random entry, which raises the change notification and completes, the
// text emptied (untimed) between them. The first `checks` results are
// compared with the plain scan; returns false when one differs.
bool keystrokes(frmMain &w, int n, std::uint64_t seed, int checks)
{
    orv::ComboBox *box = w.IdNombre;
    const int count = box->ListCount();
    std::mt19937_64 rng(seed);
    std::vector<double> times;
    int mismatches = 0, checked = 0;
    for (int k = 0; k < n && count > 0; ++k) {
        const QString name = box->List(std::uniform_int_distribution<int>(0, count - 1)(rng));
        if (name.isEmpty())
            continue;
        const QString prefix = randomPrefix(name, rng);
        box->setText(QString());
        QCoreApplication::processEvents();

        const auto t0 = std::chrono::steady_clock::now();
        box->setText(prefix);
        times.push_back(microsSince(t0));

        if (checked < checks) {
            ++checked;
            const int expected = plainScan(box, prefix);
            const QString text = expected < 0 ? prefix : box->List(expected);
            const QLineEdit *edit = box->lineEdit();
            const bool same = box->Text() == text && box->SelStart() == prefix.size()
                && edit->selectedText() == text.mid(prefix.size());
            if (!same) {
                ++mismatches;
                std::fprintf(stderr,
                    "mismatch: prefix \"%s\" gave \"%s\" (sel %d+%d), scan \"%s\"\n",
                    qPrintable(prefix), qPrintable(box->Text()), box->SelStart(),
                    static_cast<int>(edit->selectedText().size()), qPrintable(text));
            }
        }
    }
    std::printf("entries %d\n", count);
    printTimes("keystroke", times);
    std::printf("checked %d\nmismatches %d\n", checked, mismatches);
    return mismatches == 0;
}

// Times `n` lookups of random entries: the entry selected as the name box
// selects it (no change notification) and the click handler, which runs the
// status, related-names and family queries and writes the fields.
void lookups(frmMain &w, int n, std::uint64_t seed)
{
    orv::ComboBox *box = w.IdNombre;
    const int count = box->ListCount();
    int noStatus = 0;
    orv::forms::setMessageObserver([&noStatus](const QString &, const QString &) { ++noStatus; });
    std::mt19937_64 rng(seed);
    std::vector<double> times;
    long related = 0;
    int correct = 0, synonyms = 0, withFamily = 0;
    for (int k = 0; k < n && count > 0; ++k) {
        const int row = std::uniform_int_distribution<int>(0, count - 1)(rng);
        QCoreApplication::processEvents();

        const auto t0 = std::chrono::steady_clock::now();
        {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(row);
        }
        w.IdNombre_Click();
        times.push_back(microsSince(t0));

        related += w.lstSinonimosValidos->count();
        correct += w.Estatus->text() == QStringLiteral("Nombre correcto");
        synonyms += w.Estatus->text() == QStringLiteral("Sinónimo");
        withFamily += !w.Familia->text().isEmpty();
    }
    orv::forms::setMessageObserver(nullptr);
    std::printf("entries %d\n", count);
    printTimes("lookup", times);
    std::printf("correct %d\nsynonyms %d\nno_status %d\nwith_family %d\nrelated_names %ld\n",
        correct, synonyms, noStatus, withFamily, related);
}

void orderSha256(frmMain &w)
{
    QCryptographicHash sum(QCryptographicHash::Sha256);
    const int count = w.IdNombre->ListCount();
    for (int i = 0; i < count; ++i) {
        sum.addData(w.IdNombre->List(i).toUtf8());
        sum.addData(QByteArrayView("\n", 1));
    }
    std::printf("entries %d\norder_sha256 %s\n", count, sum.result().toHex().constData());
}

// The data layer alone: open the database and read the names query to its
// last row, as the start-up does before it fills the name box.
int namesQuery(const QString &db)
{
    const auto t0 = std::chrono::steady_clock::now();
    orv::Connection c;
    c.Open("Provider=Microsoft.Jet.OLEDB.4.0; Data Source="
        + orv::quoteConnectionValue(db.toStdString()) + ";");
    orv::Recordset rs;
    rs.Open(Consultas::Nombres(), c);
    long rows = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        const orv::Value id = rs.Fields(0);
        const orv::Value name = rs.Fields(1);
        rows += !name.isNull() && !id.isNull();
    }
    rs.Close();
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("names_rows %ld\nnames_s %.6f\nnames_vmhwm_kib %ld\n", rows, seconds, peakRssKiB());
    std::fflush(stdout);
    std::_Exit(0);
}

// Repaints the window every 5 ms for `seconds` and measures the longest
// wait between two paints of it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(frmMain &window)
        : window_(window)
    {
    }

    void run(double seconds)
    {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        last_ = start;
        window_.installEventFilter(this);
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (indexReadyMs_ < 0 && window_.IdNombre->names()->indexReady())
                indexReadyMs_
                    = std::chrono::duration<double, std::milli>(clock::now() - start).count();
            if (clock::now() - start >= std::chrono::duration<double>(seconds))
                QCoreApplication::exit(0);
            window_.update();
        });
        tick.start(5);
        QCoreApplication::exec();
        window_.removeEventFilter(this);
        std::printf("longest_wait_ms %.1f\npaints %d\nindex_ready_ms %.1f\n", longestMs_, paints_,
            indexReadyMs_);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            const auto now = std::chrono::steady_clock::now();
            longestMs_ = std::max(
                longestMs_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
            ++paints_;
        }
        return false;
    }

private:
    frmMain &window_;
    std::chrono::steady_clock::time_point last_;
    double longestMs_ = 0;
    double indexReadyMs_ = -1;
    int paints_ = 0;
};

// Sees the drop-down list's first paint after a key, lets it paint, and
// ends the event loop.
class ListPainted : public QObject {
public:
    explicit ListPainted(QWidget *viewport)
        : viewport_(viewport)
    {
    }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (painted || watched != viewport_ || event->type() != QEvent::Paint)
            return false;
        painted = true;
        watched->event(event);
        QCoreApplication::exit(0);
        return true;
    }

private:
    QWidget *viewport_;
};

// Types `text` into the name box at once, the completion index still being
// built, and times the key to the list's first paint.
void firstKey(frmMain &w, const QString &text)
{
    QCoreApplication::processEvents(); // the index builds start after the paint
    orv::ComboBox *box = w.IdNombre;
    ListPainted painted(box->view()->viewport());
    qApp->installEventFilter(&painted);
    const auto t0 = std::chrono::steady_clock::now();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c.toUpper().unicode() - 'A'), Qt::NoModifier,
            QString(c));
        QCoreApplication::sendEvent(box->lineEdit(), &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box->lineEdit(), &release);
    }
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    if (!painted.painted)
        QCoreApplication::exec();
    const double ms = microsSince(t0) / 1000;
    qApp->removeEventFilter(&painted);
    std::printf("first_key_ms %.3f\nfirst_key_painted %d\nfirst_key_text %s\n", ms,
        painted.painted ? 1 : 0, qPrintable(box->Text()));
    box->names()->buildIndex();
    if (ModKetra::cnnBaseDatos->State() != 0)
        ModKetra::cnnBaseDatos->WaitForIndexes();
    std::printf("first_key_vmhwm_kib %ld\nfirst_key_vmrss_kib %ld\n", peakRssKiB(), rssKiB());
}

int usage(const char *self)
{
    std::fprintf(stderr,
        "usage: %s startup DB | responsive DB SECONDS | firstkey DB [TEXT] | names DB | keystrokes "
        "DB N SEED | lookups DB N SEED | order-sha256 DB\n",
        self);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    const long long mainNs = realtimeNs();
    // The program's own start-up, as main() runs it, with the program folder
    // pointed at the database.
    orv::forms::prepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvendal"));
    QApplication::setApplicationVersion(QStringLiteral(ORV_VERSION));

    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return usage(argv[0]);
    const QString &mode = args.at(1);
    if (mode == QStringLiteral("names"))
        return namesQuery(args.at(2));
    const bool timed = mode == QStringLiteral("keystrokes") || mode == QStringLiteral("lookups");
    if (timed && args.size() < 5)
        return usage(argv[0]);
    const bool responsive = mode == QStringLiteral("responsive");
    const bool keyed = mode == QStringLiteral("firstkey");
    if (responsive && args.size() < 4)
        return usage(argv[0]);
    if (!timed && !responsive && !keyed && mode != QStringLiteral("startup")
        && mode != QStringLiteral("order-sha256"))
        return usage(argv[0]);

    QTemporaryDir scratch;
    const QString folder = programFolderFor(args.at(2), scratch);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "no database at %s\n", qPrintable(args.at(2)));
        return 1;
    }
    orv::forms::setProgramFolderForTesting(folder);

    frmMain ventana;
    const long long windowNs = realtimeNs();
    std::vector<std::pair<std::string, long long>> stages;
    frmMain::setStageObserver(
        [&stages](const char *stage) { stages.emplace_back(stage, realtimeNs()); });
    FirstExposure exposure(&ventana);
    app.installEventFilter(&exposure);
    ventana.Form_Load();
    ventana.show();
    if (app.exec() != 0) // ends once the window is exposed and painted
        return 1;
    app.removeEventFilter(&exposure);
    frmMain::setStageObserver(nullptr);
    if (mode == QStringLiteral("startup")) {
        QCoreApplication::processEvents(); // the index build starts after the paint
        ventana.IdNombre->names()->buildIndex(); // waits for it
        std::printf("index_ns %lld\nindex_vmhwm_kib %ld\n", realtimeNs(), peakRssKiB());
        ModKetra::cnnBaseDatos->WaitForIndexes();
        std::printf(
            "numeric_index_ns %lld\nnumeric_index_vmhwm_kib %ld\n", realtimeNs(), peakRssKiB());
        std::printf("main_ns %lld\nwindow_ns %lld\n", mainNs, windowNs);
        for (const auto &[stage, at] : stages)
            std::printf("stage_%s_ns %lld\n", stage.c_str(), at);
    }

    bool ok = true;
    if (responsive) {
        PaintWatch(ventana).run(args.at(3).toDouble());
    } else if (keyed) {
        firstKey(ventana, args.size() > 3 ? args.at(3) : QStringLiteral("P"));
    } else if (mode == QStringLiteral("order-sha256")) {
        orderSha256(ventana);
    } else if (timed) {
        // Timed once the completion index and the lookups' indexes, built
        // after the first paint, are there: the start-up's own figures show
        // how long that takes.
        QCoreApplication::processEvents();
        ventana.IdNombre->names()->buildIndex();
        ModKetra::cnnBaseDatos->WaitForIndexes();
        const int n = args.at(3).toInt();
        const std::uint64_t seed = args.at(4).toULongLong();
        if (mode == QStringLiteral("keystrokes"))
            ok = keystrokes(ventana, n, seed, 50);
        else
            lookups(ventana, n, seed);
    }
    if (timed)
        std::printf("vmhwm_kib %ld\n", peakRssKiB());
    std::fflush(stdout);
    // The entries are not freed one by one: the process ends here.
    scratch.remove();
    std::_Exit(ok ? 0 : 3);
}
