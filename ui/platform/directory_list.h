#pragma once
// The directory list: the path from the root down to the current directory,
// then the current directory's sub-directories, for the folder being worked
// on. Opening an entry (double click, or Enter on the selected one) asks to
// move there.

#include <QListWidget>
#include <string>

#include "ui/platform/folder.h"

namespace ui {

class DirectoryList : public QListWidget {
    Q_OBJECT
public:
    DirectoryList(QWidget* parent, Folder& folder);

    const std::string& directory() const { return folder_.directory(); }

    // Shows the folder's directory, its path and its sub-directories.
    void showFolder();
    // Asks to move to `directory`, as opening its entry does.
    void setDirectory(const std::string& directory);

    // The path of an entry.
    std::string entryPath(int row) const;

signals:
    // The user asked to move to `directory`.
    void changed(const std::string& directory);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();
    void open(int row);

    Folder& folder_;
};

}  // namespace ui
