#include "Forms.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTranslator>

#include <algorithm>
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

// A message box that fits the room the screen gives windows: a text taller
// than that (a path of thousands of characters) scrolls inside a box as
// tall as the room, its button below it, instead of growing past the
// screen's edge. The text itself is unchanged.
class FittedMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event); // sizes the box for its whole text
        const QScreen *where = screen();
        if (!where)
            return;
        const QRect room = where->availableGeometry();
        // The window manager's frame, once known; else room for a title bar.
        const QSize frame = frameGeometry().size() - geometry().size();
        const int frameHeight = frame.height() > 0 ? frame.height() : 40;
        const int tallest = room.height() - frameHeight;
        if (height() <= tallest || scroll_)
            return;
        auto *grid = qobject_cast<QGridLayout *>(layout());
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!grid || !label)
            return;
        const int at = grid->indexOf(label);
        if (at < 0)
            return;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        grid->removeWidget(label);
        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("desplazamientoMensaje"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidgetResizable(true);
        scroll_->setWidget(label); // the label keeps its text and wrapping
        scroll_->viewport()->setAutoFillBackground(false);
        label->setAutoFillBackground(false);
        grid->addWidget(scroll_, row, column, rows, columns);
        setFixedSize(width(), tallest);
        // Centred in the room, its top never above it.
        move(room.left() + std::max(0, (room.width() - frameGeometry().width()) / 2),
            room.top() + std::max(0, (room.height() - tallest - frameHeight) / 2));
    }

private:
    QScrollArea *scroll_ = nullptr;
};

} // namespace

void MsgBox(const QString &text, int style, const QString &title)
{
    if (messageObserver()) {
        messageObserver()(text, title);
        return;
    }
    FittedMessageBox box(style == vbInformation ? QMessageBox::Information : QMessageBox::NoIcon,
        title, text, QMessageBox::Ok);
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
