// Timings of the name box's completion on a large name list: building the
// completion index, one lookup (median and worst of 1,000 random prefixes,
// against the plain scan), one typed character through the whole window
// (key, notifications, completion, the open list following the text), and
// opening and scrolling the drop-down list.
//
// The names come from a text file, one name a line, in list order:
// --names=FILE (or ORV_BENCH_NAMES), by default names-40k.order.txt from
// ORV_LARGE_DATA. For a million names:
//   mdb-export -H -d '|' names-1m.mdb Taxa | cut -d'|' -f2 | tr -d '"' > names-1m.txt
#include "completion/CompletionIndex.h"
#include "forms/NameListModel.h"
#include "frmMain.h"
#include "parallel/Parallel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using orv::CompletionIndex;

namespace {

std::string gNamesFile = ORV_LARGE_DATA "/names-40k.order.txt";

// The names back to back in one UTF-8 arena, as a table's column holds them.
struct Names {
    std::string arena;
    std::vector<std::uint32_t> offsets{0};
    orv::TextList list() const
    {
        return orv::TextList{arena.data(), offsets.data(), nullptr, offsets.size() - 1};
    }
    std::size_t size() const { return offsets.size() - 1; }
    std::string_view at(std::size_t i) const { return list().at(i); }
};

const Names &names()
{
    static const Names n = [] {
        Names out;
        QFile f(QString::fromStdString(gNamesFile));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QByteArray all = f.readAll();
        qsizetype start = 0;
        while (start < all.size()) {
            qsizetype end = all.indexOf('\n', start);
            if (end < 0)
                end = all.size();
            qsizetype stop = end;
            if (stop > start && all[stop - 1] == '\r')
                --stop;
            out.arena.append(all.constData() + start, static_cast<std::size_t>(stop - start));
            out.offsets.push_back(static_cast<std::uint32_t>(out.arena.size()));
            start = end + 1;
        }
        return out;
    }();
    return n;
}

bool haveNames(benchmark::State &state)
{
    if (names().size() > 0)
        return true;
    state.SkipWithError(("no names in " + gNamesFile).c_str());
    return false;
}

// 1,000 prefixes as typed: the beginning of a random name, of random length,
// letters in random case; one in ten has a character that no name has.
const std::vector<QString> &prefixes()
{
    static const std::vector<QString> p = [] {
        std::vector<QString> out;
        const Names &n = names();
        std::mt19937 random(12345);
        std::uniform_int_distribution<std::size_t> pick(0, n.size() - 1);
        std::uniform_int_distribution<int> percent(0, 99);
        while (out.size() < 1000) {
            const std::string_view name = n.at(pick(random));
            QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
            if (text.isEmpty())
                continue;
            std::uniform_int_distribution<qsizetype> length(1, text.size());
            text.truncate(length(random));
            for (QChar &c : text)
                if (percent(random) < 30)
                    c = c.isUpper() ? c.toLower() : c.toUpper();
            if (percent(random) < 10)
                text += QChar(0x1E9E);
            out.push_back(text);
        }
        return out;
    }();
    return p;
}

std::u16string_view u16(const QString &s)
{
    return std::u16string_view(
        reinterpret_cast<const char16_t *>(s.utf16()), static_cast<std::size_t>(s.size()));
}

double microseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Times `lookup` on every prefix, once per benchmark iteration, and reports
// the median and the worst over the prefixes of each prefix's best time (a
// prefix's best of the passes leaves out the scheduler), and the worst
// single time seen.
template <class Lookup>
void timePrefixes(benchmark::State &state, std::size_t count, const Lookup &lookup)
{
    const std::vector<QString> &all = prefixes();
    count = std::min(count, all.size());
    std::vector<double> best(count, 1e300);
    double worstSeen = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(lookup(all[i]));
            const double us = microseconds(std::chrono::steady_clock::now() - start);
            best[i] = std::min(best[i], us);
            worstSeen = std::max(worstSeen, us);
        }
    }
    std::sort(best.begin(), best.end());
    state.counters["median_us"] = best[count / 2];
    state.counters["worst_us"] = best.back();
    state.counters["worst_seen_us"] = worstSeen;
    state.counters["names"] = static_cast<double>(names().size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_IndexBuild(benchmark::State &state)
{
    if (!haveNames(state))
        return;
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        CompletionIndex index;
        index.build(names().list(), threads);
        benchmark::DoNotOptimize(index.size());
    }
    state.counters["names"] = static_cast<double>(names().size());
}

void BM_IndexLookup(benchmark::State &state)
{
    if (!haveNames(state))
        return;
    CompletionIndex index;
    index.build(names().list());
    timePrefixes(
        state, 1000, [&index](const QString &p) { return index.first(names().list(), u16(p)); });
}

void BM_PlainScan(benchmark::State &state)
{
    if (!haveNames(state))
        return;
    timePrefixes(state, static_cast<std::size_t>(state.range(0)),
        [](const QString &p) { return CompletionIndex::scan(names().list(), u16(p)); });
}

