// What the tests of connections and queries share: the fixtures, the
// five query texts as the program builds them, reading a column of a
// result, the query plan, and name lists made in memory.
#pragma once

#include "NameTables.h"
#include "TestData.h"
#include "jet/TableData.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <sqlite3.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace sqltest {

using namespace orv;

inline QString fixture(const QString &name)
{
    return testsupport::fixture(name);
}

inline std::string connectionString(const std::string &path, const std::string &password = {})
{
    return "Provider=Microsoft.Jet.OLEDB.4.0; User ID=Admin; Data Source="
        + quoteConnectionValue(path)
        + ";Jet OLEDB:Database Password=" + quoteConnectionValue(password) + ";";
}

// The five query texts exactly as the program builds them.
inline std::string namesQuery()
{
    return "SELECT Taxa.ID, Taxa.Taxa From Taxa ORDER BY Taxa.Taxa;";
}
inline std::string statusQuery(const std::string &id)
{
    return "SELECT Taxa.Estatus FROM Taxa WHERE Taxa.ID = " + id;
}
inline std::string synonymsQuery(const std::string &id)
{
    return std::string("SELECT Taxa_1.Taxa AS [Sinónimo(s)] ")
        + "FROM (Taxa INNER JOIN Relación ON Taxa.[ID] = Relación.[IDválido]) INNER JOIN Taxa AS "
          "Taxa_1 ON Relación.[IDsinónimo] = Taxa_1.ID "
        + "Where (((Taxa.ID) = " + id + ")) " + "ORDER BY Taxa_1.Taxa;";
}
inline std::string correctNamesQuery(const std::string &id)
{
    return std::string("SELECT Taxa_1.Taxa AS [Aceptado/Válido] ")
        + "FROM (Taxa INNER JOIN Relación ON Taxa.[ID] = Relación.[IDsinónimo]) INNER JOIN Taxa AS "
          "Taxa_1 ON Relación.[IDválido] = Taxa_1.ID "
        + "Where (((Taxa.ID) = " + id + ")) " + "ORDER BY Taxa_1.Taxa;";
}
inline std::string familyQuery(const std::string &id)
{
    return "SELECT Taxa.Familia FROM Taxa WHERE Taxa.ID = " + id;
}

inline QString show(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Null:
        return QStringLiteral("<null>");
    case Value::Type::Integer:
        return QString::number(v.integer());
    case Value::Type::Real:
        return QStringLiteral("real:") + QString::number(v.real());
    case Value::Type::Text:
        return QString::fromStdString(v.text());
    }
    return {};
}

// Column `column` of every row, read as the program reads a list.
inline QStringList column(Connection &c, const std::string &sql, int column = 0)
{
    Recordset rs;
    rs.Open(sql, c, adOpenKeyset, adLockOptimistic, adCmdText);
    QStringList out;
    while (!rs.Eof()) {
        out << show(rs.Fields(column));
        rs.MoveNext();
    }
    rs.Close();
    return out;
}

inline QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot read %1>").arg(path)};
    QString all = QString::fromUtf8(f.readAll());
    if (all.endsWith(QLatin1Char('\n')))
        all.chop(1);
    return all.isEmpty() ? QStringList() : all.split(QLatin1Char('\n'));
}

// One line per table of the plan of `sql`.
inline QStringList plan(Connection &c, const std::string &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(c.sqlHandle(), explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return {QString::fromUtf8(sqlite3_errmsg(c.sqlHandle()))};
    QStringList out;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
    return out;
}

// A list of names made in memory: Taxa with one correct name (ID 0, status
// 2) and `synonyms` synonyms of it (IDs 1.., status 1) whose names are
// `length` characters long, in an order unlike their IDs'; Relación links
// each synonym to ID 0.
inline std::vector<std::shared_ptr<const TableData>> manySynonyms(int synonyms, int length)
{
    testsupport::NameTables list;
    for (int i = 0; i <= synonyms; ++i) {
        std::string name = "Quercus " + std::to_string(100000 + (i * 7919) % (synonyms + 1));
        name.resize(static_cast<std::size_t>(length), 'a');
        list.name(i, name, i == 0 ? 2 : 1);
        if (i > 0)
            list.link(i, 0);
    }
    return list.tables();
}

// Rows that all join: `rows` Taxa rows with ID 1 and one name of `length`
// characters (status 2), and `links` Relación rows (1, 1). The synonyms of
// ID 1 are rows * links * rows rows of that name.
inline std::vector<std::shared_ptr<const TableData>> rowsThatAllJoin(
    int rows, int links, int length)
{
    testsupport::NameTables list;
    const std::string name(static_cast<std::size_t>(length), 'q');
    for (int i = 0; i < rows; ++i)
        list.name(1, name, 2);
    for (int i = 0; i < links; ++i)
        list.link(1, 1);
    return list.tables();
}

// Every file SQLite opens through its default file layer, counted; a
// connection made after install() uses it. Temporary files are opened
// without a name.
struct CountingFiles {
    static inline std::atomic<int> opened{0};
    static inline sqlite3_vfs *real = nullptr;
    static inline sqlite3_vfs vfs{};

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *out)
    {
        ++opened;
        return real->xOpen(real, name, file, flags, out);
    }

    static void install()
    {
        if (real)
            return;
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "orv_counting";
        vfs.xOpen = open;
        sqlite3_vfs_register(&vfs, 1);
    }
};

} // namespace sqltest
