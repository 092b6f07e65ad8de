#pragma once
// The drive chooser: the volumes that hold user files, each shown with its
// mount point and label.

#include <QComboBox>
#include <functional>

#include "ui/platform/volumes.h"

namespace ui {

class DriveChooser : public QComboBox {
    Q_OBJECT
public:
    // `rediscover`, when given, is asked for the volumes again each time the
    // list opens, so that a card put in after the start is offered.
    DriveChooser(QWidget* parent, VolumeDirectories& volumes, std::function<std::vector<Volume>()> rediscover);

    // Shows the volume that holds `directory`, without raising `changed`.
    void showVolumeOf(const std::string& directory);
    // Index of the chosen volume in VolumeDirectories::volumes(), or -1.
    int drive() const { return currentIndex(); }

    void showPopup() override;

signals:
    // The user chose another volume.
    void changed();

private:
    void fill();
    void chosen(int index);

    VolumeDirectories& volumes_;
    std::function<std::vector<Volume>()> rediscover_;
    std::string shownMountPoint_;
};

}  // namespace ui
