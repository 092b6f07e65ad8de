#include "ui/platform/drive_chooser.h"

#include "ui/platform/byte_text.h"

namespace ui {

DriveChooser::DriveChooser(QWidget* parent, Folder& folder, std::function<std::vector<Volume>()> rediscover)
    : QComboBox(parent), folder_(folder), rediscover_(std::move(rediscover)) {
    fill();
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) emit changed();
    });
}

void DriveChooser::fill() {
    const QSignalBlocker quiet(this);
    clear();
    for (const Volume& volume : folder_.volumes()) addItem(DisplayText(VolumeCaption(volume)));
    showFolder();
}

void DriveChooser::showFolder() {
    const std::optional<std::size_t> volume = folder_.drive();
    const QSignalBlocker quiet(this);
    setCurrentIndex(volume ? static_cast<int>(*volume) : -1);
}

void DriveChooser::showPopup() {
    if (rediscover_) {
        folder_.replaceVolumes(rediscover_());
        fill();
    }
    QComboBox::showPopup();
}

}  // namespace ui
