// Replays the fuzz corpus (tests/data/fuzz-corpus): every file goes through
// the fuzz target's own entry point, as the fuzzer gave it, so that each
// input once found to crash, hang or grow without bound stays fixed. In the
// sanitizer build the same replay runs under AddressSanitizer and
// UndefinedBehaviorSanitizer. An input passes when the entry point returns;
// it returns only after the data layer refused the bytes or answered every
// query with rows or a ComError.

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

class TestFuzzReplay : public QObject {
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
};

void TestFuzzReplay::corpus_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(ORV_TEST_DATA "/fuzz-corpus"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), "the fuzz corpus is missing");
    for (const QString &f : files)
        QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

void TestFuzzReplay::corpus()
{
    QFETCH(QString, path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                 static_cast<std::size_t>(bytes.size())),
        0);
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
