// Column storage: the compact forms (32-bit numbers, texts of Nulls only)
// must read back exactly what was appended, also when columns are joined.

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
};

namespace {
// A column from a list of values; "N" is Null. Appended as two parts joined
// with appendColumn when `split` is in range.
ColumnData integers(const QList<QVariant> &values, int split)
{
    auto fill = [](ColumnData &c, const QList<QVariant> &part) {
        for (const QVariant &v : part)
            v.isNull() ? c.appendNull() : c.appendInteger(v.toLongLong());
    };
    ColumnData c("n", ColumnData::Type::Integer);
    if (split < 0 || split > values.size()) {
        fill(c, values);
        return c;
    }
    ColumnData rest("n", ColumnData::Type::Integer);
    fill(c, values.mid(0, split));
    fill(rest, values.mid(split));
    c.appendColumn(std::move(rest));
    return c;
}
} // namespace

void TestTableData::integersReadBack_data()
{
    QTest::addColumn<QList<QVariant>>("values");
    const QVariant null;
    const qlonglong wide = 1LL << 40;
    const QList<QVariant> narrow{1, null, -7, 2147483647, -2147483647 - 1};
    const QList<QVariant> mixed{1, null, wide, -3, -wide};
    const QList<QVariant> wideFirst{wide, 2, null};
    const QList<QVariant> nulls{null, null};
    for (const auto &[name, v] : {std::pair{"narrow", narrow}, std::pair{"mixed", mixed},
             std::pair{"wide first", wideFirst}, std::pair{"nulls", nulls}})
        QTest::newRow(name) << v;
}

void TestTableData::integersReadBack()
{
    QFETCH(QList<QVariant>, values);
    for (int split = -1; split <= values.size(); ++split) {
        const ColumnData c = integers(values, split);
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
    for (int split = 0; split <= values.size(); ++split) {
        ColumnData a("t", ColumnData::Type::Text), b("t", ColumnData::Type::Text);
        for (int r = 0; r < values.size(); ++r) {
            ColumnData &c = r < split ? a : b;
            if (values[r] == n)
                c.appendNull();
            else
                c.appendText(values[r].toStdString());
        }
        a.appendColumn(std::move(b));
        QCOMPARE(a.size(), static_cast<std::size_t>(values.size()));
        for (int r = 0; r < values.size(); ++r) {
            QCOMPARE(a.isNull(r), values[r] == n);
            const std::string_view t = a.text(r);
            QCOMPARE(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())),
                values[r] == n ? QString() : values[r]);
        }
    }
}

QTEST_APPLESS_MAIN(TestTableData)
#include "tst_tabledata.moc"
