#include "app/FrmMain.h"

#include "app/FrmViewSites.h"
#include "core/MainCaption.h"
#include "help/FrmHelp.h"
#include "help/frmAbout.h"
#include "import/FrmImportIE.h"
#include "import/FrmImportNetscape.h"
#include "platform/MessageBox.h"
#include "text/HostText.h"
#include "tray/FrmTrayIcon.h"
#include "ui/Accessibility.h"
#include "ui/BusyScope.h"
#include "ui/Controls.h"
#include "ui/FixedWindow.h"
#include "ui/Twips.h"
#include "update/FrmNetUpdate.h"
#include "verify/FrmVerifyAll.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

namespace velocitor {

namespace {

// The program is never left with no window and no icon: the caller keeps its window.
void ReportNoNotificationArea(IMessageBox& messageBox) {
    messageBox.Show("The notification area is not available, so Velocitor stays in its window.",
                    Mb::OkOnly | Mb::Exclamation, "");
}

} // namespace

// Watches a modeless window for its close. The window decides first (it may refuse); only a
// close it accepted brings the main window back.
class FrmMain::ModelessWatch : public QObject {
public:
    ModelessWatch(FrmMain& frmMain, QWidget* window) : QObject(window), frmMain_(frmMain) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) {
            return false;
        }
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        if (event->isAccepted()) {
            frmMain_.ModelessClosed(static_cast<QWidget*>(watched));
        }
        return true;
    }

private:
    FrmMain& frmMain_;
};

FrmMain::FrmMain(AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context),
      store_(MakeHostsStore(context.fileSystem, context.paths, context.messageBox,
                            context.hostsFile, context.systemHosts)),
      database_(*store_, context.messageBox, context.resolver), verifyRun_(database_) {
    // A command or a verify run of another program may hold the hosts file for a moment: the
    // window waits for it a few seconds, painting meanwhile, then says so.
    static BusyWait busyWait;
    LockWait lockWait;
    lockWait.blockedWait = &busyWait;
    database_.SetLockWait(lockWait);
    SetUpFixedWindow(
        this, "FrmMain",
        QString::fromStdString(MainCaption(store_->Path(), context.systemHosts != nullptr)), 6990,
        3120, MinimizeButton::Yes, QStringLiteral(":/background.svg"));
    CreateControls();
    ConnectHandlers();
}

void FrmMain::CreateControls() {
    Label1 = MakeLabel(this, "Label1", {2205, 855, 1275, 240}, QStringLiteral("Server"));
    TxtDomain = MakeTextBox(this, "TxtDomain", {2070, 1080, 3435, 330});
    TxtDomain->setToolTip(QStringLiteral("Enter the domain address here (eg www.example.com)"));
    LabelFor(Label1, TxtDomain);
    CmdExecute = MakeButton(this, "CmdExecute", {5580, 1080, 915, 330}, QStringLiteral("&Go"));
    CmdExecute->setDefault(true);

    FraAction = MakeFrame(this, "FraAction", {90, 765, 1905, 960}, QStringLiteral("Action"));
    FraAction->setToolTip(QStringLiteral("Select the action you wish to do."));
    BtnAdd = MakeOptionButton(FraAction, "BtnAdd", {90, 225, 1770, 285},
                              QStringLiteral("A&dd/Modify Server"));
    BtnDelete = MakeOptionButton(FraAction, "BtnDelete", {90, 495, 1725, 285},
                                 QStringLiteral("&Delete Server"));
    BtnAdd->setChecked(true);
    // "A&dd/Modify Server" with its indicator is a few pixels wider than its place.
    UseNarrowFont(BtnAdd);
    UseNarrowFont(BtnDelete);

    CmdImport = MakeButton(this, "CmdImport", {3465, 2205, 1095, 375}, QStringLiteral("&Import"));
    CmdViewSites =
        MakeButton(this, "CmdViewSites", {4635, 2205, 1095, 375}, QStringLiteral("View &Sites"));
    CmdAbout = MakeButton(this, "CmdAbout", {5805, 2205, 1095, 375}, QStringLiteral("&About"));
    CmdUpdate =
        MakeButton(this, "CmdUpdate", {2295, 2655, 1095, 375}, QStringLiteral("Net &Update"));
    CmdUpdate->setToolTip(QStringLiteral("Check for the latest version of Velocitor"));
    CmdHelp = MakeButton(this, "CmdHelp", {3465, 2655, 1095, 375}, QStringLiteral("&Help"));
    CmdVerifyAll =
        MakeButton(this, "CmdVerifyAll", {4635, 2655, 1095, 375}, QStringLiteral("&Verify All"));
    CmdExit = MakeButton(this, "CmdExit", {5805, 2655, 1095, 375}, QStringLiteral("E&xit"));
    CmdExit->setToolTip(QStringLiteral("Exit Velocitor"));
    CmdTrayIcon = MakeButton(this, "CmdTrayIcon", {6345, 0, 645, 240}, QStringLiteral("&Tray"));
    CmdTrayIcon->setToolTip(QStringLiteral("Minimise Velocitor to an Icon on the System Tray"));

    IsFromVerify = MakeLabel(this, "IsFromVerify", {6390, 315, 555, 240});
    IsFromVerify->setVisible(false);
    // Shared state that only looks like a control.
    HideFromAccessibility(IsFromVerify);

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
}

