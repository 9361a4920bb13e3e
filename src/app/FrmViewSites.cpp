#include "app/FrmViewSites.h"

#include "core/HostDatabase.h"
#include "core/HostEntry.h"
#include "core/LookupFailure.h"
#include "platform/MessageBox.h"
#include "text/TextCase.h"
#include "ui/Accessibility.h"
#include "ui/BusyScope.h"
#include "ui/Controls.h"
#include "ui/FixedWindow.h"

#include <QAction>
#include <QByteArray>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <string_view>
#include <vector>

namespace velocitor {

namespace {

// An item whose text does not give back the name's bytes (no valid UTF-8) keeps them here, so
// that the name is still found in the database.
constexpr int NameRole = Qt::UserRole;
// A switched-off entry's item: its text without the mark (none when it is switched on).
constexpr int LabelRole = Qt::UserRole + 1;
// Another program's line, listed by its name as every line is: it never switches.
constexpr int OtherRole = Qt::UserRole + 2;

// The mark after a switched-off entry's name, and what a screen reader hears for it.
const char* const OffMark = " (off)";
const char* const OffSpoken = ", switched off";

void ShowSwitchedOff(QListWidgetItem* item, bool off) {
    if (item->data(LabelRole).isValid() == off) {
        return;
    }
    if (off) {
        const QString label = item->text();
        item->setData(LabelRole, label);
        item->setData(Qt::AccessibleTextRole, label + QLatin1String(OffSpoken));
        item->setText(label + QLatin1String(OffMark));
    } else {
        item->setText(item->data(LabelRole).toString());
        item->setData(LabelRole, QVariant());
        item->setData(Qt::AccessibleTextRole, QVariant());
    }
}

} // namespace

FrmViewSites::FrmViewSites(HostDatabase& database, IMessageBox& messageBox, QWidget* parent)
    : QDialog(parent), database_(database), messageBox_(messageBox) {
    SetUpFixedWindow(this, "FrmViewSites", QStringLiteral("Velocitor - View Sites"), 4335, 3540);
    // Escape closes the list as Return does (QDialog's reject), as a desktop's dialogs do: it
    // changes nothing here. The other modal windows ignore it (IgnoreEscape).
    setModal(true);
    CreateControls();
    ConnectHandlers();
}

FrmViewSites::~FrmViewSites() = default;

void FrmViewSites::CreateControls() {
    Label1 = MakeLabel(this, "Label1", {180, 45, 1815, 240}, QStringLiteral("Velocitor Servers:"));
    LstViewSites = MakeList(this, "LstViewSites", {90, 270, 2895, 3180});
    KeepCurrentItemOnlyWhileFocused(LstViewSites);
    LabelFor(Label1, LstViewSites);
    // Every row is one line of text in the list's font: the view need not measure each of
    // the up to 32,764 rows before its first paint.
    LstViewSites->setUniformItemSizes(true);
    Label2 = MakeLabel(this, "Label2", {3105, 360, 1095, 240}, QStringLiteral("Actions"));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    CmdDelete = MakeButton(this, "CmdDelete", {3105, 630, 1095, 375}, QStringLiteral("&Delete"));
    CmdVerify = MakeButton(this, "CmdVerify", {3105, 1080, 1095, 375}, QStringLiteral("&Verify"));
    CmdReturn = MakeButton(this, "CmdReturn", {3105, 3060, 1095, 375}, QStringLiteral("&Return"));
    // A dialog would press a default button on Enter; this window has none.
    for (QPushButton* button : {CmdDelete, CmdVerify, CmdReturn}) {
        button->setAutoDefault(false);
    }
    EntryMenu = new QMenu(this);
    EntryMenu->setObjectName(QStringLiteral("EntryMenu"));
    MnuSwitch = EntryMenu->addAction(QStringLiteral("Switch &Off"));
    MnuSwitch->setObjectName(QStringLiteral("MnuSwitch"));
    // The menu by the mouse comes to the list's viewport, by the keyboard to the list.
    LstViewSites->installEventFilter(this);
    LstViewSites->viewport()->installEventFilter(this);
}

void FrmViewSites::ConnectHandlers() {
    connect(CmdDelete, &QPushButton::clicked, this, &FrmViewSites::CmdDelete_Click);
    connect(CmdVerify, &QPushButton::clicked, this, &FrmViewSites::CmdVerify_Click);
    connect(CmdReturn, &QPushButton::clicked, this, &FrmViewSites::CmdReturn_Click);
    connect(MnuSwitch, &QAction::triggered, this, &FrmViewSites::MnuSwitch_Click);
}

bool FrmViewSites::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (watched == LstViewSites->viewport()) {
            // A right click picks the item under the mouse first, as a click would.
            QListWidgetItem* item = LstViewSites->itemAt(menuEvent->pos());
            if (item == nullptr) {
                return true;
            }
            SetListIndex(LstViewSites->row(item));
            PopUpEntryMenu(menuEvent->globalPos());
            return true;
        }
        if (watched == LstViewSites) {
            PopUpEntryMenu({});
            return true;
        }
    }
    // Shift+F10 is the other key for a context menu; the platform turns only the Menu key
    // into one.
    if (watched == LstViewSites && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            PopUpEntryMenu({});
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FrmViewSites::PopUpEntryMenu(const QPoint& globalPos) {
    const int selected = ListIndex();
    if (selected == -1) {
        return;
    }
    MnuSwitch->setText(ListItemOff(selected) ? QStringLiteral("Switch &On")
                                             : QStringLiteral("Switch &Off"));
    MnuSwitch->setEnabled(!LstViewSites->item(selected)->data(OtherRole).toBool());
    QPoint at = globalPos;
    if (at.isNull()) {
        // By the keyboard: below the selected item.
        const QRect place = LstViewSites->visualItemRect(LstViewSites->item(selected));
        at = LstViewSites->viewport()->mapToGlobal(place.bottomLeft());
    }
    EntryMenu->exec(at);
}

void FrmViewSites::Form_Load() {
    LstViewSites->clear();
    // Every line but the header lines is listed by its name, wherever the header lines sort;
    // a switched-off entry by the name of the entry it holds, with a mark after it.
    struct Listed {
        std::string_view name;
        HostLineKind kind;
    };
    std::vector<Listed> names;
    names.reserve(database_.Hosts().Items().size());
    ForEachHostLine(database_.Hosts().Items(), [&names](std::size_t, const HostLine& line) {
        if (line.kind != HostLineKind::Header) {
            names.push_back({line.name, line.kind});
        }
    });
    // Ordered as the list control orders them: ignoring case, equal names in the order they
    // were added. The names are sorted where they lie, and go into the list in one insert.
    std::stable_sort(names.begin(), names.end(), [](const Listed& a, const Listed& b) {
        return CompareNoCase(a.name, b.name) < 0;
    });
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(names.size()));
    for (const Listed& listed : names) {
        labels.append(
            QString::fromUtf8(listed.name.data(), static_cast<qsizetype>(listed.name.size())));
    }
    LstViewSites->addItems(labels);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i].name;
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const auto row = static_cast<qsizetype>(i);
        QListWidgetItem* item = LstViewSites->item(static_cast<int>(i));
        if (!ascii && labels[row].toStdString() != name) {
            item->setData(NameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        }
        if (names[i].kind == HostLineKind::OffEntry) {
            ShowSwitchedOff(item, true);
        } else if (names[i].kind == HostLineKind::Other) {
            item->setData(OtherRole, true);
        }
    }
    SetListIndex(-1);
}

