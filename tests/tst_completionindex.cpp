// The completion index finds what a plain scan of the list finds: the first
// entry, in list order, that begins with a text ignoring case.

#include "TestData.h"
#include "completion/CompletionIndex.h"
#include "forms/NameListModel.h"

#include <QtTest>

#include <algorithm>
#include <random>

using orv::CompletionIndex;
using orv::TextList;

class TestCompletionIndex : public QObject {
    Q_OBJECT

private slots:
    void beginsWith_data();
    void beginsWith();
    void rowsInTextOrder();
    void indexMatchesScan_data();
    void indexMatchesScan();
    void sortOrderListsMatchScan_data();
    void sortOrderListsMatchScan();
    void smallLists_data();
    void smallLists();
    void grownListIsScanned();
    void modelStoresWhatItShows_data();
    void modelStoresWhatItShows();
    void modelScansWhileIndexBuilds();
    void modelIndexFollowsAppends();
};

namespace {

std::u16string_view u16(const QString &s)
{
    return std::u16string_view(
        reinterpret_cast<const char16_t *>(s.utf16()), static_cast<std::size_t>(s.size()));
}

// Texts back to back in one arena, as a table's column holds them.
struct Arena {
    explicit Arena(const QList<QByteArray> &texts)
    {
        offsets.push_back(0);
        for (const QByteArray &t : texts) {
            bytes.append(t.constData(), static_cast<std::size_t>(t.size()));
            offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        }
    }
    explicit Arena(const QStringList &texts)
        : Arena(toUtf8(texts))
    {
    }
    static QList<QByteArray> toUtf8(const QStringList &texts)
    {
        QList<QByteArray> out;
        for (const QString &t : texts)
            out << t.toUtf8();
        return out;
    }
    TextList list() const
    {
        return TextList{bytes.data(), offsets.data(), nullptr, offsets.size() - 1};
    }

    std::string bytes;
    std::vector<std::uint32_t> offsets;
};

// The plain scan with Qt's own case-insensitive comparison: an independent
// check of the folding.
int qtScan(const QStringList &texts, const QString &prefix)
{
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i].startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}

// Prefixes as a user might type them: the beginning of an entry, of every
// length, with letters in another case, an accent put on or a symbol put
// in, and a few extra characters past the end.
QStringList typedPrefixes(const QStringList &texts, int entries, std::mt19937 &random)
{
    const QString odd = QStringLiteral("áÁéÉíñÑüÜçÇßẞſK-' .,&()×€ÆæŒ");
    QStringList out;
    std::uniform_int_distribution<int> pickEntry(0, static_cast<int>(texts.size()) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> pickOdd(0, static_cast<int>(odd.size()) - 1);
    for (int e = 0; e < entries; ++e) {
        const QString &text = texts[pickEntry(random)];
        for (int len = 0; len <= text.size() + 2; ++len) {
            QString p = text.left(len);
            out << p;
            for (QChar &c : p) {
                if (percent(random) < 30)
                    c = c.isUpper() ? c.toLower() : c.toUpper();
            }
            if (!p.isEmpty() && percent(random) < 25) {
                std::uniform_int_distribution<int> at(0, static_cast<int>(p.size()) - 1);
                p[at(random)] = odd[pickOdd(random)];
            }
            while (p.size() < len)
                p += odd[pickOdd(random)];
            out << p;
        }
    }
    return out;
}

// The names of an .order.tsv file ("rank<TAB>name", the name escaped with
// \t \n \r \\ and \uXXXX), in list order.
QStringList tsvNames(const QString &path)
{
    QStringList out;
    for (const QString &line : testsupport::lines(path)) {
        const QString escaped = line.mid(line.indexOf(QLatin1Char('\t')) + 1);
        QString name;
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            if (escaped[i] != QLatin1Char('\\') || i + 1 == escaped.size()) {
                name += escaped[i];
                continue;
            }
            const QChar e = escaped[++i];
            if (e == QLatin1Char('u')) {
                name += QChar(escaped.mid(i + 1, 4).toUShort(nullptr, 16));
                i += 4;
            } else {
                name += e == QLatin1Char('t') ? QChar(u'\t')
                    : e == QLatin1Char('n')   ? QChar(u'\n')
                    : e == QLatin1Char('r')   ? QChar(u'\r')
                                              : e;
            }
        }
        out << name;
    }
    return out;
}

} // namespace

