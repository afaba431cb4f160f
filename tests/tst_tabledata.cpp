// Column storage: the compact forms (32-bit numbers, texts of Nulls only)
// must read back exactly what was appended, or filled in place row by row
// in any order (as the reader's runs fill them).

#include "jet/TableData.h"

#include <QtTest>

using orv::ColumnData;

class TestTableData : public QObject {
    Q_OBJECT

private slots:
    void integersReadBack_data();
    void integersReadBack();
    void textsReadBack_data();
    void textsReadBack();
    void codedTextsReadBack();
    void textsStayWhenMoved();
};

namespace {
// A column from a list of values; "N" is Null, appended row after row.
ColumnData integers(const QList<QVariant> &values)
{
    ColumnData c("n", ColumnData::Type::Integer);
    for (const QVariant &v : values)
        v.isNull() ? c.appendNull() : c.appendInteger(v.toInt());
    return c;
}

// The same filled in place, the second half of the rows first, in 16 or
// 32 bits a row.
ColumnData integersInPlace(const QList<QVariant> &values, bool shortIntegers)
{
    ColumnData c("n", ColumnData::Type::Integer);
    c.prepare(static_cast<std::size_t>(values.size()), 0, false, false, shortIntegers);
    const int half = static_cast<int>(values.size()) / 2;
    for (int pass = 0; pass < 2; ++pass)
        for (int r = pass ? 0 : half; r < (pass ? half : values.size()); ++r)
            values[r].isNull() ? c.setNull(r)
                               : c.setInteger(r, static_cast<std::int32_t>(values[r].toLongLong()));
    return c;
}
} // namespace

void TestTableData::integersReadBack_data()
{
    QTest::addColumn<QList<QVariant>>("values");
    const QVariant null;
    const qlonglong wide = 1LL << 30; // beyond 16 bits
    const QList<QVariant> narrow{1, null, -7, 2147483647, -2147483647 - 1};
    const QList<QVariant> mixed{1, null, wide, -3, -wide};
    const QList<QVariant> wideFirst{wide, 2, null};
    const QList<QVariant> nulls{null, null};
    QList<QVariant> long_; // Null flags over several bytes
    for (int i = 0; i < 37; ++i)
        long_ << (i % 3 == 1 || i == 8 || i == 15 ? null : QVariant(i * 1000 - 7));
    for (const auto &[name, v] :
        {std::pair{"narrow", narrow}, std::pair{"mixed", mixed}, std::pair{"wide first", wideFirst},
            std::pair{"nulls", nulls}, std::pair{"37 rows", long_}})
        QTest::newRow(name) << v;
}

void TestTableData::integersReadBack()
{
    QFETCH(QList<QVariant>, values);
    auto fits = [&](auto type) {
        for (const QVariant &v : values)
            if (!v.isNull() && v.toLongLong() != static_cast<decltype(type)>(v.toLongLong()))
                return false;
        return true;
    };
    std::vector<ColumnData> columns{integers(values)};
    if (fits(std::int32_t())) // the reader's numbers are 32 bits wide at most
        columns.push_back(integersInPlace(values, false));
    if (fits(std::int16_t())) {
        columns.push_back(integersInPlace(values, true));
        // A number appended to a 16-bit column moves it to wider storage.
        columns.push_back(integersInPlace(values, true));
        columns.back().appendInteger(1 << 30);
        for (ColumnData &c : columns)
            if (c.size() == static_cast<std::size_t>(values.size()))
                c.appendInteger(1 << 30);
        values.append(QVariant(qlonglong(1) << 30));
    }
    for (const ColumnData &c : columns) {
        QCOMPARE(c.size(), static_cast<std::size_t>(values.size()));
        for (int r = 0; r < values.size(); ++r) {
            QCOMPARE(c.isNull(r), values[r].isNull());
            if (!values[r].isNull())
                QCOMPARE(c.integer(r), values[r].toLongLong());
        }
    }
}

void TestTableData::textsReadBack_data()
{
    QTest::addColumn<QStringList>("values"); // "\x01" stands for Null
    const QString n = QStringLiteral("\x01");
    QTest::newRow("only Nulls") << QStringList{n, n, n};
    QTest::newRow("Nulls, then texts") << QStringList{n, n, "Abies", "", "Pinus", n};
    QTest::newRow("texts, then Nulls") << QStringList{"Quercus", n, n};
    QTest::newRow("accents") << QStringList{"Née", n, "Isoëtes ×"};
}

