// The drop-down list of the name box: a list view whose rows are all as
// high as the first, so that a row's place is its number times that
// height. Showing the list, scrolling it and finding the row under a
// point cost the same for ten names as for a million: no row is laid out
// or measured but the first, and only the rows in sight are painted.
// (QListView, even with uniform item sizes, keeps a position for every
// row and computes them all when the list is first shown.)
//
// The vertical scroll bar counts rows. One column; no wrapping, no icons
// mode, no hidden rows.
#pragma once

#include <QAbstractItemView>

namespace orv {

class ComboBoxList : public QAbstractItemView {
    Q_OBJECT

public:
    explicit ComboBoxList(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void reset() override;
    void doItemsLayout() override;

    // The height of every row: the first row's as its delegate gives it
    // (the font's when the list is empty), measured once.
    int rowHeight() const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    int rows() const;
    // Rows wholly in sight at once, at least 1.
    int rowsInSight() const;
    int firstRow() const;

    mutable int rowHeight_ = 0; // 0: not measured yet
    mutable bool fromRow_ = false; // measured on a row, not on the font
};

} // namespace orv
