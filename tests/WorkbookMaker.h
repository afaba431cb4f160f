// Workbooks for the tests, written at test time by tests/workbooks/
// workbooks.py (openpyxl for .xlsx, zipfile for .ods and for damaged and
// hostile files), and a written .xlsx read back by openpyxl as JSON.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace testsupport {

inline QByteArray runWorkbooks(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ORV_PYTHON), QStringList{QStringLiteral(ORV_WORKBOOKS_PY)} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("workbooks.py %s failed: %s", qPrintable(args.join(u' ')),
            p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// Writes the workbook of `desc` (JSON, see workbooks.py) as `format`
// ("xlsx" or "ods") to `path` and returns its bytes.
inline std::string makeWorkbook(const QString &format, const QString &path, const QByteArray &desc)
{
    runWorkbooks({format, path, QString::fromUtf8(desc)});
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll().toStdString();
}

inline std::string makeHostile(const QString &kind, const QString &path)
{
    runWorkbooks({QStringLiteral("hostile"), kind, path});
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll().toStdString();
}

inline QJsonDocument readBackXlsx(const QString &path)
{
    return QJsonDocument::fromJson(runWorkbooks({QStringLiteral("read"), path}));
}

} // namespace testsupport