void TestTableData::textsReadBack()
{
    QFETCH(QStringList, values);
    const QString n = QStringLiteral("\x01");
    bool anyText = false;
    std::size_t bytes = 0;
    for (const QString &v : values)
        if (v != n) {
            anyText = true;
            bytes += static_cast<std::size_t>(v.toUtf8().size());
        }
    for (int split = 0; split <= values.size(); ++split) {
        // Appended, the rows before `split` first; and filled in place, the
        // rows from `split` on first, each run at the bytes it is given.
        ColumnData a("t", ColumnData::Type::Text), b("t", ColumnData::Type::Text);
        b.prepare(static_cast<std::size_t>(values.size()), bytes, anyText);
        std::vector<std::uint32_t> ends(static_cast<std::size_t>(values.size()));
        std::uint32_t pos = 0;
        for (int r = 0; r < values.size(); ++r) {
            pos += values[r] == n ? 0 : static_cast<std::uint32_t>(values[r].toUtf8().size());
            ends[static_cast<std::size_t>(r)] = pos;
        }
        for (int pass = 0; pass < 2; ++pass)
            for (int r = pass ? 0 : split; r < (pass ? split : values.size()); ++r) {
                const std::uint32_t end = ends[static_cast<std::size_t>(r)];
                if (values[r] == n) {
                    b.setNull(r);
                    if (b.holdsText())
                        b.setTextEnd(r, end);
                    continue;
                }
                const QByteArray utf8 = values[r].toUtf8();
                std::copy(utf8.begin(), utf8.end(), b.textData() + end - utf8.size());
                b.setTextEnd(r, end);
            }
        for (int r = 0; r < values.size(); ++r) {
            if (values[r] == n)
                a.appendNull();
            else
                a.appendText(values[r].toStdString());
        }
        for (const ColumnData *c : {&a, &b}) {
            QCOMPARE(c->size(), static_cast<std::size_t>(values.size()));
            for (int r = 0; r < values.size(); ++r) {
                QCOMPARE(c->isNull(r), values[r] == n);
                const std::string_view t = c->text(r);
                QCOMPARE(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())),
                    values[r] == n ? QString() : values[r]);
            }
        }
    }
}

// A column of few distinct texts, kept once each with a code per row:
// every row reads back its text, Null rows as Null and empty.
void TestTableData::codedTextsReadBack()
{
    const std::vector<std::string_view> texts{"", "Pinaceae", "Fagaceae", "Asteraceae"};
    const int codes[] = {1, 2, 0, -1, 3, 1, -1, -1, 2, 3, 0, 1}; // -1: Null
    ColumnData c("Familia", ColumnData::Type::Text);
    c.prepareCoded(std::size(codes), texts);
    for (std::size_t r = 0; r < std::size(codes); ++r)
        codes[r] < 0 ? c.setNull(r) : c.setCode(r, static_cast<std::uint8_t>(codes[r]));
    QVERIFY(c.coded());
    QVERIFY(!c.holdsText());
    QCOMPARE(c.size(), std::size(codes));
    for (std::size_t r = 0; r < std::size(codes); ++r) {
        QCOMPARE(c.isNull(r), codes[r] < 0);
        QCOMPARE(c.text(r), codes[r] < 0 ? std::string_view() : texts[std::size_t(codes[r])]);
        QVERIFY(c.text(r).empty() || c.textBytes().find(c.text(r)) != std::string_view::npos);
    }
}

// Views of a column's texts outlive a move of the column (the tables are
// moved into place after reading, and the query layer keeps views): even
// a few short texts live outside the column object.
void TestTableData::textsStayWhenMoved()
{
    std::vector<ColumnData> columns;
    columns.emplace_back("appended", ColumnData::Type::Text);
    columns[0].appendText("Abies");
    columns.emplace_back("filled", ColumnData::Type::Text);
    columns[1].prepare(1, 3, true);
    std::copy_n("Poa", 3, columns[1].textData());
    columns[1].setTextEnd(0, 3);
    columns.emplace_back("coded", ColumnData::Type::Text);
    columns[2].prepareCoded(1, {"", "Iris"});
    columns[2].setCode(0, 1);
    std::vector<std::string_view> views;
    views.reserve(columns.size());
    for (const ColumnData &c : columns)
        views.push_back(c.text(0));
    std::vector<ColumnData> again;
    again.reserve(columns.size());
    for (ColumnData &c : columns)
        again.push_back(std::move(c));
    for (std::size_t i = 0; i < again.size(); ++i)
        QCOMPARE(static_cast<const void *>(again[i].text(0).data()),
            static_cast<const void *>(views[i].data()));
}

QTEST_APPLESS_MAIN(TestTableData)
#include "tst_tabledata.moc"
