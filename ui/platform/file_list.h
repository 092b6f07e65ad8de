#pragma once
// The file list: shows the files of the folder being worked on. A model over
// the folder's listing with uniform item sizes keeps a directory of 100,000
// names quick to show.

#include <QAbstractListModel>
#include <QListView>
#include <string>

#include "ui/platform/folder.h"

namespace ui {

// The views see each change of the folder's listing as one reset: no name
// ever changes under them while they paint.
class FileListModel : public QAbstractListModel, private Folder::Watcher {
    Q_OBJECT
public:
    FileListModel(QObject* parent, Folder& folder);
    ~FileListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void listingChanging() override { beginResetModel(); }
    void listingChanged() override { endResetModel(); }

    Folder& folder_;
};

class FileList : public QListView {
    Q_OBJECT
public:
    FileList(QWidget* parent, Folder& folder);

    // The selected file's full path, or empty when nothing is selected.
    std::string selectedPath() const;

signals:
    // A click on an entry, or a key that selected another one (or the
    // first, where none was selected).
    void selectionClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The current entry where it is selected; invalid otherwise.
    QModelIndex selectedRow() const;

    Folder& folder_;
};

}  // namespace ui
