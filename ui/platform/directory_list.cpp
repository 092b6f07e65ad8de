/*
 * Fills the list from the folder: first the chain of directories from the root, then the
 * sub-directories one level deeper. Each row carries its path and depth as item data, which the
 * delegate and entryPath read back. Opening a row only emits changed with that path; the rows stay
 * as they are until showFolder is called, so whoever receives the signal has to move the folder
 * and then call it.
 */
#include "ui/platform/directory_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QStyledItemDelegate>
#include <vector>

#include "ui/platform/byte_text.h"
#include "ui/platform/list_rows.h"

namespace ui {
namespace {

// The path is kept as raw bytes beside the caption, since DisplayText replaces invalid UTF-8 and
// the path could not be rebuilt from what is shown.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndent = 12;

// A folder, drawn here: asking the desktop's icon theme for its folder icons
// loads every image plug-in at start-up, for two 16-pixel pictures.
QIcon FolderIcon(bool open) {
    QPixmap pixmap(kListRowHeight, kListRowHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x80, 0x60, 0x00));
    painter.setBrush(QColor(0xE8, 0xC0, 0x40));
    painter.drawRect(1, 2, 6, 3);   // the tab
    painter.drawRect(1, 4, 13, 9);  // the back
    if (open) {
        painter.setBrush(QColor(0xFF, 0xE0, 0x80));
        painter.drawPolygon(QPolygon({QPoint(4, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
    }
    return QIcon(pixmap);
}

// Draws each entry indented by its depth in the tree.
class TreeIndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        // Only the left edge moves, the right one stays: an entry at depth 3 starts 36 pixels
        // further in and has that much less room.
        indented.rect.setLeft(option.rect.left() + kIndent * index.data(kDepthRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return {base.width() + kIndent * index.data(kDepthRole).toInt(), kListRowHeight};
    }
};

// "/", "/home", "/home/anna" for "/home/anna".
std::vector<std::string> PathFromRoot(const std::string& directory) {
    std::vector<std::string> chain{"/"};
    // The search starts past the root's own slash. For "/home/anna" it finds the slash at 5 and
    // adds "/home", then finds none and adds the whole string before leaving. For "/" the only
    // prefix is one character long and is skipped, so the root is not listed twice.
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        const std::string prefix = directory.substr(0, slash);
        if (prefix.size() > 1) chain.push_back(prefix);
        if (slash == std::string::npos) break;
    }
    return chain;
}

// The root is its own caption; cutting after its last slash would leave nothing.
std::string LastComponent(const std::string& path) { return path == "/" ? path : path.substr(path.rfind('/') + 1); }

}  // namespace

DirectoryList::DirectoryList(QWidget* parent, Folder& folder) : QListWidget(parent), folder_(folder) {
    setItemDelegate(new TreeIndentDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void DirectoryList::showFolder() { fill(); }

void DirectoryList::setDirectory(const std::string& directory) { emit changed(directory); }

std::string DirectoryList::entryPath(int row) const {
    const QListWidgetItem* entry = item(row);
    return entry ? entry->data(kPathRole).toByteArray().toStdString() : std::string();
}

void DirectoryList::fill() {
    clear();
    const QIcon openFolder = FolderIcon(true);
    const QIcon closedFolder = FolderIcon(false);
    const auto add = [&](const std::string& path, const std::string& caption, int depth, const QIcon& icon) {
        // Giving the list as parent appends the entry and makes the list its owner, so clear()
        // deletes it.
        auto* entry = new QListWidgetItem(icon, DisplayText(caption), this);
        entry->setData(kPathRole, QByteArray::fromStdString(path));
        entry->setData(kDepthRole, depth);
        return entry;
    };

    const std::string& directory = folder_.directory();
    const std::vector<std::string> chain = PathFromRoot(directory);
    // Ends up as the last entry of the chain, the directory itself. The chain holds at least "/",
    // so it is not null when it is made current.
    QListWidgetItem* current = nullptr;
    for (std::size_t depth = 0; depth < chain.size(); ++depth)
        current = add(chain[depth], LastComponent(chain[depth]), static_cast<int>(depth), openFolder);

    // A directory that cannot be read still shows the way to it.
    for (const std::string& name : folder_.subdirectories())
        add(folder_.fullPath(name), name, static_cast<int>(chain.size()), closedFolder);

    setCurrentItem(current);
}

void DirectoryList::open(int row) {
    if (row < 0 || row >= count()) return;
    // entryPath returns a copy, so the path stays valid during the signal even if a slot refills
    // the list and deletes this row.
    setDirectory(entryPath(row));
}

void DirectoryList::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return QListWidget::mouseDoubleClickEvent(event);
    open(index.row());
}

void DirectoryList::keyPressEvent(QKeyEvent* event) {
    // Key_Enter is the key on the numeric keypad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace ui
