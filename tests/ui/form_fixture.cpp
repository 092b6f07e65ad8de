/*
 * Drives the real window from tests. A single QApplication serves the whole process, and each test
 * gets a scratch directory with two volumes in it. openForm builds the window with recording
 * dialogs unless others are given, and must run before the helpers that look up controls, since
 * these read form_. The helpers find controls by object name and send them Qt events. Most input
 * helpers then wait for the job or preview they may have started, so that a test can check the
 * outcome on the next line.
 */
#include "tests/ui/form_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "core/file_system.h"
#include "ui/platform/byte_text.h"
#include "ui/platform/design_font.h"
#include "ui/platform/directory_list.h"
#include "ui/platform/drive_chooser.h"
#include "ui/platform/file_list.h"
#include "ui/platform/status_line.h"

namespace test {
namespace {

// Qt's offscreen screen is 800 x 800 unless told otherwise; the window was
// designed for a screen 600 high, where every control keeps its base values.
void UseDesignScreen() {
    // Any other platform, or none set, is left as it is, so the window then opens on whatever
    // screen that platform offers.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") return;
    std::filesystem::create_directories(TemporaryRoot());
    const std::filesystem::path config = TemporaryRoot() / "offscreen-800x600.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Qt is told of it.
    std::ofstream(config) << R"({"screens": [{"name": "design", "x": 0, "y": 0, "width": 800, "height": 600,
                                 "logicalDpi": 96, "logicalBaseDpi": 96}]})";
    // Qt reads this variable while QApplication is constructed; set later, it would have no
    // effect.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(config.string()));
}

// The running test's own scratch area, named after it.
std::filesystem::path ScratchRoot() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // In a parameterized test both names contain slashes, as in Keys/FileListKeys, so the
    // directory asked for is then several levels deep.
    return FreshDirectory(std::string(test->test_suite_name()) + "." + test->name());
}

// Names ending in .jpg or .JPG get a real 64 x 48 picture that can be decoded; any other name,
// .jpeg included, gets a text file holding its own name.
void WriteFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name.ends_with(".jpg") || name.ends_with(".JPG")) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        std::ofstream(path, std::ios::binary).write(jpeg.constData(), jpeg.size());  // a path of any bytes
        return;
    }
    std::ofstream(path) << name;
}

}  // namespace

QApplication& Application() {
    // Function statics are initialized in order, so the screen is configured before the
    // application below exists. The comma only gives the void call a value to store.
    [[maybe_unused]] static const bool designScreen = (UseDesignScreen(), true);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so neither may
    // be an ordinary local.
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit it would outlive Qt's own globals.
    static QApplication* application = new QApplication(argc, argv);
    QApplication::setApplicationName(ui::texts::Status(ui::texts::kTitle));
    ui::UseDesignFontInWindows();  // as the program does
    return *application;
}

// GoogleTest finds this by its name and argument type and uses it to print dialogs when a
// comparison fails.
void PrintTo(const ShownDialog& dialog, std::ostream* out) {
    *out << (dialog.kind == ShownDialog::Kind::Message ? "Message(\"" : "ErrorReport(\"") << dialog.text.toStdString()
         << "\")";
}

ShownDialog Message(const char* text) { return {ShownDialog::Kind::Message, QString::fromUtf8(text)}; }

ShownDialog ErrorReport(const char* text) { return {ShownDialog::Kind::ErrorReport, QString::fromUtf8(text)}; }

ShownDialog ErrorReport(const QString& text) { return {ShownDialog::Kind::ErrorReport, text}; }

// Nothing blocks here: the dialog is recorded first, then whileShown, if set, runs at the moment a
// user would have the dialog in front of them.
void RecordingDialogs::showMessage(QWidget&, const QString& text) {
    shown.push_back({ShownDialog::Kind::Message, text});
    if (whileShown) whileShown(shown.back());
}

void RecordingDialogs::showErrorReport(QWidget&, const QString& text) {
    shown.push_back({ShownDialog::Kind::ErrorReport, text});
    if (whileShown) whileShown(shown.back());
}

// The comma makes sure the application exists before the scratch directory is made, and so before
// any test can create a widget.
FormTest::FormTest() : root_((Application(), ScratchRoot())) {
    std::filesystem::create_directories(volumeA());
    std::filesystem::create_directories(volumeB());
}

FormTest::~FormTest() {
    // The window goes first, while its directories still exist. The working directory is then
    // moved out of root_, or the next test would start in a deleted one. The error_code overloads
    // keep the destructor from throwing.
    form_.reset();
    std::error_code ignored;
    std::filesystem::current_path(root_.parent_path(), ignored);
    std::filesystem::remove_all(root_, ignored);
}

void FormTest::makeFiles(const std::string& dir, const std::vector<std::string>& names) {
    std::filesystem::create_directories(dir);
    for (const std::string& name : names) WriteFile(std::filesystem::path(dir) / name);
}

// Subdirectories and hidden files are included, and a missing directory throws.
std::set<std::string> FormTest::entriesIn(const std::string& dir) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

void FormTest::openForm(const std::string& startDirectory, ui::WindowDialogs* realDialogs, core::FileSystem* fs) {
    // A window from an earlier call is destroyed only after the new one has been constructed.
    // Quitting is merely counted, so the test process goes on.
    form_ = std::make_unique<ui::TFormTFHRNFMENU>(ui::FormEnvironment{
        .fs = fs ? *fs : core::SystemFileSystem(),
        .dialogs = realDialogs ? *realDialogs : dialogs,
        .volumes = {{volumeA(), "CARD A"}, {volumeB(), {}}},
        .rediscoverVolumes = rediscoverVolumes,
        .startDirectory = startDirectory,
        .quit = [this] { ++quitRequests; },
        .loadPreview = loadPreview,
    });
    form_->show();
    form_->activateWindow();
    // Without an active window there is no focus widget, and the keyboard helpers depend on one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    waitForJob();  // the start directory's read
}

