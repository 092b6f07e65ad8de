#pragma once
// The drive chooser: the volumes that hold user files, each shown with its
// mount point and label, the folder's own chosen.

#include <QComboBox>
#include <functional>

#include "ui/folder.h"

namespace ui {

class DriveChooser : public QComboBox {
    Q_OBJECT
public:
    // `rediscover`, when given, is asked for the volumes again each time the
    // list opens, so that a card put in after the start is offered.
    DriveChooser(QWidget* parent, Folder& folder, std::function<std::vector<Volume>()> rediscover);

    // Shows the volume the folder is on, without raising `changed`.
    void showFolder();
    // Index of the chosen volume in Folder::volumes(), or -1.
    int drive() const { return currentIndex(); }

    void showPopup() override;

signals:
    // The user chose a volume.
    void changed();

private:
    void fill();

    Folder& folder_;
    std::function<std::vector<Volume>()> rediscover_;
};

}  // namespace ui
