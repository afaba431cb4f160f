// Helpers shared by the tests: the test databases and their text files, and
// the number of the error an operation raises.
//
// The test databases are in tests/data (ORV_TEST_DATA); the sample list is
// the product's own, kept with what the program installs (ORV_PRODUCT_DATA),
// and read from there under its file name.
#pragma once

#include "jet/ComError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace testsupport {

// The file name of the sample list in the product's data folder.
inline const QString kSampleList = QStringLiteral("sample.mdb");

inline QString fixture(const QString &name)
{
    if (name == kSampleList)
        return QStringLiteral(ORV_PRODUCT_DATA "/") + name;
    return QStringLiteral(ORV_TEST_DATA "/") + name;
}

inline QByteArray sha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The lines of a text fixture (an order file), without the final newline.
inline QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString all = QString::fromUtf8(f.readAll());
    if (all.endsWith(QLatin1Char('\n')))
        all.chop(1);
    return all.isEmpty() ? QStringList() : all.split(QLatin1Char('\n'));
}

// The number of the ComError that `f` raises, or 0 when it raises none.
inline std::int32_t errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const orv::ComError &e) {
        return e.number();
    }
    return 0;
}

} // namespace testsupport
