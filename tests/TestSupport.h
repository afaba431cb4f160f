// Helpers shared by the window tests: a program folder of its own with a
// database in it, and observers in place of the message box and of the end
// of the program.
#pragma once

#include "TestData.h"
#include "forms/Forms.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

// A program folder for one test: the messages shown and the end status are
// recorded instead of acted on.
class ProgramFolder {
public:
    ProgramFolder()
    {
        orv::forms::setProgramFolderForTesting(dir.path());
        orv::forms::setMessageObserver([this](const QString &text, const QString &title) {
            messages << text;
            titles << title;
        });
        orv::forms::setEndObserver([this](int status) { endStatus = status; });
    }
    ~ProgramFolder()
    {
        orv::forms::setProgramFolderForTesting(QString());
        orv::forms::setMessageObserver(nullptr);
        orv::forms::setEndObserver(nullptr);
    }
    QString path() const { return dir.path(); }
    QString database() const { return dir.filePath(QStringLiteral("Tavrolin.mdb")); }

    // Puts a copy of the fixture beside the program as Tavrolin.mdb.
    bool install(const QString &fixtureName)
    {
        return QFile::copy(fixture(fixtureName), database())
            && QFile::setPermissions(database(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Writes bytes as the database.
    bool installBytes(const QByteArray &bytes)
    {
        QFile f(database());
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    QTemporaryDir dir;
    QStringList messages;
    QStringList titles;
    std::optional<int> endStatus;
};

} // namespace testsupport

namespace testsupport {

// A copy of a database in which the table `name` is known by another name
// (its first letter changed in the catalog), so the database lacks it.
inline QByteArray withoutTable(const QString &fixtureName, const QString &name)
{
    QFile f(fixture(fixtureName));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
    const qsizetype at = bytes.indexOf(utf16);
    if (at >= 0)
        bytes[at] = 'X';
    return bytes;
}

} // namespace testsupport
