// What assistive technology sees of a drop-down list of names: a list whose
// children are a bounded window of rows, so that a client that walks it
// never makes an object for each of a million names.
//
// The list exposes its first kWindowRows rows as its children (childCount()
// is at most that). A child index is the row, as in Qt's own list views, so
// the focus and selection events that the view sends with a row reach the
// right entry; such a row beyond the window, and a point on the screen
// (childAt), still give the entry there. Entries are made when asked for
// and follow their row through the model's changes.
#pragma once

class QAbstractItemView;
class QAccessibleInterface;

namespace orv::forms {

// The most rows a client that walks the list can reach through childCount().
inline constexpr int kWindowRows = 256;

// Makes every item view whose model is a NameListModel expose the bounded
// list above. Call once, before the first such view is made (an interface
// that Qt has already made for a view stays). Calling again does nothing.
void installAccessibleNameList();

// The bounded list for `view` (for tests), owned by the caller: not
// registered with Qt's accessibility cache.
QAccessibleInterface *makeAccessibleNameList(QAbstractItemView *view);

} // namespace orv::forms
