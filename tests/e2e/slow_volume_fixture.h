#pragma once
// The fixture of the end-to-end tests on a slow volume (every metadata call
// waits, as on a card in a USB reader or a network share): the built program
// on Xvfb with openbox, with 3,000 camera files on the volume; the status
// line is read by OCR, the files are looked at on the volume's backing
// directory, and the window manager's pings tell how long the window leaves
// its events unanswered.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "testing/e2e_support/window_manager_messages.h"
#include "testing/slow_volume/slow_volume.h"
#include "tests/e2e/pictures_fixture.h"

namespace e2e {

class ProgramOnSlowVolume : public ProgramInPictures {
protected:
    static constexpr int kFiles = 3000;

    // The X server, the program and this process run ahead of the machine's
    // other work where they may (as root): a ping then measures how long
    // the program leaves its events unanswered, not how busy the machine is.
    void SetUp() override;

    // Mounts the volume, with kFiles raw camera files (no preview is asked
    // for them), IMG_0001.CR2 onwards, in `folder` below its root ("" for
    // the root itself).
    void mountVolume(const test::SlowVolumeOptions& options, const std::string& folder);
    // Starts the program in `directory` (the test's own scratch directory
    // when empty) and checks that the idle window answers pings.
    void startIn(const std::string& directory = {});
    void TearDown() override;

    std::string status();
    bool statusSays(std::string_view text);
    bool waitForStatus(std::string_view text, std::chrono::milliseconds timeout = 10s);

    // Pings the window over and over until `done`, or until a ping is not
    // answered within 5 s; the slowest answer, or nothing for none.
    std::optional<std::chrono::milliseconds> slowestPingUntil(const std::function<bool()>& done,
                                                              std::chrono::milliseconds timeout = 30s);
    // The window answers pings for a while, however long the volume keeps
    // a job waiting.
    void expectTheWindowToAnswer();
    void expectTheProgramToEndWithinASecond();

    std::unique_ptr<test::SlowVolume> volume_;
    std::unique_ptr<WindowManagerMessages> windowManager_;
    std::string lastStatus_;
};

}  // namespace e2e
