#pragma once
// Runs one batch of renames at a time off the window's thread, so that the
// window goes on painting and answering the window manager. The batch works
// on its own copy of the listing; its progress goes to the status line, and
// each of its messages is shown by the window, one at a time, while the
// batch waits for it to be closed. Its message dialog is the window's one
// way to show the core's messages, from either thread.

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/directory_listing.h"
#include "core/message_dialog.h"

namespace ui {

class StatusLine;

class BatchRunner : public QObject {
    Q_OBJECT
public:
    using Work = std::function<core::RenameReport(core::Services, core::DirectoryListing&)>;
    using Finished = std::function<void(core::DirectoryListing renamed, const core::RenameReport& report)>;
    // Shows a message on the window's thread and returns once it is closed.
    using ShowMessage = std::function<void(std::string_view text)>;

    BatchRunner(core::FileSystem& fs, StatusLine& status, ShowMessage showMessage);
    // A batch still running is asked to stop, and waited for.
    ~BatchRunner() override;

    bool running() const { return running_; }
    // Shows the core's messages as the window's dialogs, from the window's
    // thread or the batch's.
    core::MessageDialog& dialog() { return dialog_; }
    // Runs `work` on `listing` on a thread of its own; `finished` runs on
    // the window's thread once it has ended. One batch at a time.
    void start(core::DirectoryListing listing, Work work, Finished finished);
    // Asks the running batch to stop after the file in hand.
    void stop() { worker_.request_stop(); }

private:
    // Messages of the batch are handed to the window's thread; those of the
    // window's thread are shown at once.
    class WorkerDialog final : public core::MessageDialog {
    public:
        explicit WorkerDialog(BatchRunner& runner) : runner_(runner) {}
        void show(std::string_view text) override;

    private:
        BatchRunner& runner_;
    };

    void finish();

    core::FileSystem& fs_;
    StatusLine& status_;
    ShowMessage showMessage_;
    WorkerDialog dialog_{*this};
    bool running_ = false;
    core::DirectoryListing listing_;  // the batch's own, until it has ended
    core::RenameReport report_;
    Finished finished_;
    std::jthread worker_;

    // A message waits here until the window has closed it, or until the
    // window goes away.
    std::mutex mutex_;
    std::condition_variable answered_;
    bool abandoned_ = false;
};

}  // namespace ui
