// Jet 3 (Access 97) files read cell for cell: five files written by Access
// 97, beside their tables as an independent reader (Jackcess) reads them
// (tests/data/jet3/README.md).
//
// Where the two readers write a value differently, the comparison takes
// the other reader's form to this one's:
//   - texts are Windows-1252 in these files; both give them as Unicode;
//   - a date is a real here (days since 1899-12-30, the hours a fraction),
//     "1981-12-12T00:00" there: compared as the same instant, to the second;
//   - a currency is a real here ("3.5000" there), a double the same;
//   - a Yes/No is 1 or 0 here, true or false there;
//   - a replication ID is the text libmdb writes ("{...}", hyphens
//     included, hexadecimal digits in upper case); compared without
//     braces, hyphens or case.
#include "Consultas.h"
#include "CraftedJet3.h"
#include "ModKetra.h"
#include "jet/JetFile.h"
#include "sql/Recordset.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using orv::ColumnData;
using orv::JetFile;
using orv::TableData;

namespace {

const QString kJet3 = QStringLiteral(ORV_TEST_DATA "/jet3/");

struct ExpectedTable {
    QString name;
    QJsonArray columns; // [name, type]
    std::vector<QJsonArray> rows;
};

std::vector<ExpectedTable> expectedTables(const QString &jsonl)
{
    std::vector<ExpectedTable> tables;
    QFile f(jsonl);
    if (!f.open(QIODevice::ReadOnly))
        return tables;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject() && doc.object().contains("table")) {
            tables.push_back(
                {doc.object().value("table").toString(), doc.object().value("cols").toArray(), {}});
        } else if (doc.isArray() && !tables.empty()) {
            tables.back().rows.push_back(doc.array());
        }
    }
    return tables;
}

QString normalisedGuid(QString s)
{
    return s.remove('{').remove('}').remove('-').toUpper();
}

// The cell as a text both readers agree on, by the other reader's type.
QString ours(const ColumnData &c, std::size_t row, const QString &type)
{
    if (c.isNull(row))
        return QStringLiteral("null");
    switch (c.type()) {
    case ColumnData::Type::Integer:
        if (type == "BOOLEAN")
            return c.integer(row) ? "true" : "false";
        return QString::number(c.integer(row));
    case ColumnData::Type::Real: {
        const double v = c.real(row);
        if (type == "SHORT_DATE_TIME") {
            const auto seconds = static_cast<qint64>(std::llround(v * 86400.0));
            return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)
                .addSecs(seconds)
                .toString(Qt::ISODate)
                .remove('Z');
        }
        return QString::number(v, 'g', 17);
    }
    case ColumnData::Type::Text: {
        const std::string_view t = c.text(row);
        const QString s = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        return type == "GUID" ? normalisedGuid(s) : s;
    }
    }
    return {};
}

QString theirs(const QJsonValue &v, const QString &type)
{
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isBool())
        return v.toBool() ? "true" : "false";
    if (v.isDouble())
        return QString::number(static_cast<qint64>(v.toDouble()));
    if (v.isString())
        return type == "GUID" ? normalisedGuid(v.toString()) : v.toString();
    const QJsonObject o = v.toObject();
    if (o.contains("dt")) {
        // "1981-12-12T00:00", or with seconds.
        const QString text = o.value("dt").toString();
        QDateTime t = QDateTime::fromString(text, Qt::ISODate);
        t.setTimeSpec(Qt::UTC);
        return t.toString(Qt::ISODate).remove('Z');
    }
    const QString number = o.contains("d") ? o.value("d").toString() : o.value("dec").toString();
    return QString::number(number.toDouble(), 'g', 17);
}

} // namespace

class TestJet3 : public QObject {
    Q_OBJECT

private slots:
    void cellForCell_data();
    void cellForCell();
    void nameListThroughTheDataLayer();
};

