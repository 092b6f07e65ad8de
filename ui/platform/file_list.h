#pragma once
// The file list: shows the files of the chosen directory, the core's
// DirectoryListing, which its model owns. A model over the listing with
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
    explicit FileListModel(QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const core::DirectoryListing& listing() const { return listing_; }
    // Shows `listing` in place of the one shown. The views see the change as
    // one reset: no name ever changes under them while they paint.
    void replace(core::DirectoryListing listing);

private:
    core::DirectoryListing listing_;
};

class FileList : public QListView {
    Q_OBJECT
public:
    FileList(QWidget* parent, core::FileSystem& fs);

    // Reads `directory` (it becomes the current directory) and shows it. When
    // it cannot be entered or read, the list stays on the directory it had,
    // which stays the current directory, and reads that afresh (shown empty
    // and not listed should it fail too). With no directory yet, the
    // unreadable one is shown empty and not listed.
    core::Result setDirectory(const std::string& directory);

    const core::DirectoryListing& listing() const { return model_->listing(); }
    const std::string& directory() const { return listing().Directory; }
    // Whether the names shown were read from the directory: false after a
    // read or re-read that failed, when the list shows nothing.
    bool listed() const { return listed_; }

    // Runs an operation of the core that renames listed files and re-reads
    // the listing, on a copy of the listing, then shows the copy with
    // nothing selected.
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
    void present(core::DirectoryListing listing, bool listed);

    core::FileSystem& fs_;
    FileListModel* model_;
    bool listed_ = false;
};

}  // namespace ui
