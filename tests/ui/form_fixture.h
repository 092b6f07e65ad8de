#pragma once
// A real main window on the offscreen platform (its screen is 800 x 600, so
// every control takes its base geometry), working on real files in a scratch
// directory, with dialogs that record their texts instead of waiting for OK.

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "testing/scratch.h"
#include "ui/form.h"
#include "ui/panels/amend_panel.h"
#include "ui/panels/change_panel.h"
#include "ui/panels/header_panel.h"
#include "ui/platform/texts.h"
#include "ui/platform/volumes.h"
#include "ui/platform/window_dialogs.h"

// Readable texts in the tests' failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace test {

// The window's texts, as the tests expect them.
namespace texts = ui::texts;

// The one application of the window tests, made at the first call on the
// design's screen, with the program's font.
QApplication& Application();

struct ShownDialog {
    enum class Kind { Message, ErrorReport };
    Kind kind;
    QString text;
    bool operator==(const ShownDialog&) const = default;
};
void PrintTo(const ShownDialog& dialog, std::ostream* out);
ShownDialog Message(const char* text);
ShownDialog ErrorReport(const char* text);
ShownDialog ErrorReport(const QString& text);

// Records every dialog; "closing" it is returning, after which the window
// runs its activation just as after a real one.
class RecordingDialogs : public ui::WindowDialogs {
public:
    void showMessage(QWidget& window, const QString& text) override;
    void showErrorReport(QWidget& window, const QString& text) override;

    std::vector<ShownDialog> shown;
    // Runs while a dialog is up, to look at the window at that moment.
    std::function<void(const ShownDialog&)> whileShown;
};

// The members are public so that tables of cases can drive the window.
class FormTest : public ::testing::Test {
public:
    FormTest();
    ~FormTest() override;

    // Two volumes, each a directory of the scratch area.
    std::string volumeA() const { return (root_ / "volA").string(); }
    std::string volumeB() const { return (root_ / "volB").string(); }
    // Creates `dir` (and its parents) with one file for each name; a name
    // ending in ".jpg" or ".JPG" gets a small real JPEG picture.
    void makeFiles(const std::string& dir, const std::vector<std::string>& names);
    // The names in `dir`, files and directories alike.
    std::set<std::string> entriesIn(const std::string& dir) const;

    // Opens the window with the lists on `startDirectory` and makes it the
    // active window, as it is for a user. Dialogs are recorded unless others
    // are given; the real file system serves unless another is given.
    void openForm(const std::string& startDirectory, ui::WindowDialogs* realDialogs = nullptr,
                  core::FileSystem* fs = nullptr);
    // Saves a picture of the window among the test outputs for review.
    void saveScreenshot(const char* name);
    ui::TFormTFHRNFMENU& form() { return *form_; }

    QWidget* control(const char* name) const;
    template <class Control>
    Control* control(const char* name) const {
        return qobject_cast<Control*>(control(name));
    }
    bool shown(const char* name) const;
    // The window's working panels, with their steps and committed values.
    const ui::HeaderPanel& headerPanel() const;
    const ui::AmendPanel& amendPanel() const;
    const ui::ChangePanel& changePanel() const;
    QString status() const;
    QString text(const char* name) const;  // of a field
    // What a label, a button or a panel shows as its caption; "" for other
    // controls.
    QString caption(const char* name) const;
    QString focusName() const;

    // What a user does, by mouse and keyboard; each waits for a job it
    // started to end, and for a preview it asked for to be shown or reported.
    void click(const char* name);
    void type(const char* name, const QString& text);  // into the field, which has the focus
    void pressKey(int key);                            // to the focused control
    void openDirectory(const std::string& path);       // double-click in the directory list
    void chooseDrive(int index);
    void clickFile(const std::string& name);  // bytes, as listed
    // As clickFile, without waiting for the preview the click asks for.
    void clickFileAndGoOn(const std::string& name);
    // The directory the directory list shows, and the process's own.
    std::string listedDirectory() const;
    static std::string currentDirectory();
    std::vector<QString> listedFiles() const;

    // Runs the event loop until the window waits for no job.
    void waitForJob();
    // Runs the event loop until no preview is being loaded.
    void waitForPreview();

    RecordingDialogs dialogs;
    int quitRequests = 0;
    // How the window loads previews; set it before openForm.
    preview::LoadFunction loadPreview = preview::Load;
    // How the window finds the volumes afresh (on its job thread); none by
    // default. Set it before openForm.
    std::function<std::vector<ui::Volume>()> rediscoverVolumes;

private:
    std::filesystem::path root_;
    std::unique_ptr<ui::TFormTFHRNFMENU> form_;
};

}  // namespace test
