// A drop-down combo box: an editable text with a list of entries, each with
// an item data. It offers the operations and notifications of a classic
// forms combo box on top of QComboBox:
//   Change    after every change of the text, by the user or by setText()
//             with a different text (the same text raises none);
//   Click     the user selected an entry: a click in the drop-down list, or
//             Up/Down moving to another entry (list open or closed);
//   KeyDown   a key went down (virtual-key code, modifier state);
//   KeyPress  a key produced a character (Backspace 8 and Enter 13 do too,
//             Delete does not).
// KeyDown and KeyPress come before the text changes. The list is not sorted
// by the control, no entry is ever inserted by it, and it has no completer of
// its own.
#pragma once

#include "NameListModel.h"

#include <QComboBox>

#include <cstdint>

namespace orv {

class ComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ComboBox(QWidget *parent = nullptr);

    // Entries.
    void AddItem(const QString &text);
    void AddItem(std::string_view utf8);
    int ListCount() const;
    QString List(int index) const;
    std::int32_t ItemData(int index) const;
    void setItemData(int index, std::int32_t value);
    NameListModel *names() const { return model_; }

    // The selected entry, -1 for none.
    int ListIndex() const;

    // The text, the caret and the selection (0-based positions).
    QString Text() const;
    void setText(const QString &text);
    int SelStart() const;
    void setSelStart(int start); // puts the caret there, nothing selected
    void setSelLength(int length); // selects from SelStart on

    // Opens (true) or closes (false) the drop-down list.
    void ShowDropDown(bool show);

    void showPopup() override;

signals:
    void Change();
    void Click();
    void KeyDown(int keyCode, int shift);
    void KeyPress(int keyAscii);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Tells the list of the entries appended since it last looked.
    void flushEntries();

    NameListModel *model_;
};

// The virtual-key code of a Qt key (Backspace 8, Enter 13, Delete 46,
// letters as their capitals, digits as themselves), 0 when it has none.
int virtualKeyCode(int qtKey);

} // namespace orv