void TestJet3::cellForCell_data()
{
    QTest::addColumn<QString>("name");
    // The rows in the other reader's order, those of overflowTestV1997 (moved
    // by updates before the file was compacted) too.
    for (const char *f :
        {"testV1997", "delTestV1997", "indexTestV1997", "compIndexTestV1997", "overflowTestV1997"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestJet3::cellForCell()
{
    QFETCH(QString, name);
    const std::vector<ExpectedTable> expected = expectedTables(kJet3 + name + ".jsonl");
    QVERIFY(!expected.empty());
    for (const bool inMemory : {false, true}) {
        std::unique_ptr<JetFile> file;
        if (inMemory) {
            QFile f(kJet3 + name + ".mdb");
            QVERIFY(f.open(QIODevice::ReadOnly));
            file = JetFile::openBuffer(f.readAll().toStdString(), "");
        } else {
            file = JetFile::open((kJet3 + name + ".mdb").toStdString(), "");
        }
        std::vector<std::string> names;
        names.reserve(expected.size());
        for (const ExpectedTable &t : expected)
            names.push_back(t.name.toStdString());
        QCOMPARE(file->tableNames(), names);
        for (const ExpectedTable &t : expected) {
            const TableData data = file->readTable(t.name.toStdString());
            QCOMPARE(data.columns().size(), static_cast<std::size_t>(t.columns.size()));
            QStringList types;
            for (qsizetype c = 0; c < t.columns.size(); ++c) {
                const QJsonArray col = t.columns[c].toArray();
                QCOMPARE(QString::fromStdString(data.columns()[static_cast<std::size_t>(c)].name()),
                    col[0].toString());
                types << col[1].toString();
            }
            QStringList got, want;
            for (std::size_t r = 0; r < data.rowCount(); ++r) {
                QStringList cells;
                for (std::size_t c = 0; c < data.columns().size(); ++c)
                    cells << ours(data.columns()[c], r, types[static_cast<qsizetype>(c)]);
                got << cells.join('|');
            }
            for (const QJsonArray &row : t.rows) {
                QStringList cells;
                for (qsizetype c = 0; c < row.size(); ++c)
                    cells << theirs(row[c], types[c]);
                want << cells.join('|');
            }
            QCOMPARE(got, want);
        }
    }
}

// A Jet 3 name list, opened as the window opens its list: the names in
// order, their Windows-1252 letters as written, and the status, synonyms
// and family queries.
void TestJet3::nameListThroughTheDataLayer()
{
    QFile f(kJet3 + "testV1997.mdb");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString bolanos
        = QString::fromUtf8("Abies pinsapo Boiss. var. marocana Ceballos & Bolaños");
    const QByteArray bytes = crafted::jet3NameList(f.readAll(),
        {{1, "Quercus robur L.", "Fagaceae", 2}, {2, "Quercus pedunculata Ehrh.", "Fagaceae", 1},
            {3, bolanos, "Pinaceae", 2},
            {4, QString::fromUtf8("Salix ×rubens Schrank"), "Salicaceae", 2}},
        {{2, 1}});
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath("Tavrolin.mdb");
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    }
    orv::AutoNew<orv::Connection> connection;
    QCOMPARE(ModKetra::Abrir_Conexion(path, QString(), connection, QString()), -1);
    auto column = [&](const std::string &sql, int field) {
        orv::Recordset rs;
        rs.Open(sql, *connection);
        QStringList values;
        for (; !rs.Eof(); rs.MoveNext())
            values << Consultas::LeerTexto(rs.Fields(field));
        return values;
    };
    QCOMPARE(column(Consultas::Nombres(), 1),
        QStringList({bolanos, "Quercus pedunculata Ehrh.", "Quercus robur L.",
            QString::fromUtf8("Salix ×rubens Schrank")}));
    QCOMPARE(column(Consultas::Estatus(2), 0), QStringList{"1"});
    QCOMPARE(column(Consultas::Validos(2), 0), QStringList{"Quercus robur L."});
    QCOMPARE(column(Consultas::Sinonimos(1), 0), QStringList{"Quercus pedunculata Ehrh."});
    QCOMPARE(column(Consultas::Familia(3), 0), QStringList{"Pinaceae"});
}

QTEST_GUILESS_MAIN(TestJet3)
#include "tst_jet3.moc"
