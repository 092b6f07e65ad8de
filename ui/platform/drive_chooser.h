#pragma once
// The drive chooser: the volumes that hold user files, each shown with its
// mount point and label, the folder's own chosen.

#include <QComboBox>
#include <vector>

#include "ui/platform/folder.h"

namespace ui {

class DriveChooser : public QComboBox {
    Q_OBJECT
public:
    DriveChooser(QWidget* parent, Folder& folder);

    // Shows the volume the folder is on, without raising `changed`.
    void showFolder();
    // Shows the folder's volumes afresh, when they have changed.
    void showVolumes();
    // Index of the chosen volume in Folder::volumes(), or -1.
    int drive() const { return currentIndex(); }

    void showPopup() override;

signals:
    // The user chose a volume.
    void changed();
    // The list opens: the volumes may be asked for again, so that a card put
    // in after the start is offered.
    void opening();

private:
    void fill();

    Folder& folder_;
    std::vector<Volume> shown_;
};

}  // namespace ui