void TestCompletionIndex::beginsWith_data()
{
    QTest::addColumn<QByteArray>("text"); // UTF-8, possibly damaged
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("begins");
    QTest::newRow("other case") << QByteArray("Abies alba") << "aBIES A" << true;
    QTest::newRow("longer prefix") << QByteArray("Abies") << "abies " << false;
    QTest::newRow("accent counts") << QByteArray("Ábies") << "abies" << false;
    QTest::newRow("accented capital") << QByteArray("Ábies") << "ábi" << true;
    QTest::newRow("ñ") << QByteArray("Ñandú") << "ñANDÚ" << true;
    QTest::newRow("ß is not ss") << QByteArray("Straße") << "STRASS" << false;
    QTest::newRow("capital sharp s") << QByteArray("Straße") << "STRAẞ" << true;
    QTest::newRow("long s") << QByteArray("ſtella") << "ST" << true;
    QTest::newRow("kelvin sign") << QByteArray("kappa") << "\u212A" << true;
    QTest::newRow("hyphen counts") << QByteArray("Xa-b") << "xab" << false;
    QTest::newRow("symbols") << QByteArray("Xa-b (c)") << "XA-B (" << true;
    QTest::newRow("beyond the BMP") << QByteArray("\xF0\x90\x90\x80x") << "\U00010428X" << true;
    QTest::newRow("lone high surrogate")
        << QByteArray("\xF0\x90\x90\x80x") << QString(QChar(0xD801)) << true;
    QTest::newRow("lone low surrogate")
        << QByteArray("\xF0\x90\x90\x80x") << QString(QChar(0xDC00)) << false;
    QTest::newRow("empty prefix") << QByteArray("a") << "" << true;
    QTest::newRow("empty text") << QByteArray() << "a" << false;
    QTest::newRow("both empty") << QByteArray() << "" << true;
    QTest::newRow("invalid byte") << QByteArray("a\xFF"
                                                "b")
                                  << "A\uFFFDB" << true;
    QTest::newRow("truncated sequence") << QByteArray("a\xC3") << "a\uFFFD" << true;
    QTest::newRow("encoded surrogate")
        << QByteArray("\xED\xA0\x80z") << "\uFFFD\uFFFD\uFFFDZ" << true;
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << "/" << false;
}

void TestCompletionIndex::beginsWith()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, prefix);
    QFETCH(bool, begins);
    const std::string_view t(text.constData(), static_cast<std::size_t>(text.size()));
    QCOMPARE(CompletionIndex::beginsWith(t, u16(prefix)), begins);
    const Arena arena(QList<QByteArray>{text});
    CompletionIndex index;
    index.build(arena.list());
    QCOMPARE(index.first(arena.list(), u16(prefix)), begins ? 0 : -1);
}

// The index holds every row once, sorted, whatever the number of threads
// that sorted it and whether the list came nearly sorted (the names in list
// order) or shuffled; texts differing only past a character beyond U+00FE
// are among them.
void TestCompletionIndex::rowsInTextOrder()
{
    QStringList texts = testsupport::lines(testsupport::fixture("names-40k.order.txt"));
    QVERIFY(texts.size() == 40000);
    for (int i = 0; i < 2000; ++i)
        texts << QStringLiteral("x%1%2").arg(QChar(0x2018 + i % 3)).arg(i % 7);
    QStringList shuffled = texts;
    std::mt19937 random(5);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const QStringList *order : {&texts, &shuffled}) {
        const Arena arena(*order);
        const TextList list = arena.list();
        for (const unsigned threads : {1u, 3u, 7u, 16u}) {
            CompletionIndex index;
            index.build(list, threads);
            const std::vector<std::uint32_t> &rows = index.rows();
            QCOMPARE(rows.size(), list.count);
            std::vector<bool> seen(list.count);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                QVERIFY(rows[i] < list.count && !seen[rows[i]]);
                seen[rows[i]] = true;
                if (i > 0 && CompletionIndex::compare(list.at(rows[i - 1]), list.at(rows[i])) > 0)
                    QFAIL(qPrintable(QStringLiteral("%1 threads: \"%2\" before \"%3\"")
                                         .arg(threads)
                                         .arg((*order)[static_cast<int>(rows[i - 1])])
                                         .arg((*order)[static_cast<int>(rows[i])])));
            }
        }
    }
    QVERIFY(CompletionIndex::compare("x\xE2\x80\x98"
                                     "b",
                "x\xE2\x80\x99"
                "a")
        < 0);
    QVERIFY(CompletionIndex::compare("ABC", "abc") == 0);
    QVERIFY(CompletionIndex::compare("ab", "abc") < 0);
    QVERIFY(CompletionIndex::compare("\xC3\x81", "b") > 0);
}

