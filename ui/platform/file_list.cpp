#include "ui/platform/file_list.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "ui/platform/byte_text.h"
#include "ui/platform/volumes.h"

namespace ui {
namespace {

constexpr int kItemHeight = 16;

// Every entry is one line as wide as the list: a name longer than that is
// cut at its start, so that its end (the picture number, the extension)
// stays in sight without scrolling sideways.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, kItemHeight}; }
};

}  // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(listing_.Names.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    return DisplayText(listing_.Names[static_cast<std::size_t>(index.row())]);
}

void FileListModel::replace(core::DirectoryListing listing) {
    beginResetModel();
    listing_ = std::move(listing);
    endResetModel();
}

FileList::FileList(QWidget* parent, core::FileSystem& fs)
    : QListView(parent), fs_(fs), model_(new FileListModel(this)) {
    setModel(model_);
    setItemDelegate(new FixedHeightDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideLeft);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

core::Result FileList::setDirectory(const std::string& directory) {
    core::Outcome<core::DirectoryListing> read = core::ReadListing(fs_, directory);
    if (read.ok()) {
        present(std::move(read).value(), true);
        return {};
    }
    if (this->directory().empty()) {
        present({directory, {}}, false);
        return read.result();
    }
    // The directory it had is read afresh: it may be the very one that
    // failed, re-read in vain.
    core::DirectoryListing again = listing();
    const bool listed = core::RefreshList(fs_, again).ok();
    present(std::move(again), listed);
    return read.result();
}

core::RenameReport FileList::changeListing(
    const std::function<core::RenameReport(core::DirectoryListing&)>& operation) {
    // The list goes on painting the names it shows under the operation's
    // dialogs; it learns of the new ones at once, afterwards.
    core::DirectoryListing changed = listing();
    const core::RenameReport report = operation(changed);
    present(std::move(changed), report.reread.ok());
    return report;
}

void FileList::present(core::DirectoryListing listing, bool listed) {
    listed_ = listed;
    model_->replace(std::move(listing));
}

std::string FileList::fileName() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current)) return {};
    return JoinPath(directory(), listing().Names[static_cast<std::size_t>(current.row())]);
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
