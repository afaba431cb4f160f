#include "ComboBox.h"

#include "ComboBoxList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace orv {

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
    , model_(new NameListModel(this))
{
    setEditable(true);
    setModel(model_);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setCompleter(nullptr);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMaxVisibleItems(8);
    // Every row is as high as the first: the list of a million entries is
    // shown without laying out or measuring each.
    setView(new ComboBoxList(this));

    // The combo box would otherwise search the whole list for the text when
    // editing finishes and select what it finds; selecting is the user's.
    QLineEdit *edit = lineEdit();
    disconnect(edit, &QLineEdit::editingFinished, this, nullptr);
    disconnect(edit, &QLineEdit::returnPressed, this, nullptr);
    edit->installEventFilter(this);
    // Installed after the popup's own filters, so these run first: the
    // popup's keys go to the text and its clicks select here.
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);

    connect(edit, &QLineEdit::textChanged, this, [this] {
        if (selecting_)
            return;
        ++changeDepth_;
        struct Leave {
            int &depth;
            ~Leave() { --depth; }
        } leave{changeDepth_};
        emit Change();
        if (changeDepth_ == 1)
            followText();
    });
}

void ComboBox::AddItem(const QString &text)
{
    model_->append(text);
}
void ComboBox::AddItem(std::string_view utf8)
{
    model_->append(utf8);
}
void ComboBox::AddSharedItems(
    NameListModel::Column column, std::size_t rows, const NameListModel::Filler &fill)
{
    model_->appendShared(column, rows, fill);
}
void ComboBox::AddViewedItems(NameListModel::Column column, const std::uint32_t *order,
    std::size_t rows, std::function<std::int32_t(std::size_t)> id)
{
    model_->appendView(column, order, rows, std::move(id));
}
void ComboBox::KeepTexts(std::shared_ptr<const void> owner)
{
    model_->keep(std::move(owner));
}
void ComboBox::EndFill()
{
    flushEntries();
}

int ComboBox::ListCount() const
{
    return model_->count();
}

void ComboBox::flushEntries()
{
    if (model_->rowCount() == model_->count())
        return;
    // QComboBox selects the first entry when a list that was empty is
    // filled; the selection, the text and its notifications stay the user's.
    const QSignalBlocker blockSelf(this);
    const QSignalBlocker blockEdit(lineEdit());
    const int index = currentIndex();
    const QString text = lineEdit()->text();
    const int cursor = lineEdit()->cursorPosition();
    model_->flush();
    if (currentIndex() != index)
        setCurrentIndex(index);
    if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(cursor);
    }
}

int ComboBox::FindString(const QString &prefix) const
{
    return model_->findPrefix(prefix);
}

QString ComboBox::List(int index) const
{
    return model_->text(index);
}
std::int32_t ComboBox::ItemData(int index) const
{
    return model_->id(index);
}
void ComboBox::setItemData(int index, std::int32_t value)
{
    model_->setId(index, value);
}
int ComboBox::ListIndex() const
{
    return currentIndex();
}

QString ComboBox::Text() const
{
    return lineEdit()->text();
}