// The window with every name in its name box, shown and active.
frmMain &window()
{
    static frmMain *w = [] {
        auto *f = new frmMain;
        QObject::disconnect(f->IdNombre, &orv::ComboBox::Click, f, &frmMain::IdNombre_Click);
        const Names &n = names();
        for (std::size_t i = 0; i < n.size(); ++i)
            f->IdNombre->AddItem(n.at(i));
        f->IdNombre->EndFill();
        f->show();
        if (!QTest::qWaitForWindowActive(f))
            std::abort();
        f->IdNombre->setFocus();
        return f;
    }();
    return *w;
}

// Types a character where the keyboard would send it (the open list, which
// hands it to the text).
void typeCharacter(QChar c)
{
    const QChar upper = c.toUpper();
    Qt::Key key = Qt::Key_unknown;
    if ((upper >= QLatin1Char('A') && upper <= QLatin1Char('Z'))
        || (upper >= QLatin1Char('0') && upper <= QLatin1Char('9')) || c == QLatin1Char(' '))
        key = static_cast<Qt::Key>(upper.unicode());
    QTest::sendKeyEvent(
        QTest::Click, static_cast<QWidget *>(nullptr), key, QString(c), Qt::NoModifier);
}

// One typed character: the text holds a prefix but its last character, the
// list is open, and the last character is typed (key-down, key-press,
// change, completion, the list following the text).
void BM_Keystroke(benchmark::State &state)
{
    if (!haveNames(state))
        return;
    frmMain &w = window();
    orv::ComboBox *box = w.IdNombre;
    // The first change after the list was filled builds the index.
    static double firstChange = -1;
    if (firstChange < 0) {
        const auto start = std::chrono::steady_clock::now();
        box->setText(QStringLiteral("a"));
        firstChange = microseconds(std::chrono::steady_clock::now() - start) / 1000;
    }
    box->ShowDropDown(true);
    const std::vector<QString> &all = prefixes();
    std::vector<double> best(all.size(), 1e300);
    for (auto _ : state) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            const QString &p = all[i];
            state.PauseTiming();
            box->setText(p.left(p.size() - 1));
            box->setSelStart(static_cast<int>(p.size()) - 1);
            box->setSelLength(static_cast<int>(box->Text().size()));
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            typeCharacter(p.back());
            best[i] = std::min(best[i], microseconds(std::chrono::steady_clock::now() - start));
        }
    }
    box->ShowDropDown(false);
    std::sort(best.begin(), best.end());
    state.counters["median_us"] = best[best.size() / 2];
    state.counters["worst_us"] = best.back();
    state.counters["first_change_ms"] = firstChange;
    state.counters["names"] = static_cast<double>(names().size());
}

// Filling a name list: what the completion adds to the start-up is the
// check that each text is valid UTF-8.
void BM_FillList(benchmark::State &state)
{
    if (!haveNames(state))
        return;
    const Names &n = names();
    for (auto _ : state) {
        orv::NameListModel model;
        for (std::size_t i = 0; i < n.size(); ++i)
            model.append(n.at(i));
        benchmark::DoNotOptimize(model.count());
    }
    state.counters["names"] = static_cast<double>(n.size());
}

// Opening and closing the drop-down list; the first opening after the list
// was filled (the view lays out its rows then) is reported apart.
void BM_PopupOpen(benchmark::State &state)
{
    if (!haveNames(state))
        return;
    static double first = -1;
    frmMain &w = window();
    orv::ComboBox *box = w.IdNombre;
    box->setText(QString());
    if (first < 0) {
        const auto start = std::chrono::steady_clock::now();
        box->showPopup();
        QCoreApplication::processEvents();
        first = microseconds(std::chrono::steady_clock::now() - start) / 1000;
        box->hidePopup();
    }
    for (auto _ : state) {
        box->showPopup();
        QCoreApplication::processEvents(); // shown and painted
        box->hidePopup();
        QCoreApplication::processEvents();
    }
    state.counters["first_open_ms"] = first;
    // 1 when the style shows the list as a menu: QComboBox::showPopup() then
    // measures every row's text for the popup's width.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = true;
    state.counters["menu_style"] = box->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, box);
    state.counters["names"] = static_cast<double>(names().size());
}

// Scrolling the open list to random rows, each painted at once.
void BM_PopupScroll(benchmark::State &state)
{
    if (!haveNames(state))
        return;
    frmMain &w = window();
    orv::ComboBox *box = w.IdNombre;
    box->setText(QString());
    box->showPopup();
    QCoreApplication::processEvents();
    QAbstractItemView *view = box->view();
    std::mt19937 random(99);
    std::uniform_int_distribution<int> row(0, box->ListCount() - 1);
    for (auto _ : state) {
        view->scrollTo(box->model()->index(row(random), 0), QAbstractItemView::PositionAtTop);
        view->viewport()->repaint();
    }
    box->hidePopup();
    state.counters["names"] = static_cast<double>(names().size());
}

} // namespace

BENCHMARK(BM_IndexBuild)
    ->Arg(0) // as the name box builds it
    ->Arg(1)
    ->Arg(4)
    ->Arg(static_cast<int>(orv::parallel::availableCpus()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IndexLookup)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainScan)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FillList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PopupOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PopupScroll)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (const char *file = std::getenv("ORV_BENCH_NAMES"))
        gNamesFile = file;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--names=", 0) == 0)
            gNamesFile = arg.substr(8);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