void FormTest::saveScreenshot(const char* name) {
    const char* outputs = std::getenv("TEST_OUTPUT_DIR");
    if (!outputs || !*outputs) return;
    std::filesystem::create_directories(outputs);
    form_->grab().save(QString::fromStdString((std::filesystem::path(outputs) / name).string()) + ".png");
}

QWidget* FormTest::control(const char* name) const {
    QWidget* widget = form_->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// A control inside a hidden panel counts as not shown, even if it was never hidden itself.
bool FormTest::shown(const char* name) const { return control(name)->isVisible(); }

// The panels are plain children of the window, of no Qt type of their own.
template <class Panel>
static const Panel& PanelOf(const QObject& form) {
    // dynamic_cast is needed because qobject_cast works only for classes with their own Q_OBJECT.
    // Only direct children are searched.
    for (const QObject* child : form.children())
        if (const auto* panel = dynamic_cast<const Panel*>(child)) return *panel;
    throw std::logic_error("the window has no such panel");
}

const ui::HeaderPanel& FormTest::headerPanel() const { return PanelOf<ui::HeaderPanel>(*form_); }
const ui::AmendPanel& FormTest::amendPanel() const { return PanelOf<ui::AmendPanel>(*form_); }
const ui::ChangePanel& FormTest::changePanel() const { return PanelOf<ui::ChangePanel>(*form_); }

QString FormTest::status() const { return control<ui::StatusLine>("StatusBar1")->text(); }

QString FormTest::text(const char* name) const { return control<QLineEdit>(name)->text(); }

QString FormTest::caption(const char* name) const {
    const QWidget* shown = control(name);
    // The status line is kept out of this branch; its text is read through status().
    if (const auto* label = qobject_cast<const QLabel*>(shown); label && !shown->inherits("ui::StatusLine"))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(shown)) return button->text();
    if (const auto* panel = qobject_cast<const QGroupBox*>(shown)) return panel->title();
    return {};
}

QString FormTest::focusName() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

void FormTest::click(const char* name) {
    QWidget* target = control(name);
    ASSERT_TRUE(target->isVisible()) << name << " is not there to be clicked";
    QTest::mouseClick(target, Qt::LeftButton);
    waitForJob();
    waitForPreview();
}

void FormTest::type(const char* name, const QString& text) {
    // The field must already have the focus, as for a real user; typing does not move it there.
    ASSERT_EQ(focusName(), QString::fromLatin1(name));
    QWidget* field = QApplication::focusWidget();
    for (const QChar c : text) {
        // For example, a is sent as a key, while é (U+00E9) takes the other branch.
        if (c.unicode() < 0x80)
            QTest::keyClick(field, c.toLatin1());
        else  // no key on the test's keyboard: the text alone, as an input method gives it
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void FormTest::pressKey(int key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key));
    waitForJob();
    waitForPreview();
}

void FormTest::waitForJob() {
    // If the job has already ended, jobEnded would not come again and the loop below would never
    // quit.
    if (!form_->jobRunning()) return;
    QEventLoop ended;
    QObject::connect(form_.get(), &ui::TFormTFHRNFMENU::jobEnded, &ended, &QEventLoop::quit);
    ended.exec();
}

void FormTest::waitForPreview() {
    if (!form_->previewPending()) return;
    QEventLoop ended;
    QObject::connect(form_.get(), &ui::TFormTFHRNFMENU::previewEnded, &ended, &QEventLoop::quit);
    ended.exec();
}

void FormTest::openDirectory(const std::string& path) {
    auto* list = control<ui::DirectoryList>("DirectoryListBox1");
    for (int row = 0; row < list->count(); ++row) {
        if (list->entryPath(row) != path) continue;
        // visualItemRect is relative to the viewport, so a row scrolled out of view would give a
        // point outside it.
        list->scrollToItem(list->item(row));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        waitForJob();
        return;
    }
    ADD_FAILURE() << "the directory list offers no " << path;
}

void FormTest::chooseDrive(int index) {
    auto* chooser = control<ui::DriveChooser>("DriveComboBox1");
    chooser->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, the signal for a choice made by the user, so it is
    // sent by hand.
    emit chooser->activated(index);
    waitForJob();
}

void FormTest::clickFile(const std::string& name) {
    clickFileAndGoOn(name);
    waitForPreview();
}

// Returns without waiting for the preview, so a test can act while it is still pending.
void FormTest::clickFileAndGoOn(const std::string& name) {
    auto* list = control<ui::FileList>("FileListBox1");
    // The rows hold display text, so the name is converted the same way before comparing; the
    // first match is clicked.
    const QString shown = ui::DisplayText(name);
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString() != shown) continue;
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        return;
    }
    ADD_FAILURE() << "the file list shows no " << name;
}

std::string FormTest::listedDirectory() const { return control<ui::DirectoryList>("DirectoryListBox1")->directory(); }

std::string FormTest::currentDirectory() {
    std::error_code gone;
    // If the working directory has been deleted this gives an empty string instead of throwing.
    return std::filesystem::current_path(gone).string();
}

// Reads the model, so rows scrolled out of view count too, and keeps the order of the list.
std::vector<QString> FormTest::listedFiles() const {
    const auto* list = control<ui::FileList>("FileListBox1");
    std::vector<QString> names;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        names.push_back(list->model()->index(row, 0).data().toString());
    return names;
}

}  // namespace test
