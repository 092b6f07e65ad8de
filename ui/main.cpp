// The program: one window over the files of one directory at a time. It reads
// no command line, settings or environment of its own (Qt's standard ones
// aside, and the desktop session's, which choose Qt's platform).

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ui/form.h"
#include "ui/pictures.h"
#include "ui/platform/design_font.h"
#include "ui/platform/desktop_session.h"
#include "ui/platform/font_configuration.h"
#include "ui/platform/heap_tuning.h"
#include "ui/platform/texts.h"
#include "ui/platform/window_dialogs.h"

int main(int argc, char* argv[]) {
    ui::KeepFreedPagesForTheNextRead();
    ui::ChooseQtPlatform();
    // The font configuration is read while the application connects to the display.
    std::future<void> fontConfiguration = ui::ReadFontConfigurationAhead();
    QApplication application(argc, argv);
    // The title is the caption of every message and error report.
    QApplication::setApplicationName(ui::texts::Status(ui::texts::kTitle));
    // The desktop entry and metainfo are named by the application id.
    QApplication::setDesktopFileName("com.example.ArdenoTabrin");
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ui::ProgramIcon(64))));
    if (fontConfiguration.valid()) fontConfiguration.wait();
    ui::UseDesignFontInWindows();

    ui::ModalDialogs dialogs;
    auto window = std::make_unique<ui::TFormTFHRNFMENU>(ui::SystemEnvironment(dialogs));
    window->show();
    const int status = QApplication::exec();
    // A job may still wait for a volume that answers slowly or never (a
    // batch that END gave a moment to finish the file in hand, a directory
    // read that Esc or END dropped), and a preview may still be read from a
    // card: the program waits for neither, and ends before the process's
    // own teardown could run under their feet. On Wayland the process ends
    // here too, with the window still up: taking the window down would race
    // with Qt's Wayland event thread over the window's last frame callback,
    // and the application's destructor waits for that thread, which may be
    // blocked reading from the compositor for good. The compositor takes the
    // window away when the connection closes.
    if (!window->settled() || window->previewPending() ||
        QApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    window.reset();
    return status;
}
