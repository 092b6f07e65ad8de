// The window against the work it stands on. Prints one line per case,
// "<case> <project s> <baseline s> <ratio>":
//
//   StartUp          the program, from its start to the first paint of its
//                    window; against a Qt program showing one empty window.
//   StartUpAgainstText  the same start-up against a Qt program showing a
//                    window with a label and a push button, which pays for
//                    the fonts and the first text as any real window does.
//   StartUpAgainstScreenText  the same, the label and the button in a window
//                    as large as the screen, as the program's is: for
//                    reference, it tells the first paint of the screen's
//                    size from the program's own work.
//   DirectoryChange  the directory list moves to a directory of 100,000 files,
//                    until the file list has painted them; against the core's
//                    ReadListing of that directory.
//   StartRename      START RENAME of the header panel on 100,000 files, from
//                    the click until the re-read list has painted; against
//                    the core's PrefixAll on the same files.
//
// The start-up runs both programs on a private X server (Xvfb, no window
// manager) and watches for their first paint there; it runs first, while
// this process is still small and has written no files, so that neither
// program pays for the benchmark's own state. The window then runs in this
// process on Qt's offscreen platform. The directories are made below
// BENCH_DIR (default: the current directory).

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/ui/first_paint.h"
#include "core/batch_rename.h"
#include "core/directory_listing.h"
#include "ui/form.h"
#include "ui/platform/directory_list.h"
#include "ui/platform/file_list.h"
#include "ui/platform/heap_tuning.h"
#include "ui/platform/window_dialogs.h"

namespace {

using bench::Baseline;
using bench::Compare;
using bench::Seconds;

constexpr int kFiles = 100'000;
constexpr int kRounds = 5;
constexpr int kStartUpRounds = 21;  // starts are short: more rounds find the quiet moments

// A rename that fails would open a dialog and wait for a user who is not
// there; the benchmark says so and goes on.
class PrintedDialogs final : public ui::WindowDialogs {
public:
    void showMessage(QWidget&, const QString& text) override { Complain(text); }
    void showErrorReport(QWidget&, const QString& text) override { Complain(text); }

private:
    static void Complain(const QString& text) { bench::QuietDialog().show(text.toStdString()); }
};

// Counts the paints of a widget, to tell when a change is on screen.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }

    // Runs the event loop until the widget has painted once more.
    void waitForPaint(int before) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (paints_ == before) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "the file list did not paint\n");
                std::exit(1);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    int paints() const { return paints_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::Paint) ++paints_;
        return false;
    }

private:
    QWidget& widget_;
    int paints_ = 0;
};

// The window, as the program builds it, shown on the offscreen platform.
class Window {
public:
    explicit Window(PrintedDialogs& dialogs)
        : form_(ui::SystemEnvironment(dialogs)),
          directories_(Find<ui::DirectoryList>("DirectoryListBox1")),
          files_(Find<ui::FileList>("FileListBox1")),
          fileListPaints_(*files_.viewport()) {
        form_.show();
        waitForJob();  // the start directory's read
        QCoreApplication::processEvents();
    }

    // The directory list moves to `directory`; returns once the file list
    // has painted the new listing.
    void moveTo(const std::string& directory) {
        const int before = fileListPaints_.paints();
        directories_.setDirectory(directory);
        waitForJob();
        fileListPaints_.waitForPaint(before);
    }

    // FILE HEADER, the header typed and committed, START RENAME offered.
    void prepareHeader(const QString& header) {
        Find<QAbstractButton>("ButtonFILEHEADER").click();
        Find<QLineEdit>("MaskEdit1").setText(header);
        form_.MaskEdit1Exit();
        QCoreApplication::processEvents();
    }

    // START RENAME; returns once the batch has ended and the file list has
    // painted the re-read list.
    void startRename() {
        const int before = fileListPaints_.paints();
        Find<QAbstractButton>("ButtonSTARTRENAME").click();
        waitForJob();
        fileListPaints_.waitForPaint(before);
    }

