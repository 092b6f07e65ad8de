// The program: one window over the files of one directory at a time. It reads
// no command line, settings or environment of its own (Qt's standard ones
// aside).

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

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

    int status = 0;
    {
        ui::ModalDialogs dialogs;
        ui::TFormTFHRNFMENU window(ui::SystemEnvironment(dialogs));
        window.show();
        status = QApplication::exec();
    }
    // The window is gone and nothing is left to write. On Wayland the
    // application's destructor waits for Qt's Wayland event thread, which may
    // be blocked reading from the compositor for good: the window closed, yet
    // the process would never end. So the process ends here.
    if (QApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
