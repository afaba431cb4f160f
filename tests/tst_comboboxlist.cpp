// The name box's drop-down list over a million entries: each row is where
// its number puts it, the row under a point is the one drawn there, and a
// paint draws the rows in sight only.

#include "forms/ComboBox.h"
#include "forms/ComboBoxList.h"

#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QtTest>

namespace {

// Counts the rows it paints and the rows it is asked to measure.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        ++painted;
        QStyledItemDelegate::paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int painted = 0;
    mutable int measured = 0;
};

} // namespace

class TestComboBoxList : public QObject {
    Q_OBJECT

private slots:
    void millionRows();
};

void TestComboBoxList::millionRows()
{
    constexpr int kRows = 1000000;
    orv::ComboBox box;
    box.resize(400, 30);
    std::string arena;
    std::vector<std::uint32_t> offsets{0};
    for (int i = 0; i < kRows; ++i) {
        arena += "Nombre " + std::to_string(i);
        offsets.push_back(static_cast<std::uint32_t>(arena.size()));
    }
    box.AddSharedItems(orv::NameListModel::Column{arena.data(), offsets.data()}, kRows,
        [](std::size_t from, std::size_t to, orv::NameListModel::Writer &out) {
            for (std::size_t k = from; k < to; ++k)
                out.put(k - from, static_cast<std::uint32_t>(k), static_cast<std::int32_t>(k));
            return to - from;
        });
    box.EndFill();
    auto *list = qobject_cast<orv::ComboBoxList *>(box.view());
    QVERIFY(list);
    auto *counting = new CountingDelegate(list);
    list->setItemDelegate(counting);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.ShowDropDown(true);
    QVERIFY(box.DroppedDown());
    QTRY_VERIFY(counting->painted > 0);

    const int h = list->rowHeight();
    QVERIFY(h > 0);
    const int sight = list->viewport()->height() / h;
    QVERIFY(sight >= 1);
    QCOMPARE(list->verticalScrollBar()->maximum(), kRows - sight);
    for (const int row : {0, 1, 123456, 500000, kRows - sight, kRows - 1}) {
        const QModelIndex index = box.model()->index(row, 0);
        list->scrollTo(index, QAbstractItemView::PositionAtTop);
        const QRect r = list->visualRect(index);
        QCOMPARE(r.top(), (row - std::min(row, kRows - sight)) * h);
        QCOMPARE(r.height(), h);
        QCOMPARE(list->indexAt(r.center()).row(), row);
        if (row + 1 < kRows)
            QCOMPARE(list->visualRect(box.model()->index(row + 1, 0)).top(), r.top() + h);
    }
    QVERIFY(!list->indexAt(QPoint(1, -1)).isValid());

    // A paint draws what is in sight, not every row; the rows measured are few.
    list->scrollTo(box.model()->index(kRows / 2, 0), QAbstractItemView::PositionAtTop);
    counting->painted = 0;
    list->viewport()->repaint();
    QVERIFY(counting->painted > 0);
    QVERIFY(counting->painted <= sight + 1);
    QVERIFY(counting->measured < 100);
}

QTEST_MAIN(TestComboBoxList)
#include "tst_comboboxlist.moc"
