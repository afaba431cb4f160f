/*
 * Puts the operations and signals of a forms combo box over an editable QComboBox whose entries
 * live in a NameListModel. AddItem() only stores an entry; the view hears of the stored ones
 * together, when showPopup() or ListCount() calls flushEntries(). Text changes and selections are
 * passed on as Change and Click, while an event filter on the line edit turns key presses into
 * KeyDown and KeyPress before the edit handles them.
 */
#include "ComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>

namespace orv {

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
    , model_(new NameListModel(this))
{
    // Must come first: lineEdit() is null until the box is editable, and a completer can only be
    // set on an editable box.
    setEditable(true);
    setModel(model_);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    // QComboBox gives an editable box a completer by default; null removes it.
    setCompleter(nullptr);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMaxVisibleItems(8);
    // Lets the view measure one row and use its size for the rest, which matters for a long list.
    if (auto *list = qobject_cast<QListView *>(view()))
        list->setUniformItemSizes(true);

    // The combo box would otherwise search the whole list for the text when
    // editing finishes and select what it finds; selecting is the user's.
    QLineEdit *edit = lineEdit();
    disconnect(edit, &QLineEdit::editingFinished, this, nullptr);
    disconnect(edit, &QLineEdit::returnPressed, this, nullptr);
    // The filter and the textChanged connection belong to this very line edit; replacing it, or
    // making the box non-editable, would lose both.
    edit->installEventFilter(this);

    connect(edit, &QLineEdit::textChanged, this, [this] { emit Change(); });
    // activated comes from the user's choice alone, so setCurrentIndex() called by code raises no
    // Click.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { emit Click(); });
}

void ComboBox::AddItem(const QString &text)
{
    model_->append(text);
}
void ComboBox::AddItem(std::string_view utf8)
{
    model_->append(utf8);
}

int ComboBox::ListCount() const
{
    // The model's count already includes entries the view has not heard of; flushing first makes
    // each index below the returned count one that the view knows too.
    const_cast<ComboBox *>(this)->flushEntries();
    return model_->count();
}

void ComboBox::flushEntries()
{
    // rowCount() is what the view has been told of, count() what is stored; equal means nothing is
    // waiting.
    if (model_->rowCount() == model_->count())
        return;
    // QComboBox selects the first entry when a list that was empty is
    // filled; the selection, the text and its notifications stay the user's.
    const QSignalBlocker blockSelf(this);
    // Blocking the combo box holds back Change, but the line edit is an object of its own with its
    // own listeners. The model stays unblocked, since its signals are how the view learns of the
    // rows.
    const QSignalBlocker blockEdit(lineEdit());
    const int index = currentIndex();
    const QString text = lineEdit()->text();
    const int cursor = lineEdit()->cursorPosition();
    model_->flush();
    // The index goes back before the text, because setCurrentIndex() rewrites the edit. With
    // nothing selected and "Ro" typed, going back to -1 empties the edit, and the lines below then
    // restore "Ro" and the caret.
    if (currentIndex() != index)
        setCurrentIndex(index);
    if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(cursor);
    }
}

QString ComboBox::List(int index) const
{
    // Entries not yet flushed can be read as well; an index out of range gives an empty text.
    return model_->text(index);
}
std::int32_t ComboBox::ItemData(int index) const
{
    return model_->itemData(index);
}
void ComboBox::setItemData(int index, std::int32_t value)
{
    model_->setItemData(index, value);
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
    // Setting an equal text would raise no Change, yet would still move the caret and drop the
    // selection.
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

int ComboBox::SelStart() const
{
    const QLineEdit *edit = lineEdit();
    // The caret may stand at either end of a selection, so the left end is asked for explicitly.
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

void ComboBox::setSelStart(int start)
{
    lineEdit()->setCursorPosition(start);
}

void ComboBox::setSelLength(int length)
{
    QLineEdit *edit = lineEdit();
    // Read before the selection is changed below. After setSelStart(3), a length of 4 selects
    // positions 3 to 6; a length of 0 or less only removes the selection.
    const int start = SelStart();
    if (length <= 0)
        edit->setCursorPosition(start);
    else
        edit->setSelection(start, length);
}

void ComboBox::ShowDropDown(bool show)
{
    if (show && !view()->isVisible())
        showPopup();
    else if (!show)
        hidePopup();
}

void ComboBox::showPopup()
{
    // Has to precede the base call, which opens no list while the view knows of no rows.
    flushEntries();
    QComboBox::showPopup();
}

bool ComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers add up as bits: Shift 1, Ctrl 2, Alt 4, so Ctrl+Shift gives 3.
        const int shift = static_cast<int>((key->modifiers() & Qt::ShiftModifier ? 1 : 0)
            | (key->modifiers() & Qt::ControlModifier ? 2 : 0)
            | (key->modifiers() & Qt::AltModifier ? 4 : 0));
        // The two signals are independent: "a" raises KeyDown 65 and then KeyPress 97, while a
        // full stop has no code in the table and raises KeyPress 46 alone.
        const int vk = virtualKeyCode(key->key());
        if (vk != 0)
            emit KeyDown(vk, shift);
        // 0 means no character. Control characters and 0x7f, the text Delete may carry, are left
        // out; Backspace and Enter are set by key instead.
        int ascii = 0;
        if (key->key() == Qt::Key_Backspace)
            ascii = 8;
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            ascii = 13;
        else if (!key->text().isEmpty() && key->text().at(0).unicode() >= 0x20
            && key->text().at(0).unicode() != 0x7f)
            ascii = key->text().at(0).unicode();
        if (ascii != 0)
            emit KeyPress(ascii);
        // Enter only closes the list: it neither selects nor inserts.
        if (ascii == 13)
            return true;
    }
    return QComboBox::eventFilter(watched, event);
}

int virtualKeyCode(int qtKey)
{
    // Qt numbers these keys consecutively and without regard to case, so "a" and "A" both give 65.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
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
        return 46;
    default:
        return 0;
    }
}

} // namespace orv
