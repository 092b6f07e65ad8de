// The window's controls, built from the one table of controls: kinds,
// captions, nesting, stacking, screen-reader names, colours and tab order.

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "geometry/controls.h"
#include "ui/form.h"
#include "ui/panels/amend_panel.h"
#include "ui/panels/change_panel.h"
#include "ui/panels/header_panel.h"
#include "ui/pictures.h"
#include "ui/platform/clickable_label.h"
#include "ui/platform/colours.h"
#include "ui/platform/design_font.h"
#include "ui/platform/directory_list.h"
#include "ui/platform/drive_chooser.h"
#include "ui/platform/entry_field.h"
#include "ui/platform/file_list.h"
#include "ui/platform/focus_ring.h"
#include "ui/platform/group_box.h"
#include "ui/platform/image_box.h"
#include "ui/platform/push_button.h"
#include "ui/platform/status_line.h"

namespace ui {

using geometry::ControlKind;
using geometry::ControlRow;
using geometry::Controls;
using geometry::DesignRect;

namespace {

const QString kNoteText = QStringLiteral(
    " Using Tabrin\n"
    "\n"
    " The digital camera will repeat the file names. Users have difficult to handle after certain period.\n"
    " This program is designed for renaming image files of a directory. Of course, you can use this program to "
    "work with other files too.\n"
    "\n"
    " To have a better management, copy the image files to a new folder. We suggest using the date.\n"
    " With this program, choose the Drive and Directory, press FILE HEADER and enter any header you prefer. Again, "
    "we suggest \n"
    "using the date.\n"
    "\n"
    " If you want to change the header or part of the name files in the directory, then click AMEND HEADER to "
    "proceed.\n"
    "\n"
    " If you want to change the name of a single file, then click on the file in the list. Display will be arranged "
    "for BMP and JPG.\n"
    "\n"
    " Remember to watch the indication in the Status Bar at the bottom.\n"
    "\n"
    " Email to ardeno.tabrin@example.com for enquiry.");

QString Text(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* NewLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The panels are opaque: the one on top hides those beneath it.
GroupBox* NewPanel(const QString& title, QWidget* parent) {
    auto* panel = new GroupBox(title, parent);
    panel->setAutoFillBackground(true);
    return panel;
}

// The tab stops among the children of `parent`, in their tab order.
std::vector<const ControlRow*> TabStops(std::string_view parent) {
    std::vector<const ControlRow*> stops;
    for (const ControlRow& entry : Controls())
        if (entry.parent == parent && entry.tab) stops.push_back(&entry);
    std::ranges::stable_sort(stops, {}, [](const ControlRow* entry) { return *entry->tab; });
    return stops;
}

// The list colour, cl3DLight, with the text colour of the palette that reads
// best on it: the palette's own list text does not go with this background.
void SetListColours(QWidget* list) {
    QPalette palette = list->palette();
    const QColor background = palette.color(QPalette::Midlight);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, ReadableTextOn(background, palette));
    list->setPalette(palette);
}

}  // namespace

// Controls are created in the order of the control table on purpose: a
// later one covers an earlier one where they overlap (the change panel covers
// the header panel, the amend panel both, the note panel everything).
void TFormTFHRNFMENU::createControls() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, 0, 800, 553);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFont(DesignFont(13));
    Panel1->setAutoFillBackground(true);
    UseTooltipColours(*Panel1);

    std::map<std::string_view, QWidget*> built{{"Panel1", Panel1}};
    for (const ControlRow& entry : Controls()) built[entry.name] = createControl(entry, built.at(entry.parent));
    for (const ControlRow& entry : Controls()) nameForScreenReaders(entry, built);
    takeControls();
    finishControls();
    createPanels();
}

QWidget* TFormTFHRNFMENU::createControl(const ControlRow& entry, QWidget* parent) {
    QWidget* control = newControl(entry, parent);
    control->setObjectName(Text(entry.name));
    const DesignRect& r = entry.rect;
    // A label sizes itself to its caption; the status line, a label too,
    // keeps its design size.
    if (entry.kind == ControlKind::Label || entry.kind == ControlKind::ClickableLabel) {
        control->move(r.left, r.top);
        control->adjustSize();
    } else {
        control->setGeometry(r.left, r.top, r.width, r.height);
    }
    if (!entry.visible) control->hide();
    return control;
}

