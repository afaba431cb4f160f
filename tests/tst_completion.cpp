// Typing in the name box: completion from the list, the erasing keys that
// keep the next change from being completed, the drop-down list that typing
// opens and Enter closes, and selecting with the arrow keys and the mouse.
// Keys go where the keyboard sends them: to the open list while it is open.

#include "frmMain.h"

#include <QAbstractItemView>
#include <QtTest>

class TestCompletion : public QObject {
    Q_OBJECT

private slots:
    void typing_data();
    void typing();
    void erasing_data();
    void erasing();
    void backspaceThenTypeCompletesAgain();
    void erasingToEmptyClearsTheFlag();
    void textSetByTheProgram();
    void dropDown_data();
    void dropDown();
    void emptyList();
    void typingWithTheListOpen();
    void arrows_data();
    void arrows();
    void arrowsAfterTypingWithTheListClosed_data();
    void arrowsAfterTypingWithTheListClosed();
    void clickOnAnEntry();
    void wheelSelects();
    void enterAndFocusLossSelectNothing();
    void fortyThousandNames();
};

namespace {

const QStringList kTwo{QStringLiteral("Pinus x"), QStringLiteral("Quercus y")};
const QStringList kFour{QStringLiteral("Pinus x"), QStringLiteral("Quercus alba"),
    QStringLiteral("Quercus rugosa"), QStringLiteral("Quercus y")};

// The window with a name box holding `entries`, shown and active, the focus
// in the name box. Selections are recorded (index and text as Click saw
// them) instead of looked up.
class Window {
public:
    bool open(const QStringList &entries)
    {
        QObject::disconnect(box(), &orv::ComboBox::Click, &w, &frmMain::IdNombre_Click);
        QObject::connect(box(), &orv::ComboBox::Click, &w,
            [this] { clicks << qMakePair(box()->ListIndex(), box()->Text()); });
        for (int i = 0; i < entries.size(); ++i) {
            box()->AddItem(entries[i]);
            box()->setItemData(i, 1000 + i);
        }
        box()->EndFill();
        w.show();
        if (!QTest::qWaitForWindowActive(&w))
            return false;
        // The text box deselects, a moment after the window is activated,
        // whatever is selected while it lacks the focus (as while the list
        // is open): that moment is let pass here.
        QCoreApplication::processEvents();
        box()->setFocus();
        return box()->lineEdit()->hasFocus();
    }
    orv::ComboBox *box() const { return w.IdNombre; }
    QString selected() const { return box()->lineEdit()->selectedText(); }
    int highlighted() const
    {
        return box()->DroppedDown() ? box()->view()->currentIndex().row() : -2;
    }

    frmMain w;
    QList<QPair<int, QString>> clicks;
};

// A key where the keyboard would send it: the open list, else the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
}

// Types text, one character at a time, as the keyboard would.
void type(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        QString c = text.mid(i, 1);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            c = text.mid(i++, 2);
        const QChar upper = c[0].toUpper();
        Qt::Key key = Qt::Key_unknown;
        if (c.size() == 1 && upper.unicode() >= 0x20 && upper.unicode() < 0x7f)
            key = static_cast<Qt::Key>(upper.unicode());
        QTest::sendKeyEvent(QTest::Click, static_cast<QWidget *>(nullptr), key, c, Qt::NoModifier);
    }
}

} // namespace

void TestCompletion::typing_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<QString>("selected");
    QTest::newRow("q completes the second entry") << kTwo << "q"
                                                  << "Quercus y" << 1 << "uercus y";
    QTest::newRow("lower case gets the entry's capitals")
        << QStringList{"Abies alba Mill."} << "abies a"
        << "Abies alba Mill." << 7 << "lba Mill.";
    QTest::newRow("no match stays as typed") << kTwo << "z"
                                             << "z" << 1 << "";
    QTest::newRow("typing past the match") << kTwo << "Pinx"
                                           << "Pinx" << 4 << "";
    QTest::newRow("typed to the end") << kTwo << "quercus y"
                                      << "Quercus y" << 9 << "";
    QTest::newRow("earlier entry wins, not the one sorted first")
        << QStringList{"Quercus rugosa", "Quercus alba"} << "quercus"
        << "Quercus rugosa" << 7 << " rugosa";
    QTest::newRow("same text in another case: the earlier")
        << QStringList{"ABIES", "Abies"} << "abies"
        << "ABIES" << 5 << "";
    QTest::newRow("accents count") << QStringList{"Ábaco x", "Abies y"} << "a"
                                   << "Abies y" << 1 << "bies y";
    QTest::newRow("accented capital") << QStringList{"Abies", "Ñandú"} << "ñ"
                                      << "Ñandú" << 1 << "andú";
    QTest::newRow("symbols count") << QStringList{"Xa-b", "Xa b"} << "xa "
                                   << "Xa b" << 3 << "b";
    QTest::newRow("beyond the BMP, in UTF-16 positions")
        << QStringList{"\U00010400x"} << "\U00010428"
        << "\U00010400x" << 2 << "x";
}

