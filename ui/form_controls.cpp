// The window's controls, built from the one table of controls: kinds,
// captions, nesting, stacking, screen-reader names, colours and tab order.

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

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
    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, 0, 800, 553);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFont(DesignFont(13));
    Panel1->setAutoFillBackground(true);
    UseTooltipColours(*Panel1);

    std::map<std::string_view, QWidget*> built{{"Panel1", Panel1}};
    for (const ControlRow& entry : Controls()) built[entry.name] = createControl(entry, built.at(entry.parent));
    for (const ControlRow& entry : Controls()) nameForScreenReaders(entry, built);
    takeControls(built);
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
            return new DriveChooser(parent, controller_.folder());
        case ControlKind::DirectoryList:
            return new DirectoryList(parent, controller_.folder());
        case ControlKind::FileList:
            return new FileList(parent, controller_.folder());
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

void TFormTFHRNFMENU::takeControls(const std::map<std::string_view, QWidget*>& built) {
    const auto take = [&]<class Control>(std::string_view name, Control*& to) {
        to = dynamic_cast<Control*>(built.at(name));
        if (to == nullptr) throw std::logic_error("the control " + std::string(name) + " is of another kind");
    };
    FormControls& c = controls_;
    take("Panel1", c.Panel1);
    take("Image1", c.Image1);
    take("Image2", c.Image2);
    take("Image3", c.Image3);
    take("Label15", c.Label15);
    take("ButtonEXIT", c.ButtonEXIT);
    take("DriveComboBox1", c.DriveComboBox1);
    take("DirectoryListBox1", c.DirectoryListBox1);
    take("FileListBox1", c.FileListBox1);
    take("Edit1", c.Edit1);
    take("Edit2", c.Edit2);
    take("ButtonFILEHEADER", c.ButtonFILEHEADER);
    take("ButtonCANCELHEADER", c.ButtonCANCELHEADER);
    take("MaskEdit1", c.MaskEdit1);
    take("ButtonSTARTRENAME", c.ButtonSTARTRENAME);
    take("GroupBox2", c.GroupBox2);
    take("Edit3", c.Edit3);
    take("MaskEdit2", c.MaskEdit2);
    take("ButtonCONFIRMCHANGE", c.ButtonCONFIRMCHANGE);
    take("ButtonCANCELCHANGE", c.ButtonCANCELCHANGE);
    take("ButtonAMENDHEADER", c.ButtonAMENDHEADER);
    take("GroupBox3", c.GroupBox3);
    take("Edit4", c.Edit4);
    take("Edit5", c.Edit5);
    take("MaskEdit3", c.MaskEdit3);
    take("MaskEdit4", c.MaskEdit4);
    take("ButtonSTARTAMENDHEAD", c.ButtonSTARTAMENDHEAD);
    take("ButtonCANCELAMENDHEAD", c.ButtonCANCELAMENDHEAD);
    take("GroupBox4", c.GroupBox4);
    take("Memo1", c.Memo1);
    take("ButtonCLOSEHELP", c.ButtonCLOSEHELP);
    take("StatusBar1", c.StatusBar1);
}

// The three working panels, each with the controls of its steps.
void TFormTFHRNFMENU::createPanels() {
    const FormControls& c = controls_;
    header_ = new HeaderPanel({.fileHeader = *c.ButtonFILEHEADER,
                               .cancel = *c.ButtonCANCELHEADER,
                               .field = *c.MaskEdit1,
                               .startRename = *c.ButtonSTARTRENAME},
                              shared_, this);
    amend_ = new AmendPanel({.amendHeader = *c.ButtonAMENDHEADER,
                             .panel = *c.GroupBox3,
                             .directory = *c.Edit4,
                             .count = *c.Edit5,
                             .findField = *c.MaskEdit3,
                             .replaceField = *c.MaskEdit4,
                             .startRename = *c.ButtonSTARTAMENDHEAD},
                            shared_, this);
    change_ = new ChangePanel(
        {.panel = *c.GroupBox2, .path = *c.Edit3, .nameField = *c.MaskEdit2, .confirm = *c.ButtonCONFIRMCHANGE},
        shared_, this);
}

// What the table does not say: pictures, the note, colours, one cursor.
void TFormTFHRNFMENU::finishControls() {
    const FormControls& c = controls_;
    c.Image1->setImage(LogoPicture());
    SetListColours(c.DirectoryListBox1);
    SetListColours(c.FileListBox1);
    for (QWidget* control : {static_cast<QWidget*>(c.DirectoryListBox1), static_cast<QWidget*>(c.FileListBox1),
                             static_cast<QWidget*>(c.DriveComboBox1)})
        ShowFocusRing(*control);
    c.ButtonCLOSEHELP->unsetCursor();
    auto& note = *c.Memo1;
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
