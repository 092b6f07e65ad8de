#include "ui/platform/drive_chooser.h"

#include "ui/platform/byte_text.h"

namespace ui {

DriveChooser::DriveChooser(QWidget* parent, VolumeDirectories& volumes, std::function<std::vector<Volume>()> rediscover)
    : QComboBox(parent), volumes_(volumes), rediscover_(std::move(rediscover)) {
    fill();
    connect(this, &QComboBox::activated, this, &DriveChooser::chosen);
}

void DriveChooser::fill() {
    const QSignalBlocker quiet(this);
    clear();
    for (const Volume& volume : volumes_.volumes()) addItem(DisplayText(VolumeCaption(volume)));
    int shown = -1;
    for (std::size_t i = 0; i < volumes_.volumes().size(); ++i)
        if (volumes_.volumes()[i].mountPoint == shownMountPoint_) shown = static_cast<int>(i);
    setCurrentIndex(shown);
}

void DriveChooser::showVolumeOf(const std::string& directory) {
    const auto volume = volumes_.volumeOf(directory);
    shownMountPoint_ = volume ? volumes_.volumes()[*volume].mountPoint : std::string();
    const QSignalBlocker quiet(this);
    setCurrentIndex(volume ? static_cast<int>(*volume) : -1);
}

void DriveChooser::showPopup() {
    if (rediscover_) {
        volumes_.replaceVolumes(rediscover_());
        fill();
    }
    QComboBox::showPopup();
}

void DriveChooser::chosen(int index) {
    if (index < 0) return;
    const std::string& mountPoint = volumes_.volumes()[static_cast<std::size_t>(index)].mountPoint;
    if (mountPoint == shownMountPoint_) return;  // the same volume again is no change
    shownMountPoint_ = mountPoint;
    emit changed();
}

}  // namespace ui
