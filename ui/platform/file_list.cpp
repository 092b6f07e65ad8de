#include "ui/platform/file_list.h"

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

std::string FileList::fileName() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current)) return {};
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

void FileList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    if (currentIndex() != before && currentIndex().isValid()) emit selectionClicked();
}

}  // namespace ui
