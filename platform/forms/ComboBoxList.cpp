#include "ComboBoxList.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace orv {

ComboBoxList::ComboBoxList(QWidget *parent)
    : QAbstractItemView(parent)
{
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(NoEditTriggers);
    verticalScrollBar()->setSingleStep(1);
}

int ComboBoxList::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int ComboBoxList::rowHeight() const
{
    if (rowHeight_ > 0)
        return rowHeight_;
    int h = 0;
    if (rows() > 0 && itemDelegate()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        h = itemDelegate()->sizeHint(option, model()->index(0, 0, rootIndex())).height();
        fromRow_ = true;
    }
    rowHeight_ = std::max({h, fontMetrics().height(), 1});
    return rowHeight_;
}

int ComboBoxList::rowsInSight() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

int ComboBoxList::firstRow() const
{
    return verticalScrollBar()->value();
}

QRect ComboBoxList::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    const int h = rowHeight();
    return QRect(0, (index.row() - firstRow()) * h, viewport()->width(), h);
}

void ComboBoxList::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int sight = rowsInSight();
    int first = firstRow();
    switch (hint) {
    case PositionAtTop:
        first = row;
        break;
    case PositionAtBottom:
        first = row - sight + 1;
        break;
    case PositionAtCenter:
        first = row - sight / 2;
        break;
    case EnsureVisible:
        if (row < first)
            first = row;
        else if (row >= first + sight)
            first = row - sight + 1;
        break;
    }
    verticalScrollBar()->setValue(first); // clamped to the bar's range
}

QModelIndex ComboBoxList::indexAt(const QPoint &point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const int row = firstRow() + point.y() / rowHeight();
    if (row >= rows())
        return {};
    return model()->index(row, 0, rootIndex());
}

void ComboBoxList::reset()
{
    rowHeight_ = 0;
    fromRow_ = false;
    QAbstractItemView::reset();
}

void ComboBoxList::doItemsLayout()
{
    // Nothing to lay out: a row's place follows from its number.
    updateGeometries();
    viewport()->update();
}

QModelIndex ComboBoxList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : -1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = row < 0 ? 0 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = row + 1;
        break;
    case MovePageUp:
        row = row - rowsInSight();
        break;
    case MovePageDown:
        row = row + rowsInSight();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    default:
        break;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

int ComboBoxList::horizontalOffset() const
{
    return 0;
}

int ComboBoxList::verticalOffset() const
{
    return firstRow() * rowHeight();
}

bool ComboBoxList::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void ComboBoxList::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect r = rect.normalized();
    const int count = rows();
    if (count == 0 || !selectionModel())
        return;
    const int h = rowHeight();
    const int top = std::clamp(firstRow() + std::max(0, r.top()) / h, 0, count - 1);
    const int bottom = std::clamp(firstRow() + std::max(0, r.bottom()) / h, top, count - 1);
    const QItemSelection selection(
        model()->index(top, 0, rootIndex()), model()->index(bottom, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion ComboBoxList::visualRegionForSelection(const QItemSelection &selection) const
{
    // Only the rows in sight matter to the screen.
    const int first = firstRow();
    const int last = first + rowsInSight();
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top > bottom)
            continue;
        const int h = rowHeight();
        region += QRect(0, (top - first) * h, viewport()->width(), (bottom - top + 1) * h);
    }
    return region;
}

void ComboBoxList::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const int count = rows();
    const int h = rowHeight();
    const QRect area = event->rect();
    const int first = firstRow() + std::max(0, area.top()) / h;
    const int last = std::min(count - 1, firstRow() + area.bottom() / h);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        QStyleOptionViewItem o = option;
        o.rect = visualRect(index);
        o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        if (selectionModel() && selectionModel()->isSelected(index))
            o.state |= QStyle::State_Selected;
        if (focused && index == current)
            o.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, o, index);
    }
}

void ComboBoxList::updateGeometries()
{
    QScrollBar *bar = verticalScrollBar();
    const int sight = rowsInSight();
    bar->setRange(0, std::max(0, rows() - sight));
    bar->setPageStep(sight);
    QAbstractItemView::updateGeometries();
}

void ComboBoxList::scrollContentsBy(int, int)
{
    // The bar counts rows, not pixels: everything in sight moves.
    viewport()->update();
}

void ComboBoxList::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (!fromRow_)
        rowHeight_ = 0; // measured on the font, while the list was empty
    QAbstractItemView::rowsInserted(parent, start, end);
}

void ComboBoxList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        rowHeight_ = 0;
        fromRow_ = false;
    }
    QAbstractItemView::changeEvent(event);
}

} // namespace orv