void FrmMain::ConnectHandlers() {
    connect(CmdExecute, &QPushButton::clicked, this, &FrmMain::CmdExecute_Click);
    // Go is the default button: Enter anywhere in the window presses it (the window is no
    // dialog, so Qt would not). A focused button keeps Space.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, this, [this] {
            if (CmdExecute->isEnabled()) {
                CmdExecute->click();
            }
        });
    }
    connect(CmdExit, &QPushButton::clicked, this, &FrmMain::CmdExit_Click);
    connect(CmdViewSites, &QPushButton::clicked, this, &FrmMain::CmdViewSites_Click);
    connect(CmdUpdate, &QPushButton::clicked, this, &FrmMain::CmdUpdate_Click);
    connect(CmdVerifyAll, &QPushButton::clicked, this, &FrmMain::CmdVerifyAll_Click);
    connect(CmdTrayIcon, &QPushButton::clicked, this, &FrmMain::CmdTrayIcon_Click);
    connect(CmdHelp, &QPushButton::clicked, this, &FrmMain::CmdHelp_Click);
    connect(CmdAbout, &QPushButton::clicked, this, &FrmMain::CmdAbout_Click);
    connect(CmdImport, &QPushButton::clicked, this, &FrmMain::CmdImport_Click);
    connect(ImportNetscape, &QAction::triggered, this, &FrmMain::ImportNetscape_Click);
    connect(ImportInternetExplorer, &QAction::triggered, this,
            &FrmMain::ImportInternetExplorer_Click);
}

FrmMain::~FrmMain() {
    // A run still in progress writes the database back while the list is still here.
    delete verifyAll_;
    for (const QPointer<QWidget>& window : modeless_) {
        delete window.data();
    }
    delete trayIcon_;
}

void FrmMain::Form_Load() {
    startedToTray_ = context_.commandLine == "/tray";
    // Without a notification area the window is shown instead: the program never runs with
    // no window and no icon.
    const bool inTray = startedToTray_ && LoadTrayIcon() != nullptr;
    if (inTray) {
        hide();
    }
    // The load takes the file's lock, and so puts back first what a killed verify-all run
    // left.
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
    SendToTray(this);
}

std::array<QWidget*, 12> FrmMain::MainControls() const {
    // In the order EnableMainControls takes them.
    return {BtnAdd,    BtnDelete,   CmdAbout,  CmdExecute,   CmdExit,      CmdHelp,
            CmdImport, CmdTrayIcon, CmdUpdate, CmdVerifyAll, CmdViewSites, TxtDomain};
}

void FrmMain::EnableMainControls() {
    goControls_.Enable(MainControls());
}

