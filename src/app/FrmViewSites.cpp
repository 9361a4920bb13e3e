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

#include <QByteArray>
#include <QLabel>
#include <QListWidget>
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
}

void FrmViewSites::ConnectHandlers() {
    connect(CmdDelete, &QPushButton::clicked, this, &FrmViewSites::CmdDelete_Click);
    connect(CmdVerify, &QPushButton::clicked, this, &FrmViewSites::CmdVerify_Click);
    connect(CmdReturn, &QPushButton::clicked, this, &FrmViewSites::CmdReturn_Click);
}

void FrmViewSites::Form_Load() {
    LstViewSites->clear();
    // Every line but the header lines is an entry, wherever the header lines sort.
    const std::vector<std::string>& items = database_.Hosts().Items();
    const HeaderPlaces headers(items);
    std::vector<std::string_view> names;
    names.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!headers.IsHeader(i)) {
            names.push_back(HostNamePart(items[i]));
        }
    }
    // Ordered as the list control orders them: ignoring case, equal names in the order they
    // were added. The names are sorted where they lie, and go into the list in one insert.
    std::stable_sort(names.begin(), names.end(), [](std::string_view a, std::string_view b) {
        return CompareNoCase(a, b) < 0;
    });
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(names.size()));
    for (std::string_view name : names) {
        labels.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    LstViewSites->addItems(labels);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const auto row = static_cast<qsizetype>(i);
        if (!ascii && labels[row].toStdString() != name) {
            LstViewSites->item(static_cast<int>(i))
                ->setData(NameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        }
    }
    SetListIndex(-1);
}

std::string FrmViewSites::ListItem(int index) const {
    const QListWidgetItem* item = LstViewSites->item(index);
    if (item == nullptr) {
        return {};
    }
    const QVariant bytes = item->data(NameRole);
    return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text().toStdString();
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

} // namespace velocitor
