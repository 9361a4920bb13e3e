#include "app/FrmViewSites.h"

#include "app/FrmMain.h"
#include "app/Look.h"
#include "app/Twips.h"
#include "core/HostDatabase.h"
#include "core/HostEntry.h"
#include "core/TextList.h"
#include "platform/MessageBox.h"

#include <QByteArray>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace velocitor {

namespace {

// The item keeps the name's bytes as stored, so that a name that is no valid UTF-8 is still
// found in the database.
constexpr int NameRole = Qt::UserRole;

} // namespace

FrmViewSites::FrmViewSites(FrmMain& frmMain)
    : QDialog(&frmMain, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint),
      frmMain_(frmMain) {
    setObjectName(QStringLiteral("FrmViewSites"));
    setWindowTitle(QStringLiteral("Velocitor - View Sites"));
    setModal(true);
    SetTwipsClientSize(this, 4335, 3540);
    ApplyDarkLook(this);
    // The places were laid out for an 8-point dialog font; a larger one cuts captions off.
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);

    Label1 = MakeControl<QLabel>(this, "Label1", 180, 45, 1815, 240,
                                 QStringLiteral("Velocitor Servers:"));
    LstViewSites = MakeControl<QListWidget>(this, "LstViewSites", 90, 270, 2895, 3180);
    LstViewSites->setSelectionMode(QAbstractItemView::SingleSelection);
    // The order is our own (ignoring case), not Qt's.
    LstViewSites->setSortingEnabled(false);
    Label2 = MakeControl<QLabel>(this, "Label2", 3105, 360, 1095, 240, QStringLiteral("Actions"));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    CmdDelete = MakeControl<QPushButton>(this, "CmdDelete", 3105, 630, 1095, 375,
                                         QStringLiteral("&Delete"));
    CmdVerify = MakeControl<QPushButton>(this, "CmdVerify", 3105, 1080, 1095, 375,
                                         QStringLiteral("&Verify"));
    CmdReturn = MakeControl<QPushButton>(this, "CmdReturn", 3105, 3060, 1095, 375,
                                         QStringLiteral("&Return"));
    // A dialog would press a default button on Enter; this window has none.
    for (QPushButton* button : {CmdDelete, CmdVerify, CmdReturn}) {
        button->setAutoDefault(false);
    }

    connect(CmdDelete, &QPushButton::clicked, this, &FrmViewSites::CmdDelete_Click);
    connect(CmdVerify, &QPushButton::clicked, this, &FrmViewSites::CmdVerify_Click);
    connect(CmdReturn, &QPushButton::clicked, this, &FrmViewSites::CmdReturn_Click);

    Form_Load();
}

FrmViewSites::~FrmViewSites() = default;

void FrmViewSites::AddSortedItem(const std::string& name) {
    int low = 0;
    int high = LstViewSites->count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (CompareNoCase(ListItem(middle), name) <= 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    auto* item = new QListWidgetItem(QString::fromStdString(name));
    item->setData(NameRole, QByteArray::fromStdString(name));
    LstViewSites->insertItem(low, item);
}

void FrmViewSites::Form_Load() {
    LstViewSites->clear();
    TextList& hosts = frmMain_.LstHosts();
    // Entries begin after the three header lines; a shorter database lists nothing.
    if (hosts.ListCount() >= 3) {
        hosts.SetListIndex(2);
        while (hosts.ListIndex() != hosts.ListCount() - 1) {
            hosts.SetListIndex(static_cast<int16_t>(hosts.ListIndex() + 1));
            AddSortedItem(std::string(HostNamePart(hosts.List(hosts.ListIndex()))));
        }
    }
    SetListIndex(-1);
}

std::string FrmViewSites::ListItem(int index) const {
    const QListWidgetItem* item = LstViewSites->item(index);
    return item == nullptr ? std::string() : item->data(NameRole).toByteArray().toStdString();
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
        frmMain_.Context().messageBox.Show(noSelectionMessage, Mb::OkOnly | Mb::Exclamation,
                                           "Error");
    }
    return selected;
}

void FrmViewSites::CmdDelete_Click() {
    const int selected = SelectedOrTell("You must select a server to delete!");
    if (selected == -1) {
        return;
    }
    const std::string name = ListItem(selected);
    HostDatabase& database = frmMain_.Database();
    const int16_t index = database.FindHostEntry(name);
    delete LstViewSites->takeItem(selected);
    SetListIndex(-1);
    // A name that an earlier Verify dropped is no longer stored: it only leaves the list.
    if (index != -1) {
        database.LstHosts.RemoveItem(index);
        database.SaveHostDatabase();
    }
}

void FrmViewSites::CmdVerify_Click() {
    const int selected = SelectedOrTell("You must select a server to Verify!");
    if (selected == -1) {
        return;
    }
    const std::string name = ListItem(selected);
    HostDatabase& database = frmMain_.Database();
    const int16_t index = database.FindHostEntry(name);
    if (index == -1) {
        frmMain_.Context().messageBox.Show("Could not find " + name + "!",
                                           Mb::OkOnly | Mb::Critical, "Error!");
        return;
    }
    database.LstHosts.RemoveItem(index);
    const std::string address = database.ResolveHost(name);
    if (!address.empty() && address != "0.0.0.0") {
        database.LstHosts.AddItem(MakeHostEntry(address, name));
    }
    database.SaveHostDatabase();
}

void FrmViewSites::CmdReturn_Click() {
    reject();
}

} // namespace velocitor