void FrmMain::DisableMainControls() {
    // A Go that ends before the window paints again does not repaint them for nothing.
    goControls_.Disable(this, MainControls());
}

void FrmMain::CmdExecute_Click() {
    {
        // The lookup and the save can take a while: the window keeps painting its controls
        // disabled, and what is typed or clicked meanwhile is dropped, not replayed. The step
        // begins before the controls are disabled, so that it gives the focus back where it was
        // before the window paints again.
        BusyScope busy(BusyScope::LeaveEnabled{this});
        DisableMainControls();
        RunGoAction();
    }
    TxtDomain->setFocus();
}

void FrmMain::RunGoAction() {
    const std::string name = TxtDomain->text().toStdString();
    // Empty, or a pasted line break that would make the stored line two lines of the hosts
    // file: the name rule's words, which the command line gives too.
    if (const HostNameFault fault = CheckHostName(name, TypedName); fault != HostNameFault::None) {
        context_.messageBox.Show(HostNameFaultText(fault, TypedName), Mb::OkOnly | Mb::Critical,
                                 "Error!");
        EnableMainControls();
        return;
    }
    if (BtnAdd->isChecked()) {
        // Stored as it came back: this caller takes no result as a failure.
        const std::string address = database_.ResolveHost(name);
        const ChangeOutcome outcome = database_.Change({HostEdit::Set(name, address)});
        if (outcome.notAdded > 0) {
            context_.messageBox.Show("Velocitor cannot add " + name +
                                         ": the host database already holds the most lines it "
                                         "can (32767).",
                                     Mb::OkOnly | Mb::Exclamation, "");
        }
        EnableMainControls();
        // After a failed save, or when the name was not stored, the name stays.
        if (outcome.saved && outcome.outside.empty()) {
            TxtDomain->clear();
        }
    } else {
        const ChangeOutcome outcome = database_.Change({HostEdit::Delete(name)});
        if (!outcome.notFound.empty()) {
            context_.messageBox.Show("Could not find " + name + "!", Mb::OkOnly | Mb::Critical,
                                     "Error!");
        }
        EnableMainControls();
    }
}

void FrmMain::CmdExit_Click() {
    close();
}

void FrmMain::CmdViewSites_Click() {
    FrmViewSites frmViewSites(database_, context_.messageBox, this);
    frmViewSites.Form_Load();
    ShowModal(&frmViewSites);
}

void FrmMain::CmdHelp_Click() {
    FrmHelp frmHelp(context_.messageBox, context_.fileSystem, context_.paths, context_.shell,
                    context_.dde, context_.settings.helpWebServer, context_.settingsFile, this);
    ShowModal(&frmHelp);
}

void FrmMain::CmdAbout_Click() {
    frmAbout about(context_.fileSystem, context_.paths, context_.programFolder, this);
    about.Form_Load();
    ShowModal(&about);
}

void FrmMain::CmdUpdate_Click() {
    const Settings& settings = context_.settings;
    FrmNetUpdate frmNetUpdate({context_.ftp, context_.fileSystem, context_.paths,
                               context_.messageBox, context_.updateVerifier},
                              settings.updateHost + ":" + std::to_string(settings.updatePort),
                              context_.programFolder, this);
    ShowModal(&frmNetUpdate);
}

void FrmMain::CmdVerifyAll_Click() {
    if (verifyAll_ == nullptr) {
        verifyAll_ = new FrmVerifyAll(database_, verifyRun_, context_.messageBox);
        verifyAll_->setAttribute(Qt::WA_DeleteOnClose);
        connect(verifyAll_, &FrmVerifyAll::TrayRequested, this, [this] {
            IsFromVerify->setText(QStringLiteral("1"));
            SendToTray(verifyAll_);
        });
        connect(verifyAll_, &FrmVerifyAll::Returned, this, &FrmMain::UnloadTrayIcon);
    }
    ShowModeless(verifyAll_);
}