std::string FrmViewSites::ListItem(int index) const {
    const QListWidgetItem* item = LstViewSites->item(index);
    if (item == nullptr) {
        return {};
    }
    if (const QVariant bytes = item->data(NameRole); bytes.isValid()) {
        return bytes.toByteArray().toStdString();
    }
    const QVariant label = item->data(LabelRole);
    return (label.isValid() ? label.toString() : item->text()).toStdString();
}

bool FrmViewSites::ListItemOff(int index) const {
    const QListWidgetItem* item = LstViewSites->item(index);
    return item != nullptr && item->data(LabelRole).isValid();
}

int FrmViewSites::ListCount() const {
    return LstViewSites->count();
}

int FrmViewSites::ListIndex() const {
    const QList<QListWidgetItem*> selected = LstViewSites->selectedItems();
    return selected.isEmpty() ? -1 : LstViewSites->row(selected.first());
}

void FrmViewSites::SetListIndex(int index) {
    if (index < 0 || index >= LstViewSites->count()) {
        LstViewSites->clearSelection();
        LstViewSites->setCurrentItem(nullptr);
        return;
    }
    LstViewSites->setCurrentRow(index);
    LstViewSites->item(index)->setSelected(true);
}

int FrmViewSites::SelectedOrTell(const char* noSelectionMessage) {
    const int selected = ListIndex();
    if (selected == -1) {
        messageBox_.Show(noSelectionMessage, Mb::OkOnly | Mb::Exclamation, "Error");
    }
    return selected;
}

