#include "file_list.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "byte_text.h"
#include "volumes.h"

namespace ui {
namespace {

constexpr int kItemHeight = 16;

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

}  // namespace

FileListModel::FileListModel(const core::DirectoryListing& listing, QObject* parent)
    : QAbstractListModel(parent), listing_(listing) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(listing_.Names.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    return DisplayText(listing_.Names[static_cast<std::size_t>(index.row())]);
}

void FileListModel::reload() {
    beginResetModel();
    endResetModel();
}

FileList::FileList(QWidget* parent, core::FileSystem& fs)
    : QListView(parent), fs_(fs), model_(new FileListModel(listing_, this)) {
    setModel(model_);
    setItemDelegate(new FixedHeightDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

core::Result FileList::setDirectory(const std::string& directory) {
    core::Outcome<core::DirectoryListing> read = core::ReadListing(fs_, directory);
    listing_ = read.ok() ? std::move(read).value() : core::DirectoryListing{directory, {}};
    model_->reload();
    return read.result();
}

core::RenameReport FileList::changeListing(
    const std::function<core::RenameReport(core::DirectoryListing&)>& operation) {
    // The operation re-reads the listing only at its very end, so the list
    // may safely repaint with the old names under the operation's dialogs;
    // the view learns of the new names once, afterwards.
    const core::RenameReport report = operation(listing_);
    model_->reload();
    return report;
}

std::string FileList::fileName() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current)) return {};
    return JoinPath(listing_.Directory, listing_.Names[static_cast<std::size_t>(current.row())]);
}

void FileList::choose(int row) {
    setCurrentIndex(model_->index(row));
    emit selectionClicked();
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