    std::size_t listed() const { return static_cast<std::size_t>(files_.model()->rowCount()); }

private:
    // Runs the event loop until the window waits for no job on the volume.
    void waitForJob() {
        QEventLoop ended;
        QObject::connect(&form_, &ui::TFormTFHRNFMENU::jobEnded, &ended, &QEventLoop::quit);
        if (form_.jobRunning()) ended.exec();
    }

    template <class Control>
    Control& Find(const char* name) {
        auto* control = form_.findChild<Control*>(name);
        if (control == nullptr) {
            std::fprintf(stderr, "the window has no %s\n", name);
            std::exit(1);
        }
        return *control;
    }

    ui::TFormTFHRNFMENU form_;
    ui::DirectoryList& directories_;
    ui::FileList& files_;
    PaintCounter fileListPaints_;
};

// Both programs start in the current directory, on a server of their own;
// their logs go to `logs`.
void BenchStartUp(const std::string& logs) {
    if (!e2e::XvfbAvailable()) {
        std::printf("StartUp skipped: Xvfb is not installed\n");
        return;
    }
    try {
        e2e::XServer server({1024, 768}, e2e::XServer::WindowManager::Bare, logs);
        bench::FirstPaintClock clock(server);
        const auto firstPaint = [&](const std::vector<std::string>& argv) {
            const std::optional<double> seconds = clock.measure(argv, logs + "/program.log");
            if (!seconds)
                throw std::runtime_error(argv.front() + " did not paint:\n" + e2e::LogTail(logs + "/program.log"));
            return *seconds;
        };
        const auto starting = [&](std::vector<std::string> argv) { return [&, argv] { return firstPaint(argv); }; };
        const auto program = starting({PROGRAM_PATH});
        const std::vector<Baseline> yardsticks{{"", starting({MINIMAL_PATH})},
                                               {"AgainstText", starting({TEXT_WINDOW_PATH})},
                                               {"AgainstScreenText", starting({TEXT_WINDOW_PATH, "screen"})}};
        // One start of each first, so that all find their libraries in the
        // page cache; then they take turns.
        program();
        for (const Baseline& yardstick : yardsticks) yardstick.seconds();
        Compare("StartUp", kStartUpRounds, program, yardsticks);
    } catch (const std::exception& error) {
        std::printf("StartUp skipped: %s\n", error.what());
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    ui::KeepFreedPagesForTheNextRead();  // as the program sets its heap up
    // The window needs no screen to be measured.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string files = bench::BenchDirectory("bench-window");
    const std::string empty = bench::BenchDirectory("bench-window-empty");
    const std::string logs = bench::BenchDirectory("bench-window-logs");

    // The programs start in the directory the user started them in: here
    // an empty one, so that the window is quickly up.
    if (::chdir(empty.c_str()) != 0) return 1;
    BenchStartUp(logs);

    bench::MakeCameraFiles(files, kFiles);
    QApplication application(argc, argv);
    PrintedDialogs dialogs;
    Window window(dialogs);
    core::FileSystem& fs = core::SystemFileSystem();
    bench::QuietDialog dialog;
    core::DirectoryListing listing;

    Compare(
        "DirectoryChange", kRounds,
        [&] {
            window.moveTo(empty);
            return Seconds([&] { window.moveTo(files); });
        },
        [&] { return Seconds([&] { listing = core::ReadListing(fs, files).value(); }); });
    if (window.listed() != kFiles) std::fprintf(stderr, "the file list shows %zu files\n", window.listed());

    // Each round puts one more letter in front: the window with "P", the
    // core with "B", so both always rename names of the same length.
    Compare(
        "StartRename", kRounds,
        [&] {
            window.moveTo(files);  // the core renamed the files behind the window's back
            window.prepareHeader("P");
            return Seconds([&] { window.startRename(); });
        },
        [&] {
            listing = core::ReadListing(fs, files).value();
            return Seconds([&] {
                core::Ignore(core::PrefixAll({fs, dialog}, listing, "B").stoppedBy, "timed on files that all rename");
            });
        });

    std::system(("rm -rf '" + files + "' '" + empty + "' '" + logs + "'").c_str());
    return 0;
}
