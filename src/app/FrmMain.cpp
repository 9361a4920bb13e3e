#include "app/FrmMain.h"

#include "app/FrmViewSites.h"
#include "app/HostActions.h"
#include "app/Look.h"
#include "app/Twips.h"
#include "core/HostEntry.h"
#include "platform/MessageBox.h"
#include "tray/FrmTrayIcon.h"
#include "verify/FrmVerifyAll.h"

#include <QAction>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace velocitor {

FrmMain::FrmMain(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      context_(context),
      database_(context.fileSystem, context.paths, context.messageBox, context.resolver) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Velocitor"));
    SetTwipsClientSize(this, 6990, 3120);
    ApplyDarkLook(this, QStringLiteral(":/background.svg"));
    // The places were laid out for an 8-point dialog font; a larger one cuts the captions off.
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);

    Label1 = MakeControl<QLabel>(this, "Label1", 2205, 855, 1275, 240, QStringLiteral("Server"));
    TxtDomain = MakeControl<QLineEdit>(this, "TxtDomain", 2070, 1080, 3435, 330);
    TxtDomain->setToolTip(QStringLiteral("Enter the domain address here (eg www.example.com)"));
    CmdExecute =
        MakeControl<QPushButton>(this, "CmdExecute", 5580, 1080, 915, 330, QStringLiteral("&Go"));
    CmdExecute->setDefault(true);

    FraAction =
        MakeControl<QGroupBox>(this, "FraAction", 90, 765, 1905, 960, QStringLiteral("Action"));
    FraAction->setToolTip(QStringLiteral("Select the action you wish to do."));
    BtnAdd = MakeControl<QRadioButton>(FraAction, "BtnAdd", 90, 225, 1770, 285,
                                       QStringLiteral("A&dd/Modify Server"));
    BtnDelete = MakeControl<QRadioButton>(FraAction, "BtnDelete", 90, 495, 1725, 285,
                                          QStringLiteral("&Delete Server"));
    BtnAdd->setChecked(true);
    // "A&dd/Modify Server" with its indicator is a few pixels wider than its place.
    QFont optionFont = FraAction->font();
    optionFont.setStretch(QFont::SemiCondensed);
    BtnAdd->setFont(optionFont);
    BtnDelete->setFont(optionFont);

    CmdImport = MakeControl<QPushButton>(this, "CmdImport", 3465, 2205, 1095, 375,
                                         QStringLiteral("&Import"));
    CmdViewSites = MakeControl<QPushButton>(this, "CmdViewSites", 4635, 2205, 1095, 375,
                                            QStringLiteral("View &Sites"));
    CmdAbout =
        MakeControl<QPushButton>(this, "CmdAbout", 5805, 2205, 1095, 375, QStringLiteral("&About"));
    CmdUpdate = MakeControl<QPushButton>(this, "CmdUpdate", 2295, 2655, 1095, 375,
                                         QStringLiteral("Net &Update"));
    CmdUpdate->setToolTip(QStringLiteral("Check for the latest version of Velocitor"));
    CmdHelp =
        MakeControl<QPushButton>(this, "CmdHelp", 3465, 2655, 1095, 375, QStringLiteral("&Help"));
    CmdVerifyAll = MakeControl<QPushButton>(this, "CmdVerifyAll", 4635, 2655, 1095, 375,
                                            QStringLiteral("&Verify All"));
    CmdExit =
        MakeControl<QPushButton>(this, "CmdExit", 5805, 2655, 1095, 375, QStringLiteral("E&xit"));
    CmdExit->setToolTip(QStringLiteral("Exit Velocitor"));
    CmdTrayIcon =
        MakeControl<QPushButton>(this, "CmdTrayIcon", 6345, 0, 645, 240, QStringLiteral("&Tray"));
    CmdTrayIcon->setToolTip(QStringLiteral("Minimise Velocitor to an Icon on the System Tray"));

    IsFromVerify = MakeControl<QLabel>(this, "IsFromVerify", 6390, 315, 555, 240);
    IsFromVerify->setVisible(false);

    ImportMenu = new QMenu(QStringLiteral("ImportMenu"), this);
    ImportMenu->setObjectName(QStringLiteral("ImportMenu"));
    ImportNetscape = ImportMenu->addAction(QStringLiteral("&Netscape"));
    ImportNetscape->setObjectName(QStringLiteral("ImportNetscape"));
    ImportInternetExplorer = ImportMenu->addAction(QStringLiteral("&Internet Explorer"));
    ImportInternetExplorer->setObjectName(QStringLiteral("ImportInternetExplorer"));

    // Tab order follows the window's layout: the name, Go, the action, then the buttons.
    setTabOrder(TxtDomain, CmdExecute);
    setTabOrder(CmdExecute, BtnAdd);
    setTabOrder(BtnAdd, BtnDelete);
    setTabOrder(BtnDelete, CmdImport);
    setTabOrder(CmdImport, CmdViewSites);
    setTabOrder(CmdViewSites, CmdAbout);
    setTabOrder(CmdAbout, CmdUpdate);
    setTabOrder(CmdUpdate, CmdHelp);
    setTabOrder(CmdHelp, CmdVerifyAll);
    setTabOrder(CmdVerifyAll, CmdExit);
    setTabOrder(CmdExit, CmdTrayIcon);

    connect(CmdExecute, &QPushButton::clicked, this, &FrmMain::CmdExecute_Click);
    // The window is no dialog, so Enter in the text box presses the default button here.
    connect(TxtDomain, &QLineEdit::returnPressed, this, [this] {
        if (CmdExecute->isEnabled()) {
            CmdExecute->click();
        }
    });
    connect(CmdExit, &QPushButton::clicked, this, &FrmMain::CmdExit_Click);
    connect(CmdViewSites, &QPushButton::clicked, this, &FrmMain::CmdViewSites_Click);
    connect(CmdVerifyAll, &QPushButton::clicked, this, &FrmMain::CmdVerifyAll_Click);
    connect(CmdTrayIcon, &QPushButton::clicked, this, &FrmMain::CmdTrayIcon_Click);
}