void ComboBox::setText(const QString &text)
{
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

int ComboBox::SelStart() const
{
    const QLineEdit *edit = lineEdit();
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

void ComboBox::setSelStart(int start)
{
    lineEdit()->setCursorPosition(start);
}

void ComboBox::setSelLength(int length)
{
    QLineEdit *edit = lineEdit();
    const int start = SelStart();
    if (length <= 0)
        edit->setCursorPosition(start);
    else
        edit->setSelection(start, length);
}

void ComboBox::ShowDropDown(bool show)
{
    if (show && !DroppedDown())
        showPopup();
    else if (!show && DroppedDown())
        hidePopup();
}

bool ComboBox::DroppedDown() const
{
    return view()->isVisible();
}

void ComboBox::showPopup()
{
    flushEntries();
    QComboBox::showPopup();
    pressedInList_ = false;
    shownFor_.start();
    followText();
}

// Up and Down go from the highlighted entry while the list is open (from the
// selected one when none is highlighted). While it is closed they go from the
// selected entry, or, when the text was edited since, from the entry the
// text would complete to, as the open list would have highlighted it; from
// no entry, both go to the first. Staying on the selected entry selects
// nothing.
void ComboBox::moveSelection(int delta)
{
    flushEntries(); // the entry moved to must be one the list knows
    const int count = ListCount();
    if (count == 0)
        return;
    int from = ListIndex();
    if (DroppedDown()) {
        if (view()->currentIndex().isValid())
            from = view()->currentIndex().row();
    } else if (!Text().isEmpty() && (from < 0 || List(from) != Text())) {
        const int match = FindString(Text());
        if (match >= 0)
            from = match;
    }
    const int to = from < 0 ? 0 : std::clamp(from + delta, 0, count - 1);
    if (to == from && to == ListIndex())
        return;
    selectEntry(to);
}

void ComboBox::selectEntry(int row)
{
    {
        selecting_ = true;
        struct Leave {
            bool &flag;
            ~Leave() { flag = false; }
        } leave{selecting_};
        setCurrentIndex(row);
        setText(List(row));
        lineEdit()->selectAll();
    }
    if (DroppedDown())
        highlight(row, false);
    emit Click();
}

void ComboBox::highlight(int row, bool atTop)
{
    QAbstractItemView *list = view();
    const QModelIndex index = row < 0 ? QModelIndex() : model_->index(row, modelColumn());
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (index.isValid())
        list->scrollTo(
            index, atTop ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
}

// The open list shows where the text would complete: the first entry that
// begins with it, at the top of the list; nothing for an empty text.
void ComboBox::followText()
{
    if (!DroppedDown())
        return;
    const QString text = Text();
    highlight(text.isEmpty() ? -1 : FindString(text), true);
}

bool ComboBox::textKey(QKeyEvent *key)
{
    const int shift = static_cast<int>((key->modifiers() & Qt::ShiftModifier ? 1 : 0)
        | (key->modifiers() & Qt::ControlModifier ? 2 : 0)
        | (key->modifiers() & Qt::AltModifier ? 4 : 0));
    const int vk = virtualKeyCode(key->key());
    if (vk != 0)
        emit KeyDown(vk, shift);
    int ascii = 0;
    if (key->key() == Qt::Key_Backspace)
        ascii = vbKeyBack;
    else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        ascii = vbKeyReturn;
    else if (!key->text().isEmpty() && key->text().at(0).unicode() >= 0x20
        && key->text().at(0).unicode() != 0x7f)
        ascii = key->text().at(0).unicode();
    if (ascii != 0)
        emit KeyPress(ascii);

    const bool alt = key->modifiers() & Qt::AltModifier;
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const int page = std::max(1, maxVisibleItems() - 1);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true; // Enter neither selects nor inserts
    case Qt::Key_Up:
        if (alt || ctrl)
            return false;
        moveSelection(-1);
        return true;
    case Qt::Key_Down:
        if (alt || ctrl)
            return false;
        moveSelection(1);
        return true;
    case Qt::Key_PageUp:
        moveSelection(-page);
        return true;
    case Qt::Key_PageDown:
        moveSelection(page);
        return true;
    default:
        return false;
    }
}

bool ComboBox::listKey(QKeyEvent *key)
{
    const bool alt = key->modifiers() & Qt::AltModifier;
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F4:
        hidePopup();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (alt) {
            hidePopup();
            return true;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        hidePopup();
        break;
    default:
        break;
    }
    QCoreApplication::sendEvent(this, key);
    return true;
}

// A click on an entry of the open list selects it and closes the list. The
// release that ends the press which opened the list selects nothing, unless
// it comes a while later (press, drag to an entry, release).
bool ComboBox::listMouse(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        pressedInList_ = true;
        return false;
    }
    const QModelIndex index = view()->indexAt(mouse->position().toPoint());
    const bool meant = pressedInList_ || shownFor_.elapsed() >= qApp->doubleClickInterval();
    pressedInList_ = false;
    if (index.isValid() && meant) {
        hidePopup();
        selectEntry(index.row());
    }
    return true;
}

// Keys reach the box, which holds the focus for its text; keys sent to the
// text itself are handed to the box, and so are the keys that reach the
// open list. So every key passes keyPressEvent() once, and QComboBox's own
// handling (which passes the rest to the text) only after textKey().
bool ComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            QCoreApplication::sendEvent(this, event);
            return true;
        }
    } else if (watched == view()) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // The text decides which keys are its own; the list's actions
            // (Enter selecting the highlighted entry) never run.
            QCoreApplication::sendEvent(this, event);
            return true;
        case QEvent::KeyPress:
            return listKey(static_cast<QKeyEvent *>(event));
        case QEvent::KeyRelease:
            QCoreApplication::sendEvent(this, event);
            return true;
        case QEvent::InputMethod:
        case QEvent::InputMethodQuery:
            QCoreApplication::sendEvent(lineEdit(), event);
            return true;
        default:
            break;
        }
    } else if (watched == view()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            return listMouse(event);
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void ComboBox::keyPressEvent(QKeyEvent *event)
{
    if (!textKey(event))
        QComboBox::keyPressEvent(event);
}

// The wheel over the closed box moves the selection as Up and Down do.
void ComboBox::wheelEvent(QWheelEvent *event)
{
    const int dy = event->angleDelta().y();
    if (DroppedDown() || dy == 0) {
        QComboBox::wheelEvent(event);
        return;
    }
    moveSelection(dy > 0 ? -1 : 1);
    event->accept();
}

int virtualKeyCode(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return vbKeyBack;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vbKeyReturn;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return vbKeyDelete;
    default:
        return 0;
    }
}

} // namespace orv