QWidget* TFormTFHRNFMENU::newControl(const ControlRow& entry, QWidget* parent) {
    const QString caption = Text(entry.caption);
    switch (entry.kind) {
        case ControlKind::Image:
            return new ImageBox(parent);
        case ControlKind::Label:
            return NewLabel(caption, parent);
        case ControlKind::ClickableLabel:
            return new ClickableLabel(caption, parent);
        case ControlKind::DriveChooser:
            return new DriveChooser(parent, folder_);
        case ControlKind::DirectoryList:
            return new DirectoryList(parent, folder_);
        case ControlKind::FileList:
            return new FileList(parent, folder_);
        case ControlKind::Button:
            return new PushButton(caption, PushButton::Cursor::Hand, parent);
        case ControlKind::Panel:
            return NewPanel(caption, parent);
        case ControlKind::ReadOnlyField:
            return new ReadOnlyField(parent);
        case ControlKind::EntryField:
            return new EntryField(parent);
        case ControlKind::Memo:
            return new QPlainTextEdit(parent);
        case ControlKind::StatusLine:
            return new StatusLine(parent);
    }
    throw std::logic_error("a control of no known kind");
}

// A control that shows no caption of its own is called after the label
// beside it, which also becomes its buddy: a screen reader announces the
// label with the control ("labelled by").
void TFormTFHRNFMENU::nameForScreenReaders(const ControlRow& entry, const std::map<std::string_view, QWidget*>& built) {
    QWidget* control = built.at(entry.name);
    if (!entry.label.empty()) {
        auto* label = qobject_cast<QLabel*>(built.at(entry.label));
        label->setBuddy(control);
        control->setAccessibleName(label->text());
    } else if (!entry.spokenName.empty()) {
        control->setAccessibleName(Text(entry.spokenName));
    } else {
        control->setAccessibleName(Text(entry.caption));
    }
}

void TFormTFHRNFMENU::takeControls() {
    Image3 = &control<ImageBox>("Image3");
    DirectoryListBox1 = &control<DirectoryList>("DirectoryListBox1");
    DriveComboBox1 = &control<DriveChooser>("DriveComboBox1");
    FileListBox1 = &control<FileList>("FileListBox1");
    GroupBox4 = &control<GroupBox>("GroupBox4");
    StatusBar1 = &control<StatusLine>("StatusBar1");
}

// The three working panels, each with the controls of its steps.
void TFormTFHRNFMENU::createPanels() {
    header_ = new HeaderPanel({.fileHeader = control<PushButton>("ButtonFILEHEADER"),
                               .cancel = control<PushButton>("ButtonCANCELHEADER"),
                               .field = control<EntryField>("MaskEdit1"),
                               .startRename = control<PushButton>("ButtonSTARTRENAME")},
                              shared_, this);
    amend_ = new AmendPanel({.amendHeader = control<PushButton>("ButtonAMENDHEADER"),
                             .panel = control<GroupBox>("GroupBox3"),
                             .directory = control<ReadOnlyField>("Edit4"),
                             .count = control<ReadOnlyField>("Edit5"),
                             .findField = control<EntryField>("MaskEdit3"),
                             .replaceField = control<EntryField>("MaskEdit4"),
                             .startRename = control<PushButton>("ButtonSTARTAMENDHEAD")},
                            shared_, this);
    change_ = new ChangePanel({.panel = control<GroupBox>("GroupBox2"),
                               .path = control<ReadOnlyField>("Edit3"),
                               .nameField = control<EntryField>("MaskEdit2"),
                               .confirm = control<PushButton>("ButtonCONFIRMCHANGE")},
                              shared_, this);
}

// What the table does not say: pictures, the note, colours, one cursor.
void TFormTFHRNFMENU::finishControls() {
    control<ImageBox>("Image1").setImage(LogoPicture());
    SetListColours(DirectoryListBox1);
    SetListColours(FileListBox1);
    for (QWidget* control : {static_cast<QWidget*>(DirectoryListBox1), static_cast<QWidget*>(FileListBox1),
                             static_cast<QWidget*>(DriveComboBox1)})
        ShowFocusRing(*control);
    control<PushButton>("ButtonCLOSEHELP").unsetCursor();
    auto& note = control<QPlainTextEdit>("Memo1");
    note.setPlainText(kNoteText);
    note.setTabChangesFocus(true);
    note.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the note wraps at the border
}

// Tab goes through the controls of Panel1 in their tab order, and into each
// panel through its own controls in theirs.
void TFormTFHRNFMENU::setUpTabOrder() {
    std::vector<QWidget*> order;
    const auto add = [&](const ControlRow* entry) { order.push_back(findChild<QWidget*>(Text(entry->name))); };
    for (const ControlRow* entry : TabStops("Panel1")) {
        if (entry->kind != ControlKind::Panel) add(entry);
        for (const ControlRow* inner : TabStops(entry->name)) add(inner);
    }
    for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

}  // namespace ui