void FrmMain::CmdImport_Click() {
    // Left edge and top in twips, in the client area: the Import button's lower left corner.
    ImportMenu->popup(mapToGlobal(QPoint(TwipsToPixelsX(3480), TwipsToPixelsY(2560))));
}

void FrmMain::ImportNetscape_Click() {
    auto* window = new FrmImportNetscape(database_, context_.messageBox, context_.fileSystem,
                                         context_.paths, context_.fileDialog);
    window->setAttribute(Qt::WA_DeleteOnClose);
    ShowModeless(window);
}

void FrmMain::ImportInternetExplorer_Click() {
    auto* window =
        new FrmImportIE(database_, context_.messageBox, context_.fileSystem, context_.paths);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Form_Load();
    ShowModeless(window);
}

FrmVerifyAll* FrmMain::VerifyAllWindow() const {
    return verifyAll_.data();
}

// ---- The switchboard ------------------------------------------------------------------------

void FrmMain::ShowModeless(QWidget* window) {
    modeless_.removeAll(QPointer<QWidget>());
    if (!modeless_.contains(window)) {
        modeless_.append(window);
        new ModelessWatch(*this, window);
    }
    window->show();
    CentreOnScreen(window);
    hide();
}

void FrmMain::ModelessClosed(QWidget* window) {
    show();
    if (window == verifyAll_) {
        IsFromVerify->setText(QStringLiteral("0"));
    }
}

int FrmMain::ShowModal(QDialog* dialog) {
    CentreOnScreen(dialog);
    return dialog->exec();
}

FrmTrayIcon* FrmMain::TrayIconWindow() const {
    FrmTrayIcon* tray = trayIcon_.data();
    return tray != nullptr && !tray->IsUnloaded() ? tray : nullptr;
}

FrmTrayIcon* FrmMain::LoadTrayIcon() {
    if (FrmTrayIcon* loaded = TrayIconWindow()) {
        return loaded;
    }
    // No parent: as a child window of this one, the native window that pichook needs would
    // make Qt give native windows to all of this window's controls. This window keeps it and
    // destroys it with itself.
    auto* tray = new FrmTrayIcon(context_.notifyIcons);
    trayIcon_ = tray;
    connect(tray, &FrmTrayIcon::RestoreRequested, this, &FrmMain::RestoreFromTray);
    if (!tray->Form_Load()) {
        tray->Unload();
        return nullptr;
    }
    return tray;
}

void FrmMain::UnloadTrayIcon() {
    if (FrmTrayIcon* loaded = TrayIconWindow()) {
        loaded->Unload();
    }
}

bool FrmMain::SendToTray(QWidget* window) {
    if (LoadTrayIcon() == nullptr) {
        // No notification area: the window stays where it is.
        ReportNoNotificationArea(context_.messageBox);
        return false;
    }
    window->hide();
    return true;
}

void FrmMain::ShowOnRequest() {
    // The window the user is working in comes up: a box, an open importer or the verify
    // window; the main window only when it is the one shown. Bringing the main window back
    // beside another window would open a second way into the database.
    QWidget* window = QApplication::activeModalWidget();
    for (const QPointer<QWidget>& open : modeless_) {
        if (window == nullptr && open != nullptr && open->isVisible()) {
            window = open;
        }
    }
    if (window == nullptr && isVisible()) {
        window = this;
    }
    if (window == nullptr) {
        // Behind the notification-area icon: as a double-click on it, which also takes the
        // icon away.
        RestoreFromTray();
        UnloadTrayIcon();
        return;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void FrmMain::RestoreFromTray() {
    QWidget* window = this;
    if (IsFromVerify->text() == QLatin1String("1") && verifyAll_ != nullptr) {
        window = verifyAll_;
    }
    // A main window that was never shown (start with "/tray") is centred at its first show.
    const bool firstShow = window->windowHandle() == nullptr;
    window->show();
    if (firstShow) {
        CentreOnScreen(window);
    }
    window->raise();
    window->activateWindow();
}

void FrmMain::closeEvent(QCloseEvent* event) {
    event->accept();
    emit Unloaded();
}

} // namespace velocitor
