// The name list's failures while building its completion index: whatever
// the build meets, the list goes on answering (by scanning its entries),
// and a failure other than a lack of memory is told on the log.
#include "forms/NameListModel.h"

#include <QtTest>

#include <memory>
#include <stdexcept>

class TestNameListModel : public QObject {
    Q_OBJECT

private slots:
    void buildFailures_data();
    void buildFailures();
    void failureWhileTheListEnds();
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

QTEST_GUILESS_MAIN(TestNameListModel)
#include "tst_namelistmodel.moc"