void TestCompletionIndex::indexMatchesScan_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<unsigned>("threads");
    QStringList names = testsupport::lines(testsupport::fixture("names-40k.order.txt"));
    QVERIFY(names.size() == 40000);
    // The hard cases of the sort order: accents, symbols, case.
    names += testsupport::lines(testsupport::fixture("collation.order.txt"));
    names += testsupport::lines(testsupport::fixture("collation-chars.order.txt"));
    QStringList shuffled = names;
    std::mt19937 random(20261218);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    // The same names again in another case, further down the list.
    QStringList doubled = names.mid(0, 20000);
    for (const QString &n : names.mid(0, 20000))
        doubled << n.toUpper();
    // The names in list order, which is the index's own, each followed by
    // its upper-case twin: a list already in order.
    QStringList twins;
    for (const QString &n : names.mid(0, 40000))
        twins << n << n.toUpper();
    QTest::newRow("list order, all cores") << names << 0u;
    QTest::newRow("in order with twins, all cores") << twins << 0u;
    QTest::newRow("in order with twins, one thread") << twins.mid(0, 3001) << 1u;
    QTest::newRow("shuffled, 7 threads") << shuffled << 7u;
    QTest::newRow("upper-case copies, one thread") << doubled << 1u;
}

// Random prefixes of every length against the plain scan (and against Qt's
// own case-insensitive comparison), on the 40,000 names in list order and
// shuffled, so that the first match is not simply the first in sort order.
void TestCompletionIndex::indexMatchesScan()
{
    QFETCH(QStringList, texts);
    QFETCH(unsigned, threads);
    const Arena arena(texts);
    CompletionIndex index;
    index.build(arena.list(), threads);
    QCOMPARE(index.size(), static_cast<std::size_t>(texts.size()));

    std::mt19937 random(7);
    const QStringList prefixes = typedPrefixes(texts, 60, random);
    int found = 0;
    for (int i = 0; i < prefixes.size(); ++i) {
        const QString &p = prefixes[i];
        const int expected = CompletionIndex::scan(arena.list(), u16(p));
        if (index.first(arena.list(), u16(p)) != expected)
            QFAIL(qPrintable(QStringLiteral("prefix \"%1\": index %2, scan %3")
                                 .arg(p)
                                 .arg(index.first(arena.list(), u16(p)))
                                 .arg(expected)));
        if (i % 8 == 0)
            QCOMPARE(qtScan(texts, p), expected);
        found += expected >= 0;
    }
    // Both outcomes are well represented.
    QVERIFY(found > prefixes.size() / 3);
    QVERIFY(found < prefixes.size() - prefixes.size() / 10);
}

void TestCompletionIndex::sortOrderListsMatchScan_data()
{
    QTest::addColumn<QString>("file");
    for (const char *f : {"collation-bmp", "collation-letters", "collation-marks"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// The lists that hold every character of the plane, and every kind of
// letter, case and mark: typed prefixes, and each name's first three
// characters in both cases, find what the plain scan finds.
void TestCompletionIndex::sortOrderListsMatchScan()
{
    QFETCH(QString, file);
    const QStringList texts = tsvNames(testsupport::fixture(file + QStringLiteral(".order.tsv")));
    QVERIFY(texts.size() >= 20000);
    const Arena arena(texts);
    CompletionIndex index;
    index.build(arena.list());
    std::mt19937 random(11);
    QStringList prefixes = typedPrefixes(texts, 200, random);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(texts.size()) - 1);
    for (int k = 0; k < 3000; ++k) {
        const QString start = texts[pick(random)].left(3);
        prefixes << start.toUpper() << start.toLower();
    }
    for (const QString &p : prefixes) {
        const int expected = CompletionIndex::scan(arena.list(), u16(p));
        const int got = index.first(arena.list(), u16(p));
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("prefix \"%1\" (U+%2): index %3, scan %4")
                                 .arg(p)
                                 .arg(p.isEmpty() ? 0 : p.back().unicode(), 4, 16, QLatin1Char('0'))
                                 .arg(got)
                                 .arg(expected)));
    }
}

