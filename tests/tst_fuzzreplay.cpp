// Replays the fuzz corpus (tests/data/fuzz-corpus): every file goes through
// the fuzz target's own steps (fuzzanswer::run), as the fuzzer gave it, so
// that each input once found to crash, hang or grow without bound stays
// fixed, and gives what it gave when it was added: refused with the same
// error number, or the same names and the same lookups. The answers are
// kept in tests/data/fuzz-corpus.expected, one line per file ("file<TAB>
// summary"); a file without a line, or whose answer changed, fails with the
// line it would need. In the sanitizer build the same replay runs under
// AddressSanitizer and UndefinedBehaviorSanitizer.

#include "FuzzAnswer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QtTest>

#include <cstddef>
#include <cstdint>

class TestFuzzReplay : public QObject {
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
    void everyAnswerHasItsFile();
    void answersTellInputsApart();
};

namespace {

const QString kCorpus = QStringLiteral(ORV_TEST_DATA "/fuzz-corpus");
const QString kExpected = QStringLiteral(ORV_TEST_DATA "/fuzz-corpus.expected");

// Far above what any input takes, even under the sanitizers: a guard
// against a hang, not a measure of speed.
constexpr qint64 kHangGuardMs = 60'000;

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

QString answerOf(const QByteArray &bytes)
{
    return QString::fromStdString(fuzzanswer::summary(
        fuzzanswer::run(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size()))));
}

} // namespace

void TestFuzzReplay::corpus_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = QDir(kCorpus).entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), "the fuzz corpus is missing");
    for (const QString &f : files)
        QTest::newRow(qPrintable(f)) << f;
}

void TestFuzzReplay::corpus()
{
    QFETCH(QString, file);
    QFile f(QDir(kCorpus).filePath(file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QElapsedTimer timer;
    timer.start();
    const QString answer = answerOf(bytes);
    QVERIFY2(timer.elapsed() < kHangGuardMs, qPrintable(QString::number(timer.elapsed())));
    const QHash<QString, QString> expected = expectedAnswers();
    QVERIFY2(expected.contains(file),
        qPrintable(
            QStringLiteral("no answer recorded; the line would be:\n%1\t%2").arg(file, answer)));
    QCOMPARE(answer, expected.value(file));
}

// A line for a file that is gone checks nothing: it is a mistake.
void TestFuzzReplay::everyAnswerHasItsFile()
{
    const QHash<QString, QString> expected = expectedAnswers();
    QVERIFY(!expected.isEmpty());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(QFile::exists(QDir(kCorpus).filePath(it.key())), qPrintable(it.key()));
}

// The summary changes with what a user would see: a refusal's number, a
// name, a lookup's outcome.
void TestFuzzReplay::answersTellInputsApart()
{
    fuzzanswer::Answer a;
    a.names = {"Abies alba Mill.", "Quercus robur L."};
    a.lookups = {"0=0/-/0", "7=2/3/8"};
    const std::string base = fuzzanswer::summary(a);
    fuzzanswer::Answer b = a;
    b.names[1] = "Quercus robur";
    QVERIFY(fuzzanswer::summary(b) != base);
    b = a;
    b.lookups[1] = "7=2/E/8";
    QVERIFY(fuzzanswer::summary(b) != base);
    fuzzanswer::Answer refused;
    refused.refused = true;
    refused.error = -2147467259;
    QCOMPARE(fuzzanswer::summary(refused), std::string("refused 0x80004005"));
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
