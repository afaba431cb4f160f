// Replays the input reader's fuzz corpus (tests/data/fuzz-entrada): every
// file goes through the fuzz target's own steps (fuzzentrada::run: the
// reader in the mode and pieces its first byte chooses, then the three
// writers), which abort on a broken rule, and gives what it gave when it
// was added: the same refusal, or the same rows. The answers are kept in
// tests/data/fuzz-entrada.expected, one line per file ("file<TAB>answer");
// a file without a line, or whose answer changed, fails with the line it
// would need. In the sanitizer build the same replay runs under
// AddressSanitizer and UndefinedBehaviorSanitizer.

#include "FuzzEntrada.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtTest>

class TestFuzzEntrada : public QObject {
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
    void everyAnswerHasItsFile();
};

namespace {

const QString kCorpus = QStringLiteral(ORV_TEST_DATA "/fuzz-entrada");
const QString kExpected = QStringLiteral(ORV_TEST_DATA "/fuzz-entrada.expected");

QHash<QString, QString> expectedAnswers()
{
    QHash<QString, QString> out;
    QFile f(kExpected);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab > 0)
            out.insert(QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1)));
    }
    return out;
}

} // namespace

void TestFuzzEntrada::corpus_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = QDir(kCorpus).entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), "the fuzz corpus is missing");
    for (const QString &f : files)
        QTest::newRow(qPrintable(f)) << f;
}

void TestFuzzEntrada::corpus()
{
    QFETCH(QString, file);
    QFile f(QDir(kCorpus).filePath(file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString answer = QString::fromStdString(
        fuzzentrada::run(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())));
    const QHash<QString, QString> expected = expectedAnswers();
    QVERIFY2(expected.contains(file),
        qPrintable(
            QStringLiteral("no answer recorded; the line would be:\n%1\t%2").arg(file, answer)));
    QCOMPARE(answer, expected.value(file));
}

// A line for a file that is gone checks nothing: it is a mistake.
void TestFuzzEntrada::everyAnswerHasItsFile()
{
    const QHash<QString, QString> expected = expectedAnswers();
    QVERIFY(!expected.isEmpty());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(QFile::exists(QDir(kCorpus).filePath(it.key())), qPrintable(it.key()));
}

QTEST_APPLESS_MAIN(TestFuzzEntrada)
#include "tst_fuzzentrada.moc"