FrmMain::~FrmMain() {
    // A run still in progress writes the database back while the list is still here.
    delete verifyAll_;
    delete trayIcon_;
}

void FrmMain::Form_Load() {
    startedToTray_ = context_.commandLine == "/tray";
    // Without a notification area the window is shown instead: the program never runs with
    // no window and no icon.
    const bool inTray = startedToTray_ && FrmTrayIcon::Load(*this) != nullptr;
    if (inTray) {
        hide();
    }
    // A verify-all run that never ended left only the header lines in the hosts file.
    database_.RestoreHostsBackup();
    database_.LoadHostDatabase();
    if (!inTray) {
        BtnAdd->setChecked(true);
        TxtDomain->clear();
        show();
        CentreOnScreen(this);
        TxtDomain->setFocus();
    }
    if (startedToTray_ && !inTray) {
        ReportNoNotificationArea(context_.messageBox);
    }
}

void FrmMain::CmdTrayIcon_Click() {
    hide();
    if (FrmTrayIcon::Load(*this) == nullptr) {
        show();
        ReportNoNotificationArea(context_.messageBox);
    }
}

void FrmMain::DisableMainControls() {
    BtnAdd->setEnabled(false);
    BtnDelete->setEnabled(false);
    CmdAbout->setEnabled(false);
    CmdExecute->setEnabled(false);
    CmdExit->setEnabled(false);
    CmdHelp->setEnabled(false);
    CmdImport->setEnabled(false);
    CmdTrayIcon->setEnabled(false);
    CmdUpdate->setEnabled(false);
    CmdVerifyAll->setEnabled(false);
    CmdViewSites->setEnabled(false);
    TxtDomain->setEnabled(false);
}

void FrmMain::CmdExecute_Click() {
    DisableMainControls();
    const std::string name = TxtDomain->text().toStdString();
    if (name.empty()) {
        context_.messageBox.Show("Must Enter a server to add or delete!", Mb::OkOnly | Mb::Critical,
                                 "Error!");
        EnableMainControls(*this);
        TxtDomain->setFocus();
        return;
    }

    TextList& hosts = database_.LstHosts;
    if (BtnAdd->isChecked()) {
        if (database_.FindHostEntry(name) != -1) {
            hosts.RemoveItem(hosts.ListIndex());
        }
        const std::string address = database_.ResolveHost(name);
        if (!hosts.AddItem(MakeHostEntry(address, name))) {
            context_.messageBox.Show("Velocitor cannot add " + name +
                                         ": the host database already holds the most lines it "
                                         "can (32767).",
                                     Mb::OkOnly | Mb::Exclamation, "");
        }
        database_.SaveHostDatabase();
        EnableMainControls(*this);
        TxtDomain->clear();
    } else {
        const int16_t index = database_.FindHostEntry(name);
        if (index == -1) {
            context_.messageBox.Show("Could not find " + name + "!", Mb::OkOnly | Mb::Critical,
                                     "Error!");
        } else {
            hosts.RemoveItem(index);
        }
        database_.SaveHostDatabase();
        EnableMainControls(*this);
    }
    TxtDomain->setFocus();
}

void FrmMain::CmdExit_Click() {
    close();
}

void FrmMain::CmdViewSites_Click() {
    FrmViewSites frmViewSites(*this);
    CentreOnScreen(&frmViewSites);
    frmViewSites.exec();
}

FrmVerifyAll* FrmMain::VerifyAllWindow() const {
    return verifyAll_.data();
}

void FrmMain::CmdVerifyAll_Click() {
    if (verifyAll_ == nullptr) {
        verifyAll_ = new FrmVerifyAll(*this);
        verifyAll_->setAttribute(Qt::WA_DeleteOnClose);
    }
    verifyAll_->show();
    CentreOnScreen(verifyAll_);
    hide();
}

void FrmMain::closeEvent(QCloseEvent* event) {
    event->accept();
    emit Unloaded();
}

} // namespace velocitor
