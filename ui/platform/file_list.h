#pragma once
// The file list: shows the files of the chosen directory, the core's
// DirectoryListing, which belongs to it. A model over the listing with
// uniform item sizes keeps a directory of 100,000 names quick to show.

#include <QAbstractListModel>
#include <QListView>
#include <functional>
#include <string>

#include "core/directory_listing.h"

namespace ui {

class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileListModel(const core::DirectoryListing& listing, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The listing has been replaced or re-read.
    void reload();

private:
    const core::DirectoryListing& listing_;
};

class FileList : public QListView {
    Q_OBJECT
public:
    FileList(QWidget* parent, core::FileSystem& fs);

    // Reads `directory` (it becomes the current directory). A directory that
    // cannot be read is shown empty.
    core::Result setDirectory(const std::string& directory);

    const core::DirectoryListing& listing() const { return listing_; }
    const std::string& directory() const { return listing_.Directory; }

    // Runs an operation of the core that renames listed files and re-reads
    // the listing, then shows the new listing with nothing selected.
    core::RenameReport changeListing(const std::function<core::RenameReport(core::DirectoryListing&)>& operation);

    // The selected file's full path, or empty when nothing is selected.
    std::string fileName() const;
    // Selects an entry as a click would, and tells it.
    void choose(int row);

signals:
    // A click on an entry, or an arrow key that selected another one.
    void selectionClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    core::FileSystem& fs_;
    core::DirectoryListing listing_;
    FileListModel* model_;
};

}  // namespace ui
