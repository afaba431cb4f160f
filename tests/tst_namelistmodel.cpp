// The name list's failures while building its completion index: whatever
// the build meets, the list goes on answering (by scanning its entries),
// and a failure other than a lack of memory is told on the log. And a
// stored list viewed as it is, which reads as the same list filled.
#include "forms/NameListModel.h"

#include <QtTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TestNameListModel : public QObject {
    Q_OBJECT

private slots:
    void buildFailures_data();
    void buildFailures();
    void failureWhileTheListEnds();
    void viewedListReadsAsFilled_data();
    void viewedListReadsAsFilled();
};

namespace {
void fill(orv::NameListModel &model)
{
    for (const char *name : {"Quercus robur L.", "Abies alba Mill.", "abies pinsapo Boiss."})
        model.append(QString::fromUtf8(name));
}

const QRegularExpression kReported(
    QStringLiteral("^No se pudo construir el índice de la lista de nombres \\(%1\\)"));
} // namespace

void TestNameListModel::buildFailures_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<int>("kind"); // 0: a runtime error, 1: a length error, 2: not a std::exception
    QTest::newRow("background, runtime error") << true << 0;
    QTest::newRow("background, length error") << true << 1;
    QTest::newRow("background, other") << true << 2;
    QTest::newRow("here, runtime error") << false << 0;
    QTest::newRow("here, other") << false << 2;
}

void TestNameListModel::buildFailures()
{
    QFETCH(bool, background);
    QFETCH(int, kind);
    orv::NameListModel model;
    fill(model);
    const std::exception_ptr failure = kind == 0 ? std::make_exception_ptr(std::runtime_error("a"))
        : kind == 1                              ? std::make_exception_ptr(std::length_error("b"))
                                                 : std::make_exception_ptr(42);
    const QString what = kind == 0 ? "a" : kind == 1 ? "b" : "error desconocido";
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(kReported.pattern().arg(QRegularExpression::escape(what))));
    orv::NameListModel::failNextIndexBuildForTesting(failure);
    if (background)
        model.buildIndexInBackground();
    // Answered all the same, by scanning or by an index built anew.
    QCOMPARE(model.findPrefix(QStringLiteral("ABIES")), 1);
    QCOMPARE(model.findPrefix(QStringLiteral("q")), 0);
    QCOMPARE(model.findPrefix(QStringLiteral("Pinus")), -1);
    model.append(QStringLiteral("Abies"));
    QCOMPARE(model.findPrefix(QStringLiteral("abies p")), 2);
}

// A background build that fails while the list is cleared or destroyed is
// told, never thrown out of the destructor.
void TestNameListModel::failureWhileTheListEnds()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(kReported.pattern().arg("c")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(kReported.pattern().arg("d")));
    {
        orv::NameListModel model;
        fill(model);
        orv::NameListModel::failNextIndexBuildForTesting(
            std::make_exception_ptr(std::runtime_error("c")));
        model.buildIndexInBackground();
        model.clear();
        QCOMPARE(model.count(), 0);
        fill(model);
        orv::NameListModel::failNextIndexBuildForTesting(
            std::make_exception_ptr(std::runtime_error("d")));
        model.buildIndexInBackground();
    }
}

namespace {
// A stored text column: text r from offsets[r] to offsets[r + 1].
struct Column {
    std::string bytes;
    std::vector<std::uint32_t> offsets{0};
    explicit Column(const std::vector<std::string> &texts)
    {
        for (const std::string &t : texts) {
            bytes += t;
            offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        }
    }
    orv::NameListModel::Column column() const { return {bytes.data(), offsets.data()}; }
};

// What every entry of `model` reads as, and its answers to `prefixes`.
QStringList reading(orv::NameListModel &model, const QStringList &prefixes)
{
    QStringList out;
    for (int i = 0; i <= model.count(); ++i) // one past the end reads empty
        out << model.text(i) + '|' + QString::number(model.id(i));
    for (const QString &p : prefixes)
        out << QString::number(model.findPrefix(p));
    // Once looked up, the texts are held mended.
    for (int i = 0; i < model.count(); ++i) {
        const std::string_view bytes = model.utf8(i);
        out << QString::number(
            QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8());
    }
    return out;
}
} // namespace

void TestNameListModel::viewedListReadsAsFilled_data()
{
    QTest::addColumn<bool>("inOrder"); // the rows' texts in the column's order
    QTest::addColumn<bool>("before"); // the model holds an entry already
    QTest::addColumn<int>("then"); // 0: nothing, 1: an ID set, 2: an entry appended
    QTest::addColumn<bool>("background"); // the index built beside the caller
    QTest::newRow("reordered") << false << false << 0 << false;
    QTest::newRow("in order") << true << false << 0 << false;
    QTest::newRow("reordered, beside") << false << false << 0 << true;
    QTest::newRow("after an entry") << false << true << 0 << false;
    QTest::newRow("an ID set after") << false << false << 1 << false;
    QTest::newRow("in order, an ID set after") << true << false << 1 << true;
    QTest::newRow("an entry appended after") << false << false << 2 << false;
}

void TestNameListModel::viewedListReadsAsFilled()
{
    QFETCH(bool, inOrder);
    QFETCH(bool, before);
    QFETCH(int, then);
    QFETCH(bool, background);
    // One text is not UTF-8: it reads mended either way.
    const Column column({"Quercus robur L.", "abies alba Mill.", "Abies \xFF pinsapo",
        "Pinus nigra Arnold", "Quercus ilex L."});
    const std::vector<std::uint32_t> order{1, 2, 3, 0, 4};
    const auto textOf
        = [&](std::size_t k) { return inOrder ? static_cast<std::uint32_t>(k) : order[k]; };
    const auto idOf = [](std::size_t k) { return static_cast<std::int32_t>(100 - 3 * k); };
    const QStringList prefixes{QStringLiteral("ABIES"), QStringLiteral("q"),
        QStringLiteral("abies \uFFFD"), QStringLiteral("x"), QString()};
    orv::NameListModel filled;
    orv::NameListModel viewed;
    if (before) {
        filled.append(QStringLiteral("Acer"));
        viewed.append(QStringLiteral("Acer"));
    }
    filled.appendShared(column.column(), order.size(),
        [&](std::size_t from, std::size_t to, orv::NameListModel::Writer &out) {
            for (std::size_t k = from; k < to; ++k)
                out.put(k - from, textOf(k), idOf(k));
            return to - from;
        });
    viewed.appendView(
        column.column(), inOrder ? nullptr : order.data(), order.size(), std::function(idOf));
    QCOMPARE(viewed.count(), filled.count());
    for (orv::NameListModel *model : {&filled, &viewed}) {
        if (background)
            model->buildIndexInBackground();
        if (then == 1)
            model->setId(2, 7);
        else if (then == 2)
            model->append(QStringLiteral("Abies"));
    }
    QCOMPARE(reading(viewed, prefixes), reading(filled, prefixes));
    if (then == 1)
        QCOMPARE(viewed.id(2), 7);
    viewed.clear();
    QCOMPARE(reading(viewed, prefixes), QStringList({"|0", "-1", "-1", "-1", "-1", "-1"}));
}

QTEST_GUILESS_MAIN(TestNameListModel)
#include "tst_namelistmodel.moc"