void TestCompletion::typing()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, typed);
    Window win;
    QVERIFY(win.open(entries));
    type(typed);
    QTEST(win.box()->Text(), "text");
    QTEST(win.box()->SelStart(), "selStart");
    QTEST(win.selected(), "selected");
    QVERIFY(win.box()->DroppedDown());
    QCOMPARE(win.box()->ListIndex(), -1);
    QVERIFY(win.clicks.isEmpty());
}

void TestCompletion::erasing_data()
{
    QTest::addColumn<QString>("setup"); // "tail": "q" completed; "end", "start": caret there
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("completesNext"); // whether the change after it is completed
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("Backspace over the tail") << "tail" << Qt::Key_Backspace << none << true;
    QTest::newRow("Delete over the tail") << "tail" << Qt::Key_Delete << none << true;
    QTest::newRow("Shift+Delete over the tail")
        << "tail" << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Backspace over the tail")
        << "tail" << Qt::Key_Backspace << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Shift+Backspace over the tail")
        << "tail" << Qt::Key_Backspace << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Backspace at the end") << "end" << Qt::Key_Backspace << none << true;
    // Erasing keys that change nothing leave the flag set.
    QTest::newRow("Delete at the end") << "end" << Qt::Key_Delete << none << false;
    QTest::newRow("Shift+Delete at the end")
        << "end" << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Delete at the end")
        << "end" << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Backspace at the start") << "start" << Qt::Key_Backspace << none << false;
    QTest::newRow("Ctrl+Backspace at the start")
        << "start" << Qt::Key_Backspace << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Delete at the start") << "start" << Qt::Key_Delete << none << true;
    // Over an empty text they set nothing.
    QTest::newRow("Backspace in the empty box") << "empty" << Qt::Key_Backspace << none << true;
    QTest::newRow("Ctrl+Delete in the empty box")
        << "empty" << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
}

// An erasing key edits the text as in a plain text box and nothing is
// completed; the next change is completed unless the key changed nothing
// in a non-empty box, in which case the change after that one is.
void TestCompletion::erasing()
{
    QFETCH(QString, setup);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, completesNext);
    Window win;
    QVERIFY(win.open(kTwo));
    QLineEdit plain;
    if (setup != QLatin1String("empty")) {
        type(QStringLiteral("q"));
        plain.setText(QStringLiteral("Quercus y"));
        plain.setSelection(1, 8);
        if (setup == QLatin1String("end")) {
            press(Qt::Key_End);
            plain.end(false);
        } else if (setup == QLatin1String("start")) {
            press(Qt::Key_Home);
            plain.home(false);
        }
        QCOMPARE(win.box()->SelStart(), plain.hasSelectedText() ? 1 : plain.cursorPosition());
    }
    QTest::keyClick(&plain, key, modifiers);
    press(key, modifiers);
    QCOMPARE(win.box()->Text(), plain.text());
    QCOMPARE(win.box()->lineEdit()->cursorPosition(), plain.cursorPosition());
    QCOMPARE(win.selected(), QString());

    win.box()->setText(QStringLiteral("qu"));
    if (!completesNext) {
        QCOMPARE(win.box()->Text(), QStringLiteral("qu"));
        win.box()->setText(QStringLiteral("que"));
    }
    QCOMPARE(win.box()->Text(), QStringLiteral("Quercus y"));
    QVERIFY(win.clicks.isEmpty());
}

void TestCompletion::backspaceThenTypeCompletesAgain()
{
    Window win;
    QVERIFY(win.open(kTwo));
    type(QStringLiteral("q"));
    QCOMPARE(win.selected(), QStringLiteral("uercus y"));
    press(Qt::Key_Backspace);
    QCOMPARE(win.box()->Text(), QStringLiteral("Q")); // the entry's letter stays
    QCOMPARE(win.box()->SelStart(), 1);
    QCOMPARE(win.selected(), QString());
    QVERIFY(win.box()->DroppedDown()); // Backspace is a character: the list opens
    type(QStringLiteral("u"));
    QCOMPARE(win.box()->Text(), QStringLiteral("Quercus y"));
    QCOMPARE(win.box()->SelStart(), 2);
    QCOMPARE(win.selected(), QStringLiteral("ercus y"));
}