void TestCompletionIndex::smallLists_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("first");
    const QStringList two{QStringLiteral("Pinus x"), QStringLiteral("Quercus y")};
    QTest::newRow("empty list") << QStringList() << "a" << -1;
    QTest::newRow("empty list, empty prefix") << QStringList() << "" << -1;
    QTest::newRow("empty prefix") << two << "" << 0;
    QTest::newRow("q") << two << "q" << 1;
    QTest::newRow("no match") << two << "r" << -1;
    QTest::newRow("earlier wins, not the one sorted first")
        << QStringList{"b", "Quercus rugosa", "quercus alba", "Quercus"} << "QUERCUS" << 1;
    QTest::newRow("past U+00FE") << QStringList{"x\u2019a", "x\u2018b", "x\u2019c", "x\u2018d"}
                                 << "X\u2018" << 1;
    QTest::newRow("duplicates") << QStringList{"x", "Abies", "abies", "ABIES", "Abies"} << "abies"
                                << 1;
    // More rows than one block of the range-minimum table, first match last.
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("Genus %1").arg(299 - i, 3, 10, QLatin1Char('0'));
    QTest::newRow("first match at the end") << many << "genus 000" << 299;
    QTest::newRow("wide range") << many << "genus" << 0;
    QTest::newRow("middle of the range") << many << "genus 1" << 100;
}

void TestCompletionIndex::smallLists()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, prefix);
    QFETCH(int, first);
    const Arena arena(texts);
    CompletionIndex index;
    index.build(arena.list());
    QCOMPARE(CompletionIndex::scan(arena.list(), u16(prefix)), first);
    QCOMPARE(index.first(arena.list(), u16(prefix)), first);
}

// An index asked about a list that grew since it was built answers from the
// whole list.
void TestCompletionIndex::grownListIsScanned()
{
    QStringList texts{QStringLiteral("Quercus y")};
    CompletionIndex index;
    index.build(Arena(texts).list());
    texts << QStringLiteral("Pinus x");
    const Arena grown(texts);
    QCOMPARE(index.first(grown.list(), u"p"), 1);
    index.clear();
    QCOMPARE(index.size(), std::size_t{0});
    QCOMPARE(index.first(grown.list(), u"q"), 0);
}

// Damaged UTF-8 is stored as the text the list shows, so the completion and
// List() never disagree; a leading byte order mark is a character too. So
// it is for texts copied and for texts viewed in a column (checked when the
// index is built, beside the caller or not; here every other row is left
// out, 200,000 rows so that several ranges are filled at once, and each
// entry has its ID), also when viewed texts follow copied ones.
void TestCompletionIndex::modelStoresWhatItShows_data()
{
    QTest::addColumn<int>("how"); // 0 copied, 1 viewed, 2 viewed after a copied one
    QTest::newRow("copied") << 0;
    QTest::newRow("viewed") << 1;
    QTest::newRow("viewed after a copied one") << 2;
}

void TestCompletionIndex::modelStoresWhatItShows()
{
    QFETCH(int, how);
    const QList<QByteArray> raw{QByteArray("a\xFF"
                                           "b"),
        QByteArray("\xEF\xBB\xBF"
                   "bom"),
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                   "x"),
        QByteArray("\xED\xA0\x80z"), QByteArray("tail\xF0\x9F"), QByteArray("Ok")};
    auto view = [](const QByteArray &r) {
        return std::string_view(r.constData(), static_cast<std::size_t>(r.size()));
    };
    const int first = how == 2 ? 1 : 0; // the entry where the six texts start
    const Arena column(raw); // outlives the model, which views it
    orv::NameListModel model;
    if (how == 0) {
        for (const QByteArray &r : raw)
            model.append(view(r));
    } else {
        if (how == 2)
            model.append(QStringLiteral("Copied"));
        const std::size_t rows = 200000;
        model.appendShared(orv::NameListModel::Column{column.bytes.data(), column.offsets.data()},
            rows, [&](std::size_t from, std::size_t to, orv::NameListModel::Writer &out) {
                std::size_t n = 0;
                for (std::size_t k = from; k < to; ++k) {
                    if (k % 2 == 0)
                        out.put(n++, static_cast<std::uint32_t>(k / 2 % 6),
                            static_cast<std::int32_t>(k / 2));
                }
                return n;
            });
        QCOMPARE(model.count(), first + 100000);
        QCOMPARE(model.id(first + 99999), 99999);
    }
    model.flush();
    if (how == 1)
        model.buildIndexInBackground(); // checks the texts there
    QCOMPARE(model.findPrefix(QStringLiteral("ok")), first + 5); // scans or waits
    model.buildIndex(); // takes the background build and its check: mends
    QCOMPARE(model.text(first), QStringLiteral("a\uFFFDb"));
    QCOMPARE(model.text(first + 1), QStringLiteral("\uFEFFbom"));
    QCOMPARE(model.text(first + 2), QStringLiteral("\uFEFF\uFEFFx"));
    for (int i = first; i < std::min(model.count(), first + 12); ++i) {
        const QString shown = model.text(i);
        const std::string_view stored = model.utf8(i);
        orv::NameListModel copied;
        copied.append(view(raw[(i - first) % 6]));
        QCOMPARE(shown, copied.text(0));
        QVERIFY(QByteArrayView(stored.data(), static_cast<qsizetype>(stored.size())).isValidUtf8());
        QCOMPARE(model.findPrefix(shown), first + (i - first) % 6);
        QCOMPARE(model.findPrefix(shown.toUpper()), first + (i - first) % 6);
    }
    QCOMPARE(model.findPrefix(QStringLiteral("bom")), -1);
    QCOMPARE(model.findPrefix(QStringLiteral("\uFEFF\uFEFF")), first + 2);
    QCOMPARE(model.text(model.count()), QString());
    QCOMPARE(model.findPrefix(QString()), 0);
}

