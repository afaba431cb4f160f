// A drop-down combo box: an editable text with a list of entries, each with
// an item data. It offers the operations and notifications of a classic
// forms combo box on top of QComboBox:
//   Change    after every change of the text by typing or editing, and after
//             setText() with a different text (the same text raises none).
//             Selecting an entry shows its text without a Change;
//   Click     the user selected an entry: a click on it in the drop-down
//             list, or Up, Down, Page Up, Page Down or the wheel moving to an
//             entry, with the list open or closed. Typing never selects, nor
//             does Enter, nor the text losing the focus;
//   KeyDown   a key went down (virtual-key code, modifier state: 1 Shift,
//             2 Ctrl, 4 Alt);
//   KeyPress  a key produced a character (Backspace 8 and Enter 13 do too,
//             Delete does not).
// KeyDown and KeyPress come before the key does its work (the text changes,
// the selection moves). Enter does nothing of its own. The list is not
// sorted by the control, no entry is ever inserted by it, and it has no
// completer of its own: FindString() is there for the owner's completion.
//
// While the drop-down list is open the keyboard stays with the text, as in
// a native drop-down combo box: characters, Backspace, Delete and the caret
// keys edit it (with their KeyDown and KeyPress), and the list highlights,
// without selecting it, the first entry that begins with the text. Up and
// Down move from the highlighted entry; Escape closes the list.
#pragma once

#include "NameListModel.h"

#include <QComboBox>
#include <QElapsedTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class QKeyEvent;

namespace orv {

class ComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ComboBox(QWidget *parent = nullptr);

    // Entries. AddItem() copies the text; AddSharedItems() adds many entries
    // with their item data at once, filled on several threads, their texts
    // left in a stored column that must outlive them (hand its owner to
    // KeepTexts()): NameListModel::appendShared(). Entries added are
    // counted and read at once; the list shows them after EndFill() (or
    // when it is next opened), in one batch.
    void AddItem(const QString &text);
    void AddItem(std::string_view utf8);
    void AddSharedItems(
        NameListModel::Column column, std::size_t rows, const NameListModel::Filler &fill);
    // The same for a stored list viewed as it is: NameListModel::appendView().
    void AddViewedItems(NameListModel::Column column, const std::uint32_t *order, std::size_t rows,
        std::function<std::int32_t(std::size_t)> id);
    void KeepTexts(std::shared_ptr<const void> owner);
    void EndFill();
    int ListCount() const;
    QString List(int index) const;
    std::int32_t ItemData(int index) const;
    void setItemData(int index, std::int32_t value);
    using QComboBox::setItemData; // a value of any role, as Qt has it
    NameListModel *names() const { return model_; }

    // The first entry, in list order, whose text begins with `prefix`
    // ignoring case (CompletionIndex::beginsWith: accents count), or -1 when
    // none does. Every entry begins with the empty text.
    int FindString(const QString &prefix) const;

    // The selected entry, -1 for none.
    int ListIndex() const;

    // The text, the caret and the selection (0-based positions).
    QString Text() const;
    void setText(const QString &text);
    int SelStart() const;
    void setSelStart(int start); // puts the caret there, nothing selected
    void setSelLength(int length); // selects from SelStart on

    // Opens (true) or closes (false) the drop-down list; opening an open
    // list or closing a closed one does nothing.
    void ShowDropDown(bool show);
    bool DroppedDown() const;

    void showPopup() override;

signals:
    void Change();
    void Click();
    void KeyDown(int keyCode, int shift);
    void KeyPress(int keyAscii);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Tells the list of the entries appended since it last looked.
    void flushEntries();

    // A key in the text: its notifications, then list moves. True when the
    // key is done with (Enter, the moves) and the text must not see it.
    bool textKey(QKeyEvent *key);
    // A key while the list is open, from the list: forwarded to the text
    // unless it closes the list.
    bool listKey(QKeyEvent *key);
    bool listMouse(QEvent *event);

    // Selects the entry `delta` entries on from the highlighted one (the
    // selected one while the list is closed).
    void moveSelection(int delta);
    // Selects an entry: its text, all of it selected, then Click.
    void selectEntry(int row);
    // Highlights an entry in the open list (-1: none) without selecting it.
    void highlight(int row, bool atTop);
    void followText();

    NameListModel *model_;
    bool selecting_ = false; // the text is being set to the selected entry's
    int changeDepth_ = 0; // Change notifications running
    bool pressedInList_ = false; // a mouse button went down on the open list
    QElapsedTimer shownFor_; // since the list was last opened
};

// Virtual-key and character codes of the keys the name box's owner tells
// apart.
inline constexpr int vbKeyBack = 8;
inline constexpr int vbKeyReturn = 13;
inline constexpr int vbKeyDelete = 46;

// The virtual-key code of a Qt key (vbKeyBack, vbKeyReturn, vbKeyDelete,
// letters as their capitals, digits as themselves), 0 when it has none.
int virtualKeyCode(int qtKey);

} // namespace orv