// Erasing the last character completes nothing and clears the flag: the
// next character completes.
void TestCompletion::erasingToEmptyClearsTheFlag()
{
    Window win;
    QVERIFY(win.open(kTwo));
    type(QStringLiteral("q"));
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    QCOMPARE(win.box()->Text(), QString());
    type(QStringLiteral("p"));
    QCOMPARE(win.box()->Text(), QStringLiteral("Pinus x"));
    QCOMPARE(win.selected(), QStringLiteral("inus x"));
}

// Setting the text from code completes it too; the completion's own setting
// of the text raises one nested change, which ends there, and its selection
// stays. Setting the text the box holds raises none.
void TestCompletion::textSetByTheProgram()
{
    Window win;
    QVERIFY(win.open(kTwo));
    QSignalSpy changes(win.box(), &orv::ComboBox::Change);
    win.box()->setText(QStringLiteral("qu"));
    QCOMPARE(changes.count(), 2);
    QCOMPARE(win.box()->Text(), QStringLiteral("Quercus y"));
    QCOMPARE(win.box()->SelStart(), 2);
    QCOMPARE(win.selected(), QStringLiteral("ercus y"));
    changes.clear();
    win.box()->setText(QStringLiteral("Quercus y"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(win.selected(), QStringLiteral("ercus y"));
    win.box()->setText(QStringLiteral("zz"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(win.box()->Text(), QStringLiteral("zz"));
    win.box()->setText(QString());
    QCOMPARE(changes.count(), 2);
    QCOMPARE(win.box()->Text(), QString());
    QVERIFY(!win.box()->DroppedDown());
}

void TestCompletion::dropDown_data()
{
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("openAfter");
    QTest::newRow("closed, a letter") << false << Qt::Key_A << true;
    QTest::newRow("closed, Space") << false << Qt::Key_Space << true;
    QTest::newRow("closed, Backspace") << false << Qt::Key_Backspace << true;
    QTest::newRow("closed, Enter") << false << Qt::Key_Return << false;
    QTest::newRow("closed, Delete (no character)") << false << Qt::Key_Delete << false;
    QTest::newRow("closed, Left") << false << Qt::Key_Left << false;
    QTest::newRow("open, a letter") << true << Qt::Key_X << true;
    QTest::newRow("open, Backspace") << true << Qt::Key_Backspace << true;
    QTest::newRow("open, Delete") << true << Qt::Key_Delete << true;
    QTest::newRow("open, Home") << true << Qt::Key_Home << true;
    QTest::newRow("open, Enter") << true << Qt::Key_Return << false;
    QTest::newRow("open, keypad Enter") << true << Qt::Key_Enter << false;
    QTest::newRow("open, Escape") << true << Qt::Key_Escape << false;
}

// Every character but Enter opens the list, Enter closes it; neither
// selects anything.
void TestCompletion::dropDown()
{
    QFETCH(bool, openBefore);
    QFETCH(Qt::Key, key);
    Window win;
    QVERIFY(win.open(kTwo));
    type(QStringLiteral("p"));
    QVERIFY(win.box()->DroppedDown());
    if (!openBefore)
        win.box()->ShowDropDown(false);
    QCOMPARE(win.box()->DroppedDown(), openBefore);
    press(key);
    QTEST(win.box()->DroppedDown(), "openAfter");
    QCOMPARE(QApplication::activePopupWidget() != nullptr, win.box()->DroppedDown());
    QCOMPARE(win.box()->ListIndex(), -1);
    QVERIFY(win.clicks.isEmpty());
}

void TestCompletion::emptyList()
{
    Window win;
    QVERIFY(win.open({}));
    type(QStringLiteral("ab"));
    QCOMPARE(win.box()->Text(), QStringLiteral("ab"));
    QCOMPARE(win.box()->SelStart(), 2);
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    press(Qt::Key_Return);
    QCOMPARE(win.box()->Text(), QStringLiteral("ab"));
    QCOMPARE(win.box()->ListIndex(), -1);
    QVERIFY(win.clicks.isEmpty());
}

// With the list open the keys still edit and complete the text, and the
// list highlights the first entry that begins with it, selecting nothing.
void TestCompletion::typingWithTheListOpen()
{
    Window win;
    QVERIFY(win.open(kFour));
    type(QStringLiteral("q"));
    QVERIFY(QApplication::activePopupWidget());
    QCOMPARE(win.highlighted(), 1);
    type(QStringLiteral("uercus r"));
    QCOMPARE(win.box()->Text(), QStringLiteral("Quercus rugosa"));
    QCOMPARE(win.selected(), QStringLiteral("ugosa"));
    QCOMPARE(win.highlighted(), 2);
    press(Qt::Key_Backspace);
    QCOMPARE(win.box()->Text(), QStringLiteral("Quercus r"));
    QCOMPARE(win.highlighted(), 2);
    type(QStringLiteral("x"));
    QCOMPARE(win.box()->Text(), QStringLiteral("Quercus rx"));
    QCOMPARE(win.highlighted(), -1);
    press(Qt::Key_Left);
    press(Qt::Key_Delete);
    QCOMPARE(win.box()->Text(), QStringLiteral("Quercus r"));
    QCOMPARE(win.highlighted(), 2);
    type(QStringLiteral("u"));
    QCOMPARE(win.box()->Text(), QStringLiteral("Quercus rugosa"));
    QCOMPARE(win.box()->SelStart(), 10);
    QVERIFY(win.box()->DroppedDown());
    QCOMPARE(win.box()->ListIndex(), -1);
    QVERIFY(win.clicks.isEmpty());
}

void TestCompletion::arrows_data()
{
    QTest::addColumn<QString>("typed"); // typed first; the list then stays open
    QTest::addColumn<int>("downsBefore"); // Down presses with the list closed, first
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("index"); // selected after the key
    QTest::addColumn<bool>("click");
    QTest::newRow("closed, none selected, Down") << "" << 0 << Qt::Key_Down << 0 << true;
    QTest::newRow("closed, none selected, Up") << "" << 0 << Qt::Key_Up << 0 << true;
    QTest::newRow("closed, Down") << "" << 2 << Qt::Key_Down << 2 << true;
    QTest::newRow("closed, Up") << "" << 2 << Qt::Key_Up << 0 << true;
    QTest::newRow("closed, Down at the end") << "" << 4 << Qt::Key_Down << 3 << false;
    QTest::newRow("closed, Up at the start") << "" << 1 << Qt::Key_Up << 0 << false;
    QTest::newRow("closed, Page Down") << "" << 1 << Qt::Key_PageDown << 3 << true;
    QTest::newRow("open, Down from the highlight") << "quercus a" << 0 << Qt::Key_Down << 2 << true;
    QTest::newRow("open, Up from the highlight") << "quercus a" << 0 << Qt::Key_Up << 0 << true;
    QTest::newRow("open, Down from the selection") << "x" << 2 << Qt::Key_Down << 2 << true;
    QTest::newRow("open, Up at the start") << "p" << 0 << Qt::Key_Up << 0 << true;
}

// Up and Down select an entry, the list open or closed: its text, all of it
// selected, and one Click that sees the new index and text.
void TestCompletion::arrows()
{
    QFETCH(QString, typed);
    QFETCH(int, downsBefore);
    QFETCH(Qt::Key, key);
    QFETCH(int, index);
    QFETCH(bool, click);
    Window win;
    QVERIFY(win.open(kFour));
    for (int i = 0; i < downsBefore; ++i)
        press(Qt::Key_Down);
    QVERIFY(!win.box()->DroppedDown());
    type(typed);
    const bool open = !typed.isEmpty();
    QCOMPARE(win.box()->DroppedDown(), open);
    win.clicks.clear();
    QSignalSpy changes(win.box(), &orv::ComboBox::Change);
    press(key);
    QCOMPARE(changes.count(), 0); // selecting shows the entry's text without a Change
    QCOMPARE(win.box()->ListIndex(), index);
    QCOMPARE(win.box()->Text(), kFour[index]);
    QCOMPARE(win.selected(), kFour[index]);
    QCOMPARE(win.clicks.size(), click ? 1 : 0);
    if (click)
        QCOMPARE(win.clicks.first(), qMakePair(index, kFour[index]));
    QCOMPARE(win.box()->DroppedDown(), open);
    if (open)
        QCOMPARE(win.highlighted(), index);
    QCOMPARE(win.box()->ItemData(win.box()->ListIndex()), 1000 + index);
}

void TestCompletion::arrowsAfterTypingWithTheListClosed_data()
{
    QTest::addColumn<QString>("typed"); // then Enter closes the list
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("index");
    QTest::newRow("Down goes past the completed entry") << "quercus a" << Qt::Key_Down << 2;
    QTest::newRow("Up goes before it") << "quercus r" << Qt::Key_Up << 1;
    QTest::newRow("no entry begins with the text") << "zz" << Qt::Key_Down << 0;
}

// After typing and closing the list with Enter, Up and Down go from the
// entry the text completed to, as they would with the list open.
void TestCompletion::arrowsAfterTypingWithTheListClosed()
{
    QFETCH(QString, typed);
    QFETCH(Qt::Key, key);
    QFETCH(int, index);
    Window win;
    QVERIFY(win.open(kFour));
    type(typed);
    press(Qt::Key_Return);
    QVERIFY(!win.box()->DroppedDown());
    win.clicks.clear();
    press(key);
    QCOMPARE(win.box()->ListIndex(), index);
    QCOMPARE(win.box()->Text(), kFour[index]);
    QCOMPARE(win.clicks, (QList<QPair<int, QString>>{qMakePair(index, kFour[index])}));
}

void TestCompletion::clickOnAnEntry()
{
    Window win;
    QVERIFY(win.open(kFour));
    type(QStringLiteral("q"));
    QAbstractItemView *list = win.box()->view();
    QVERIFY(list->isVisible());
    const QRect row = list->visualRect(win.box()->model()->index(2, 0));
    QVERIFY(list->viewport()->rect().contains(row.center()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QVERIFY(!win.box()->DroppedDown());
    QCOMPARE(win.box()->ListIndex(), 2);
    QCOMPARE(win.box()->Text(), kFour[2]);
    QCOMPARE(win.clicks, (QList<QPair<int, QString>>{qMakePair(2, kFour[2])}));
}

// The wheel over the closed box selects as Down and Up do.
void TestCompletion::wheelSelects()
{
    Window win;
    QVERIFY(win.open(kFour));
    QSignalSpy changes(win.box(), &orv::ComboBox::Change);
    auto wheel = [&win](int dy) {
        const QPointF at(win.box()->rect().center());
        QWheelEvent event(at, win.box()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(win.box(), &event);
    };
    wheel(-120);
    wheel(-120);
    wheel(120);
    QCOMPARE(win.clicks,
        (QList<QPair<int, QString>>{
            qMakePair(0, kFour[0]), qMakePair(1, kFour[1]), qMakePair(0, kFour[0])}));
    QCOMPARE(win.box()->Text(), kFour[0]);
    QCOMPARE(changes.count(), 0);
}

// Neither Enter nor the text losing the focus selects the entry that the
// text spells out, and typing it selects nothing either.
void TestCompletion::enterAndFocusLossSelectNothing()
{
    Window win;
    QVERIFY(win.open(kFour));
    type(QStringLiteral("quercus y"));
    QCOMPARE(win.box()->Text(), kFour[3]);
    press(Qt::Key_Return);
    QVERIFY(!win.box()->DroppedDown());
    press(Qt::Key_Return);
    QVERIFY(!win.box()->DroppedDown());
    win.w.Familia->setFocus();
    QTRY_VERIFY(win.w.Familia->hasFocus());
    QCOMPARE(win.box()->ListIndex(), -1);
    QCOMPARE(win.box()->Text(), kFour[3]);
    QVERIFY(win.clicks.isEmpty());
}

// The 40,000 names of the large fixture: what typing completes is what a
// plain scan of the list with Qt's case-insensitive comparison finds.
void TestCompletion::fortyThousandNames()
{
    QFile file(QStringLiteral(ORV_TEST_DATA "/names-40k.order.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList names
        = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(names.size(), 40000);
    Window win;
    QVERIFY(win.open(names));
    const QStringList typed{QStringLiteral("abceina d"), QStringLiteral("M"), QStringLiteral("zy"),
        QStringLiteral("queviella NOS"), QStringLiteral("xq")};
    for (const QString &t : typed) {
        win.box()->setText(QString());
        type(t);
        int first = -1;
        for (int i = 0; i < names.size() && first < 0; ++i)
            if (names[i].startsWith(t, Qt::CaseInsensitive))
                first = i;
        if (first < 0) // as typed, but letters that completed earlier keep the entry's case
            QCOMPARE(win.box()->Text().compare(t, Qt::CaseInsensitive), 0);
        else
            QCOMPARE(win.box()->Text(), names[first]);
        QCOMPARE(win.highlighted(), first);
        QCOMPARE(win.box()->SelStart(), t.size());
    }
}

QTEST_MAIN(TestCompletion)
#include "tst_completion.moc"
