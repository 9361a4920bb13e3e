#include "import/FrmImportIE.h"

#include "core/FavoritesScan.h"
#include "core/HostDatabase.h"
#include "core/ImportRules.h"
#include "core/ImportRun.h"
#include "core/LookupFailure.h"
#include "import/DirListBox.h"
#include "import/ThrottledLabel.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "ui/Accessibility.h"
#include "ui/BusyScope.h"
#include "ui/Controls.h"
#include "ui/FixedWindow.h"
#include "ui/Look.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

namespace velocitor {

// CreateControls must come before the connections, as it sets the pointers they use. No folder is
// opened here; that is left to Form_Load.
FrmImportIE::FrmImportIE(HostDatabase& database, IMessageBox& messageBox, IFileSystem& fileSystem,
                         const IPathMapper& paths)
    : database_(database), messageBox_(messageBox), fileSystem_(fileSystem), paths_(paths) {
    SetUpFixedWindow(this, "FrmImportIE", QStringLiteral("Velocitor Favorites Importer"), 5235,
                     3135);
    // The background is the system's button-text colour.
    QPalette palette = this->palette();
    const QColor background = QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    setAutoFillBackground(true);
    CreateControls();
    connect(CmdScan, &QPushButton::clicked, this, &FrmImportIE::CmdScan_Click);
    connect(CmdExit, &QPushButton::clicked, this, &FrmImportIE::CmdExit_Click);
}

// Defined here, where ThrottledLabel is a complete type: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
FrmImportIE::~FrmImportIE() = default;

void FrmImportIE::CreateControls() {
    Label1 = MakeBrightLabel(
        this, "Label1", {135, 135, 4020, 420},
        QStringLiteral("Please select the directory where Velocitor should start its search."));
    Label1->setWordWrap(true);
    DirBox = MakeControl<DirListBox>(this, "DirBox", {135, 675, 2670, 2340}, fileSystem_);
    DrawFocusFrame(DirBox);
    SetAccessibleText(DirBox, QStringLiteral("Folder"), Label1->text());
    LblFilesFound = MakeBrightLabel(this, "LblFilesFound", {3120, 720, 1935, 375},
                                    QStringLiteral("Number of Bookmarks found: 0"));
    LblServers = MakeBrightLabel(this, "LblServers", {3120, 1320, 1935, 495},
                                 QStringLiteral("Number of Unique Domains: 0"));
    LblAddDomain = MakeBrightLabel(this, "LblAddDomain", {3120, 1920, 1935, 495},
                                   QStringLiteral("Resolving domain: 0"));
    for (QLabel* label : {LblFilesFound, LblServers, LblAddDomain}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // Stays hidden until FinishImport calls progress.resolving.
    LblAddDomain->setVisible(false);
    CmdScan = MakeButton(this, "CmdScan", {2970, 2655, 1050, 375}, QStringLiteral("&Scan"));
    CmdExit = MakeButton(this, "CmdExit", {4095, 2655, 1050, 375}, QStringLiteral("&Return"));
    filesFound_ = std::make_unique<ThrottledLabel>(LblFilesFound);
    servers_ = std::make_unique<ThrottledLabel>(LblServers);
    addDomain_ = std::make_unique<ThrottledLabel>(LblAddDomain);
}

// Until a SetPath succeeds, DirBox->Path() is empty, so this has to run before a scan. A failed
// first try leaves the list untouched for the second.
void FrmImportIE::Form_Load() {
    // From the root of drive C:, not from the Windows directory; without it, that root.
    if (!DirBox->SetPath(paths_.ToNative("\\Windows\\Favorites"))) {
        DirBox->SetPath(paths_.ToNative("C:\\"));
    }
}

void FrmImportIE::CmdExit_Click() {
    close();
}

void FrmImportIE::CmdScan_Click() {
    DirBox->setEnabled(false);
    CmdScan->setEnabled(false);
    // Until the last box: the window repaints, input to it is dropped, its close box waits.
    BusyScope busy;

    const std::string start = WithTrailingSlash(DirBox->Path());
    const FavoritesWalk walk = ScanFavoritesFolder(fileSystem_, start, LstFileNames, [this] {
        const int16_t count = LstFileNames.ListCount();
        filesFound_->Set(
            [count] { return QStringLiteral("Number of bookmarks found: %1").arg(count); });
    });
    filesFound_->Flush();

    // Files and folders that could not be read are passed over and told about once.
    std::vector<std::string> passedOver;
    if (walk.startUnreadable) {
        passedOver.push_back(start);
    }
    passedOver.insert(passedOver.end(), walk.unreadableFolders.begin(),
                      walk.unreadableFolders.end());
    // What is stored is judged against the file as it is now. Refused, the run ends here
    // like every other run: nothing is enabled again.
    const TextList* hosts = database_.Current();
    if (hosts == nullptr) {
        LstFileNames.Clear();
        return;
    }
    const StoredHostNames stored(*hosts);
    std::vector<std::string> names;
    for (const std::string& path : LstFileNames.Items()) {
        if (const std::optional<std::string> content = fileSystem_.ReadFile(path)) {
            AddNewShortcutNames(*content, stored, names);
        } else {
            passedOver.push_back(path);
        }
        filesFound_->KeepAlive();
    }
    LstFileNames.Clear();

    if (!passedOver.empty()) {
        messageBox_.Show(passedOver.size() == 1
                             ? "A file or folder that could not be read was passed over:\n\n" +
                                   passedOver.front()
                             : "Files or folders that could not be read were passed over: " +
                                   std::to_string(passedOver.size()) + ". The first of them:\n\n" +
                                   passedOver.front(),
                         Mb::OkOnly | Mb::Exclamation, "");
    }
    if (walk.filesLeftOver > 0) {
        messageBox_.Show(UrlFilesLeftOverText(walk.filesLeftOver), Mb::OkOnly | Mb::Exclamation,
                         "");
    }

    ImportProgress progress;
    progress.duplicates = [this](std::size_t, std::size_t count) {
        servers_->Set([count] {
            return QStringLiteral("Number of Unique Domains: %1")
                .arg(static_cast<qulonglong>(count));
        });
    };
    progress.found = [this](int16_t) { servers_->Flush(); };
    progress.resolving = [this] { LblAddDomain->setVisible(true); };
    progress.beforeLookup = [this](int k, int16_t) {
        addDomain_->SetBeforeWait(QStringLiteral("Resolving Domain: %1").arg(k));
    };
    progress.resolved = [this] {
        addDomain_->Flush();
        // Each name is taken off the list as it is done; one clear does it at the end.
        LstDomains.Clear();
    };
    const ImportWording wording{
        LookupCaller::FavoritesImport,
        [](int16_t) {
            return std::string("Do you wish you resolve and add these domains now?\n\nThis "
                               "requires an Internet Connection.");
        },
        "Resolve now?",
        "To add these sites, you must run the import again.",
        "Finished!",
        "Complete!"};
    FinishImport(database_, messageBox_, std::move(names), LstDomains, wording, progress);
}

} // namespace velocitor
