// The program: one window over the files of one directory at a time. It reads
// no command line, settings or environment of its own (Qt's standard ones
// aside).

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "ui/form.h"
#include "ui/pictures.h"
#include "ui/platform/design_font.h"
#include "ui/platform/font_configuration.h"
#include "ui/platform/window_dialogs.h"

int main(int argc, char* argv[]) {
    // The font configuration is read while the application connects to the display.
    std::future<void> fontConfiguration = ui::ReadFontConfigurationAhead();
    QApplication application(argc, argv);
    // The title is the caption of every message and error report.
    QApplication::setApplicationName("Ardeno Tabrin");
    // The desktop entry and metainfo are named by the application id.
    QApplication::setDesktopFileName("com.example.ArdenoTabrin");
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ui::ProgramIcon(64))));
    if (fontConfiguration.valid()) fontConfiguration.wait();
    ui::UseDesignFontInWindows();

    ui::ModalDialogs dialogs;
    ui::TFormTFHRNFMENU window(ui::SystemEnvironment(dialogs));
    window.show();
    return QApplication::exec();
}
