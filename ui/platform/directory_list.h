#pragma once
// The directory list: the path from the root down to the current directory,
// then the current directory's sub-directories. Opening an entry (double
// click, or Enter on the selected one) moves there.

#include <QListWidget>
#include <string>

#include "core/file_system.h"
#include "ui/platform/volumes.h"

namespace ui {

class DirectoryList : public QListWidget {
    Q_OBJECT
public:
    DirectoryList(QWidget* parent, core::FileSystem& fs, VolumeDirectories& volumes);

    const std::string& directory() const { return directory_; }

    // Shows `directory` without raising `changed` (the start).
    void showDirectory(const std::string& directory);
    // Moves to `directory` and raises `changed`.
    void setDirectory(const std::string& directory);
    // Moves to the current directory of a volume and raises `changed`.
    void setDrive(std::size_t volume);
    // Reads the current directory again and raises `changed`.
    void reread();

    // The path of an entry.
    std::string entryPath(int row) const;

signals:
    void changed();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();
    void open(int row);

    core::FileSystem& fs_;
    VolumeDirectories& volumes_;
    std::string directory_;
};

}  // namespace ui
