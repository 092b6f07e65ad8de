#pragma once
// The one-line status text at the bottom of the window, and the progress of
// a long batch shown in it.

#include <QLabel>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "core/directory_listing.h"

namespace ui {

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent);

    // Replaces the whole text and paints it at once: a handler that goes on
    // working (renaming a large directory) must not leave the old text up.
    void setStatus(const QString& text);
};

// Tells how far a batch has come, as the status line shows it, from whichever
// thread the batch runs on: once it has run for half a second the count is
// shown, then at most ten times a second, so that short batches show nothing
// and long ones spend no time painting. One object serves one batch: the
// time counts from its first report.
class StatusProgress final : public core::BatchProgress {
public:
    using Clock = std::function<std::chrono::milliseconds()>;  // a steady clock
    // Takes the count to show, on the batch's thread.
    using Show = std::function<void(std::size_t done, std::size_t total)>;
    static constexpr std::chrono::milliseconds kQuietStart{500};
    static constexpr std::chrono::milliseconds kInterval{100};

    explicit StatusProgress(Show show, Clock clock = {});
    void advanced(std::size_t done, std::size_t total) override;

private:
    Show show_;
    Clock clock_;
    std::optional<std::chrono::milliseconds> start_;
    std::optional<std::chrono::milliseconds> lastShown_;
};

}  // namespace ui
