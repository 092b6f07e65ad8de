/*
 * Lists the folder's volumes in their own order, so a row's index is also the volume's index, and
 * emits changed only for a choice the user makes.
 */
#include "ui/platform/drive_chooser.h"

#include "ui/platform/byte_text.h"

namespace ui {

DriveChooser::DriveChooser(QWidget* parent, Folder& folder) : QComboBox(parent), folder_(folder) {
    fill();
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) emit changed();
    });
}

void DriveChooser::fill() {
    // Clearing and adding rows moves the current index, which would otherwise raise the combo
    // box's own signals.
    const QSignalBlocker quiet(this);
    clear();
    shown_ = folder_.volumes();
    for (const Volume& volume : folder_.volumes()) addItem(DisplayText(VolumeCaption(volume)));
    showFolder();
}

void DriveChooser::showFolder() {
    const std::optional<std::size_t> volume = folder_.drive();
    const QSignalBlocker quiet(this);
    setCurrentIndex(volume ? static_cast<int>(*volume) : -1);
}

void DriveChooser::showVolumes() {
    if (shown_ != folder_.volumes()) fill();
}

void DriveChooser::showPopup() {
    // Comes before the list is shown, so that a slot can still refresh the rows.
    emit opening();
    QComboBox::showPopup();
}

}  // namespace ui
