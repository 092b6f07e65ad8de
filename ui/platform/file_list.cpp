#include "ui/platform/file_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "ui/platform/byte_text.h"
#include "ui/platform/list_rows.h"

namespace ui {
namespace {

// Every entry is one line as wide as the list: a name longer than that is
// cut at its start, so that its end (the picture number, the extension)
// stays in sight without scrolling sideways.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, kListRowHeight}; }
};

// A key that moves the current entry in the list.
bool IsMove(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
    }
}

}  // namespace

FileListModel::FileListModel(QObject* parent, Folder& folder) : QAbstractListModel(parent), folder_(folder) {
    folder_.watch(this);
}

FileListModel::~FileListModel() { folder_.watch(nullptr); }

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(folder_.count());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    return DisplayText(folder_.listing().Names[static_cast<std::size_t>(index.row())]);
}

FileList::FileList(QWidget* parent, Folder& folder) : QListView(parent), folder_(folder) {
    setModel(new FileListModel(this, folder));
    setItemDelegate(new FixedHeightDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideLeft);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

std::string FileList::selectedPath() const {
    const QModelIndex current = selectedRow();
    if (!current.isValid()) return {};
    return folder_.fullPath(folder_.listing().Names[static_cast<std::size_t>(current.row())]);
}

void FileList::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) emit selectionClicked();
}

void FileList::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the button down does not walk the selection: the entry
    // pressed is the one chosen.
    if (event->buttons() != Qt::NoButton) return;
    QListView::mouseMoveEvent(event);
}

// A selection made with the keyboard is a click, whichever key made it: an
// arrow key that moves to another entry, but also Space, Home or Up on the
// entry that Tab made current without selecting it. (A key that moves
// nowhere, as Up or Home on the first entry, selects that entry, as in a
// classic list box; the view alone would leave it unselected.)
void FileList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex before = selectedRow();
    QListView::keyPressEvent(event);
    if (IsMove(*event) && currentIndex().isValid() && !selectedRow().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
    const QModelIndex after = selectedRow();
    if (after.isValid() && after != before) emit selectionClicked();
}

QModelIndex FileList::selectedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current : QModelIndex();
}

}  // namespace ui
