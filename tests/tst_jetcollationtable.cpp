// The sort order's table as the program embeds it: every code unit's codes
// are those of the weight list it was made from, the halves of characters
// beyond U+FFFF follow their rule, and the table knows its Unicode version.
#include "jet/JetCollationTable.h"

#include <QFile>
#include <QTest>

using orv::jetcollation::Kind;
using orv::jetcollation::Table;
using orv::jetcollation::UnitCodes;

namespace {

QByteArray bytesOf(const std::uint8_t *p, std::size_t n)
{
    return QByteArray(reinterpret_cast<const char *>(p), qsizetype(n)).toHex(' ');
}

// A unit's codes as the weight list writes them: kind, letter bytes (an
// unprintable's code), accent bytes, kana.
QByteArray listed(const UnitCodes &c)
{
    static const char *const kinds[] = {"ignored", "letter", "accented", "mark", "unprintable"};
    static const char *const kana[] = {"", "", "small-kana", "kana"};
    QByteArray line = kinds[int(c.kind)];
    line += '\t';
    line += c.kind == Kind::Unprintable ? bytesOf(&c.code, 1) : bytesOf(c.letters, c.letterCount);
    line += '\t' + bytesOf(c.accents, c.accentCount) + '\t' + kana[c.kana];
    return line;
}

} // namespace

class tst_JetCollationTable : public QObject {
    Q_OBJECT

private slots:
    void everyUnitAsListed();
    void surrogates();
    void unicodeVersion();
};

// Each BMP unit has the codes of its line in the list, and a unit the list
// leaves out is ignored.
void tst_JetCollationTable::everyUnitAsListed()
{
    QFile f(QStringLiteral(ORV_COLLATION_DATA "/jet-general-codes.tsv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QHash<int, QByteArray> lines;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype tab = line.indexOf('\t');
        lines.insert(line.left(tab).toInt(nullptr, 16), line.mid(tab + 1));
    }
    QVERIFY(lines.size() > 40000);
    const Table &table = Table::instance();
    for (int unit = 1; unit <= 0xFFFF; ++unit) {
        if (unit >= 0xD800 && unit < 0xE000)
            continue;
        const QByteArray want = lines.value(unit, "ignored\t\t\t");
        const QByteArray got = listed(table.codes(char16_t(unit)));
        if (got != want)
            QFAIL(qPrintable(QStringLiteral("U+%1: %2, listed %3")
                                 .arg(unit, 4, 16, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(got), QString::fromLatin1(want))));
    }
}

// Lead surrogates count up from B0 02 in base 256, trail surrogates from
// B4 F8 in bytes 02..FF; both carry the accent 3F.
void tst_JetCollationTable::surrogates()
{
    const struct {
        char16_t unit;
        const char *codes;
    } cases[] = {{0xD800, "accented\tb0 02\t3f\t"}, {0xD8FE, "accented\tb1 00\t3f\t"},
        {0xD8FF, "accented\tb1 01\t3f\t"}, {0xDBFF, "accented\tb4 01\t3f\t"},
        {0xDC00, "accented\tb4 f8\t3f\t"}, {0xDC08, "accented\tb5 02\t3f\t"},
        {0xDFFF, "accented\tb8 ff\t3f\t"}};
    for (const auto &c : cases)
        QCOMPARE(listed(Table::instance().codes(c.unit)), QByteArray(c.codes));
}

void tst_JetCollationTable::unicodeVersion()
{
    const std::uint8_t *v = Table::instance().unicodeVersion();
    QCOMPARE(QStringLiteral("%1.%2.%3").arg(v[0]).arg(v[1]).arg(v[2]), QStringLiteral("2.1.0"));
}

QTEST_GUILESS_MAIN(tst_JetCollationTable)
#include "tst_jetcollationtable.moc"
