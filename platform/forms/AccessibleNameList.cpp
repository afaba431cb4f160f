/*
 * Presents an item view over names to Qt's accessibility layer as a list with one small object per
 * row asked for. The factory answers Qt's request for a view's interface, and the list then makes
 * an entry the first time child() or childAt() needs its row. Entries live in Qt's accessibility
 * cache; the list keeps their ids under the row they were made for and checks on each lookup that
 * the entry still stands there. An entry reads text, place and state from the view and model on
 * each call, so it holds no copies to refresh.
 */
#include "AccessibleNameList.h"

#include "NameListModel.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

namespace orv::forms {

namespace {

// One entry of the list: its row's text, place and state.
class Entry : public QAccessibleInterface {
public:
    Entry(QAbstractItemView *view, const QModelIndex &index)
        : view_(view)
        , index_(index)
    {
    }

    // The persistent index moves as rows are inserted or removed above it, so this can differ from
    // the row the entry was made for; it is -1 once the row is gone.
    int row() const { return index_.isValid() ? index_.row() : -1; }

    bool isValid() const override { return view_ && index_.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return QString();
        return index_.data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // Where the row is, in view or not (scrolled away: outside the list).
        const QRect r = view_->visualRect(index_);
        // visualRect() answers in viewport coordinates, while accessibility clients expect screen
        // coordinates.
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        if (view_->selectionModel() && view_->selectionModel()->isSelected(index_))
            s.selected = true;
        if (view_->currentIndex() == QModelIndex(index_) && view_->hasFocus())
            s.focused = true;
        if (!view_->isVisible()
            || !view_->visualRect(index_).intersects(view_->viewport()->rect())) {
            // A hidden view makes its entries both invisible and offscreen; a row merely scrolled
            // away is offscreen only.
            s.invisible = !view_->isVisible();
            s.offscreen = true;
        }
        return s;
    }

private:
    // Becomes null when the view is destroyed, which turns a surviving entry invalid.
    QPointer<QAbstractItemView> view_;
    QPersistentModelIndex index_;
};

class NameList : public QAccessibleWidget {
public:
    explicit NameList(QAbstractItemView *view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }
    ~NameList() override
    {
        // The cache owns the registered entries, so they are removed by id, not with delete.
        for (QAccessible::Id id : std::as_const(entries_))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }
    int rows() const { return view()->model() ? view()->model()->rowCount() : 0; }

    // The list of a combo box belongs to the combo box, not to the popup
    // frame that holds it.
    QAccessibleInterface *parent() const override
    {
        // Requiring that the combo box's own view is this one passes over a combo box that is an
        // ancestor for another reason.
        for (QObject *up = view()->parent(); up; up = up->parent()) {
            if (auto *combo = qobject_cast<QComboBox *>(up); combo && combo->view() == view())
                return QAccessible::queryAccessibleInterface(combo);
        }
        return QAccessibleWidget::parent();
    }

    int childCount() const override { return std::min(rows(), kWindowRows); }

    QAccessibleInterface *child(int row) const override
    {
        // The bound is the model's row count, not kWindowRows: with 1000 rows, childCount() is 256
        // but child(300) still gives an entry.
        if (row < 0 || row >= rows())
            return nullptr;
        if (const auto it = entries_.constFind(row); it != entries_.constEnd()) {
            auto *entry = static_cast<Entry *>(QAccessible::accessibleInterface(*it));
            // If a name is inserted above row 5, the entry kept under 5 reports row 6. Asking for
            // 5 then deletes it and makes a new one for the name now there.
            if (entry && entry->row() == row)
                return entry;
            // The entry moved with its name, or its name is gone.
            QAccessible::deleteAccessibleInterface(*it);
            entries_.remove(row);
        }
        auto *entry = new Entry(view(), view()->model()->index(row, 0));
        entries_.insert(row, QAccessible::registerAccessibleInterface(entry));
        return entry;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || child->role() != QAccessible::ListItem)
            return -1;
        for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it) {
            // The cast is made only after the pointer matches one of this list's own entries. The
            // answer is the entry's present row, as the key may be out of date.
            if (QAccessible::accessibleInterface(it.value()) == child)
                return static_cast<const Entry *>(child)->row();
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    // Row at the time of making, to cache id; mutable because child() is const but fills it on
    // demand.
    mutable QHash<int, QAccessible::Id> entries_;
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *view = qobject_cast<QAbstractItemView *>(object);
    // The model is examined when Qt asks for the interface, so it must be set by then; null leaves
    // the view to Qt's other factories.
    if (view && qobject_cast<NameListModel *>(view->model()))
        return new NameList(view);
    return nullptr;
}

} // namespace

void installAccessibleNameList()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

QAccessibleInterface *makeAccessibleNameList(QAbstractItemView *view)
{
    return new NameList(view);
}

} // namespace orv::forms
