#include "ProgramFolder.h"

#include "text/Utf8.h"

#include <QCoreApplication>
#include <QDir>

#include <climits>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orv::forms {

namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

// What was found about the program's folder, once per process.
struct Location {
    QString shown; // the folder as text to show; empty when not found
    QString openable; // a path that opens its files; empty when it cannot
    QString known; // what is known of the program's path
};

#if defined(__linux__)
// A file name beside the folder must still fit the system's path limit.
constexpr qsizetype kLongestName = 255;

QByteArray readAll(int fd)
{
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return data;
        data.append(buffer, n);
    }
}

// The target of /proc/self/exe; empty when the system cannot give it (it
// refuses paths of PATH_MAX bytes or more).
QByteArray exeLink()
{
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return {};
    return QByteArray(buffer.data(), n);
}

// A descriptor of the absolute folder `path`, any length: opened at once
// when the system takes the path, else one component at a time. -1 on
// failure.
int openFolder(const QByteArray &path)
{
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (path.isEmpty() || path.front() != '/')
        return -1;
    if (path.size() < PATH_MAX)
        return ::open(path.constData(), flags);
    int fd = ::open("/", flags);
    for (const QByteArray &part : path.split('/')) {
        if (fd < 0 || part.isEmpty())
            continue;
        const int next = ::openat(fd, part.constData(), flags);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Whether `name` in the folder `folderFd` is the running program.
bool isProgram(int folderFd, const QByteArray &name)
{
    struct stat program {
    }, candidate{};
    return ::stat("/proc/self/exe", &program) == 0
        && ::fstatat(folderFd, name.constData(), &candidate, 0) == 0
        && program.st_dev == candidate.st_dev && program.st_ino == candidate.st_ino;
}

// The file names that the process has mapped, from /proc/self/maps (which,
// unlike the link, gives paths of any length; a newline in a name is shown
// as \012).
QList<QByteArray> mappedFiles()
{
    QList<QByteArray> files;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return files;
    const QByteArray maps = readAll(fd);
    ::close(fd);
    for (const QByteArray &line : maps.split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash < 0)
            continue;
        QByteArray path = line.mid(slash + 1);
        path.replace("\\012", "\n");
        if (!files.contains(path))
            files.append(path);
    }
    return files;
}

// Opens the folder of `exe` and checks that it holds the running program;
// the descriptor, or -1.
int openProgramFolder(const QByteArray &exe)
{
    const QByteArray folder = folderOfPath(exe);
    const int fd = openFolder(folder);
    if (fd >= 0 && isProgram(fd, exe.mid(exe.lastIndexOf('/') + 1)))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

Location locate()
{
    Location where;
    QByteArray exe = exeLink();
    int fd = exe.isEmpty() ? -1 : openProgramFolder(exe);
    if (fd < 0) {
        // A path the link cannot give: the mapped file that is the program.
        for (const QByteArray &candidate : mappedFiles()) {
            fd = openProgramFolder(candidate);
            if (fd >= 0) {
                exe = candidate;
                break;
            }
        }
    }
    if (fd < 0) {
        // The auxiliary vector keeps the address of the name as an integer.
        const unsigned long address = ::getauxval(AT_EXECFN);
        const auto *started = reinterpret_cast<const char *>(address); // NOLINT(*-int-to-ptr)
        const QByteArray path = started ? QByteArray(started) : exe;
        where.known = pathForDisplay(path.contains('/') ? folderOfPath(path) : path);
        return where;
    }
    const QByteArray folder = folderOfPath(exe);
    where.shown = pathForDisplay(folder);
    where.known = where.shown;
    if (where.shown.toUtf8() == folder && folder.size() + kLongestName < PATH_MAX) {
        ::close(fd);
        where.openable = where.shown;
    } else {
        // Held open for the run: the files are opened through it.
        where.openable = QStringLiteral("/proc/self/fd/%1").arg(fd);
    }
    return where;
}
#else
Location locate()
{
    const QString folder = QCoreApplication::applicationDirPath();
    return Location{folder, folder, folder};
}
#endif

const Location &location()
{
    static const Location where = locate();
    return where;
}

} // namespace

QString programFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return location().shown;
}

QString programFolderForOpening()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return location().openable;
}

QString programPathKnown()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return location().known;
}

void setProgramFolderForTesting(const QString &folder)
{
    folderOverride() = folder;
}

QString pathForDisplay(const QByteArray &bytes)
{
    const std::string_view all(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QString out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < all.size()) {
        const std::size_t from = i;
        const char32_t c = text::utf8::next(all, i);
        if (c == 0xFFFD && all.substr(from, 3) != "\xEF\xBF\xBD") {
            // Not UTF-8: the byte as Latin-1, and the next one read anew.
            out += QChar(static_cast<unsigned char>(all[from]));
            i = from + 1;
        } else {
            const auto code = static_cast<char32_t>(c);
            out += QString::fromUcs4(&code, 1);
        }
    }
    return out;
}

QByteArray folderOfPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {};
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace orv::forms
