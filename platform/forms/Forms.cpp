/*
 * Gives the program its message box, its ending, an allocator setting, its language and its
 * caption lines, mostly as thin calls to Qt and the C library. Two observers held in
 * function-local statics are the switch: MsgBox() and endProgram() look there first and reach the
 * real box or exit only when none is set.
 */
#include "Forms.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orv::forms {

namespace {
std::function<void(const QString &, const QString &)> &messageObserver()
{
    static std::function<void(const QString &, const QString &)> observer;
    return observer;
}
std::function<void(int)> &endObserver()
{
    static std::function<void(int)> observer;
    return observer;
}
} // namespace

void MsgBox(const QString &text, int style, const QString &title)
{
    if (messageObserver()) {
        messageObserver()(text, title);
        return;
    }
    // An exact comparison, not a bit test: 64 gives the icon, 64 combined with another flag gives
    // none.
    QMessageBox box(style == vbInformation ? QMessageBox::Information : QMessageBox::NoIcon, title,
        text, QMessageBox::Ok);
    box.exec();
}

void setMessageObserver(std::function<void(const QString &, const QString &)> observer)
{
    messageObserver() = std::move(observer);
}

void endProgramNow(int status)
{
    // _Exit() runs no destructors or exit handlers and need not flush stdio, so buffered output is
    // written out here.
    std::fflush(nullptr);
    std::_Exit(status);
}

void endProgram(int status)
{
    if (endObserver()) {
        endObserver()(status);
        return;
    }
    endProgramNow(status);
}

void setEndObserver(std::function<void(int)> observer)
{
    endObserver() = std::move(observer);
}

void prepareProcess()
{
#if defined(__GLIBC__)
    // A fixed threshold: glibc would otherwise raise it after the first large
    // free and keep later buffers of the table reader in the heap.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
}

bool useSpanish()
{
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    QLocale::setDefault(spanish);
    // Lives as long as the application: the translator must outlast its use.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(spanish, QStringLiteral("qt"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The static pointer stays null, so a later call tries the load again.
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    translator = qt;
    return true;
}

QString captionForDisplay(const QString &caption)
{
    QString shown = caption;
    // One for one: "a\r\rb" becomes "a\n\nb", keeping the empty line.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace orv::forms