// A key typed while the index is being built beside the window is answered
// at once by a scan, with the answer the index gives once it is there.
void TestCompletionIndex::modelScansWhileIndexBuilds()
{
    const QList<QByteArray> raw{QByteArray("Quercus alba"), QByteArray("pinus nigra"),
        QByteArray("Pinus Sylvestris"), QByteArray("Abies alba"),
        QByteArray("\xC3\x81"
                   "cer"),
        QByteArray("acer")};
    const Arena column(raw);
    orv::NameListModel model;
    const std::size_t rows = 2000000;
    model.appendShared(orv::NameListModel::Column{column.bytes.data(), column.offsets.data()}, rows,
        [&](std::size_t from, std::size_t to, orv::NameListModel::Writer &out) {
            for (std::size_t k = from; k < to; ++k)
                out.put(k - from, static_cast<std::uint32_t>((k * 7 + k / 5) % 6),
                    static_cast<std::int32_t>(k));
            return to - from;
        });
    model.flush();
    const QStringList prefixes{QStringLiteral("q"), QStringLiteral("PINUS S"),
        QStringLiteral("pinus n"), QStringLiteral("ab"), QStringLiteral("\u00E1"),
        QStringLiteral("ACER"), QStringLiteral("x"), QString()};
    model.buildIndexInBackground();
    QVERIFY(!model.indexReady());
    const int early = model.findPrefix(QStringLiteral("q"));
    QVERIFY(!model.indexReady()); // answered without waiting for the build
    std::vector<int> scanned;
    for (const QString &p : prefixes)
        scanned.push_back(model.findPrefix(p));
    model.buildIndex(); // waits for it
    QVERIFY(model.indexReady());
    QCOMPARE(model.findPrefix(QStringLiteral("q")), early);
    for (qsizetype i = 0; i < prefixes.size(); ++i)
        QCOMPARE(model.findPrefix(prefixes[i]), scanned[static_cast<std::size_t>(i)]);
    QCOMPARE(scanned.back(), 0);
    QVERIFY(scanned[6] == -1 && scanned[0] >= 0 && scanned[4] >= 0);
}

void TestCompletionIndex::modelIndexFollowsAppends()
{
    orv::NameListModel model;
    QCOMPARE(model.findPrefix(QStringLiteral("a")), -1);
    model.append(std::string_view("Quercus y"));
    QCOMPARE(model.findPrefix(QStringLiteral("q")), 0);
    QCOMPARE(model.findPrefix(QStringLiteral("p")), -1);
    model.append(QStringLiteral("Pinus x"));
    QCOMPARE(model.findPrefix(QStringLiteral("p")), 1);
    model.clear();
    QCOMPARE(model.findPrefix(QStringLiteral("p")), -1);
    model.append(QStringLiteral("Pinus z"));
    QCOMPARE(model.findPrefix(QStringLiteral("PINUS")), 0);
}

QTEST_GUILESS_MAIN(TestCompletionIndex)
#include "tst_completionindex.moc"
