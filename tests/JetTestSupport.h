// What the reader's tests share: the test data folder, whole files read
// and written, and two tables compared value for value.
#pragma once

#include "TestData.h"
#include "jet/JetFile.h"

#include <QFile>
#include <QString>
#include <QtTest>

#include <string>

namespace jettest {

using orv::ColumnData;
using orv::TableData;

inline const QString kData = QStringLiteral(ORV_TEST_DATA);

// Goes through testsupport::fixture, so the sample list's name leads to the product's data folder;
// a path built from kData would not.
inline std::string dataPath(const QString &name)
{
    return testsupport::fixture(name).toStdString();
}

// A file that cannot be opened gives the same empty array as an empty file.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Replaces what the file held; a write that takes fewer bytes than given counts as failure.
inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Typed equality of two tables: names, types, nulls and values.
inline void compareTables(const TableData &a, const TableData &b)
{
    // A failed check returns from this function only, so the caller runs on. Equal counts are
    // settled first because a's indexes are used on b.
    QCOMPARE(a.columns().size(), b.columns().size());
    QCOMPARE(a.rowCount(), b.rowCount());
    for (std::size_t c = 0; c < a.columns().size(); ++c) {
        const ColumnData &x = a.columns()[c];
        const ColumnData &y = b.columns()[c];
        QCOMPARE(x.name(), y.name());
        QVERIFY(x.type() == y.type());
        QCOMPARE(x.size(), y.size());
        for (std::size_t r = 0; r < x.size(); ++r) {
            // Once the null flags agree, testing x alone is enough to skip both values.
            QCOMPARE(x.isNull(r), y.isNull(r));
            if (x.isNull(r))
                continue;
            switch (x.type()) {
            case ColumnData::Type::Integer:
                QCOMPARE(x.integer(r), y.integer(r));
                break;
            case ColumnData::Type::Real:
                // QCOMPARE matches floating-point numbers approximately, so a difference in the
                // last bits passes.
                QCOMPARE(x.real(r), y.real(r));
                break;
            case ColumnData::Type::Text:
                QCOMPARE(x.text(r), y.text(r));
                break;
            }
        }
    }
}

} // namespace jettest