void FrmViewSites::CmdDelete_Click() {
    const int selected = SelectedOrTell("You must select a server to delete!");
    if (selected == -1) {
        return;
    }
    const std::string name = ListItem(selected);
    ChangeOutcome outcome;
    {
        // Another writer of the file may hold it for a moment: the windows paint meanwhile.
        BusyScope busy;
        outcome = database_.Change({HostEdit::Delete(name)});
    }
    if (outcome.refused) {
        return;
    }
    delete LstViewSites->takeItem(selected);
    SetListIndex(-1);
    // A name that an earlier Verify dropped is no longer stored: it only leaves the list.
    if (outcome.notFound.empty() && !outcome.saved) {
        // The name is still stored: show what is.
        Form_Load();
    }
}

void FrmViewSites::CmdVerify_Click() {
    const int selected = SelectedOrTell("You must select a server to Verify!");
    if (selected == -1) {
        return;
    }
    const std::string name = ListItem(selected);
    if (!database_.Holds(name)) {
        if (database_.ReadFailure().empty()) {
            messageBox_.Show("Could not find " + name + "!", Mb::OkOnly | Mb::Critical, "Error!");
        }
        return;
    }
    // A switched-off entry keeps the address it had until it is switched on again. Holds left
    // the cursor on the line found.
    if (ParseHostLine(database_.Hosts().List(database_.Hosts().ListIndex())).kind ==
        HostLineKind::OffEntry) {
        messageBox_.Show(name + " is switched off. Switch it on to verify it.",
                         Mb::OkOnly | Mb::Exclamation, "");
        return;
    }
    // The lookup, and the change after it, which may wait for another writer of the file.
    BusyScope busy;
    const std::string address = database_.ResolveHost(name);
    // A name that does not resolve leaves the database; the change is made on what is
    // stored when the lookup has ended.
    database_.Change({LookupFailed(LookupCaller::SiteListVerify, address, name)
                          ? HostEdit::Delete(name)
                          : HostEdit::Set(name, address)});
}

void FrmViewSites::CmdReturn_Click() {
    reject();
}

void FrmViewSites::MnuSwitch_Click() {
    const int selected = SelectedOrTell("You must select a server to switch off or on!");
    if (selected == -1) {
        return;
    }
    const std::string name = ListItem(selected);
    const bool off = ListItemOff(selected);
    ChangeOutcome outcome;
    {
        // As a Delete: another writer of the file may hold it for a moment.
        BusyScope busy;
        outcome = database_.Change({off ? HostEdit::Enable(name) : HostEdit::Disable(name)});
    }
    if (!outcome.notFound.empty()) {
        messageBox_.Show("Could not find " + name + "!", Mb::OkOnly | Mb::Critical, "Error!");
        return;
    }
    // Not switched: the file could not be changed, or (on again) the system's file sets the
    // name elsewhere; the user has been told.
    if (outcome.saved && outcome.outside.empty()) {
        ShowSwitchedOff(LstViewSites->item(selected), !off);
    }
}

} // namespace velocitor
