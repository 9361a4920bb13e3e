/*
 * Reads one bookmark file line by line and offers the host names in it to the host database. The
 * path is typed or comes from the file dialog, and either way the text box's change signal decides
 * whether Import is enabled. CmdImport_Click disables the controls, reads the file, extracts the
 * names not yet stored and passes them to FinishImport, whose callbacks write to one shared status
 * line. A failure before that call enables the controls again for another try.
 */
#include "import/FrmImportNetscape.h"

#include "core/HostDatabase.h"
#include "core/ImportRules.h"
#include "core/ImportRun.h"
#include "core/LookupFailure.h"
#include "core/TextFile.h"
#include "import/ThrottledLabel.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "ui/Accessibility.h"
#include "ui/BusyScope.h"
#include "ui/Controls.h"
#include "ui/FixedWindow.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>

#include <cctype>
#include <optional>

namespace velocitor {

namespace {

// Doubles as the mark for "nothing chosen yet": CmdBrowse_Click compares against it.
constexpr const char* InitialFileName = "bookmark.htm";

// QString::number ignores the locale, so 12345 stays "12345" without group separators. The cast
// picks one overload, whatever type std::size_t is.
QString Decimal(std::size_t n) {
    return QString::number(static_cast<qulonglong>(n));
}

} // namespace

// The controls must exist before they are connected. FileDlg is kept between clicks, so a chosen
// file name is still in it at the next Browse.
FrmImportNetscape::FrmImportNetscape(HostDatabase& database, IMessageBox& messageBox,
                                     IFileSystem& fileSystem, const IPathMapper& paths,
                                     IFileDialog& fileDialog)
    : database_(database), messageBox_(messageBox), fileSystem_(fileSystem), paths_(paths),
      fileDialog_(fileDialog) {
    SetUpFixedWindow(this, "FrmImportNetscape", QStringLiteral("Velocitor Import Bookmarks"), 6195,
                     1785);
    CreateControls();
    FileDlg.defaultExt = ".htm";
    FileDlg.dialogTitle = "Open Bookmark.htm";
    FileDlg.fileName = InitialFileName;
    FileDlg.filter = "Netscape Bookmark File|*.htm|All Files|*.*";
    FileDlg.initDir = paths_.ToNative("c:\\Program Files\\Netscape");

    connect(TxtBookmarkFile, &QLineEdit::textChanged, this,
            &FrmImportNetscape::TxtBookmarkFile_Change);
    connect(CmdBrowse, &QPushButton::clicked, this, &FrmImportNetscape::CmdBrowse_Click);
    connect(CmdImport, &QPushButton::clicked, this, &FrmImportNetscape::CmdImport_Click);
    connect(CmdExit, &QPushButton::clicked, this, &FrmImportNetscape::CmdExit_Click);
}

FrmImportNetscape::~FrmImportNetscape() = default;

void FrmImportNetscape::CreateControls() {
    Image1 = MakeLabel(this, "Image1", {225, 225, 540, 1320});
    Image1->setPixmap(QPixmap(QStringLiteral(":/bookmarks.svg"))
                          .scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Image1->setAlignment(Qt::AlignCenter);
    HideFromAccessibility(Image1);
    Label1 =
        MakeBrightLabel(this, "Label1", {1080, 270, 1275, 240}, QStringLiteral("Bookmark File:"));
    TxtBookmarkFile = MakeTextBox(this, "TxtBookmarkFile", {900, 495, 4110, 330});
    TxtBookmarkFile->setToolTip(
        QStringLiteral("The location and filename of your bookmark.htm file."));
    LabelFor(Label1, TxtBookmarkFile);
    CmdBrowse = MakeButton(this, "CmdBrowse", {5040, 495, 690, 330}, QStringLiteral("&Browse"));
    LblStatus =
        MakeLabel(this, "LblStatus", {1035, 1035, 2715, 465}, QStringLiteral("Waiting for input."));
    LblStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LblStatus->setWordWrap(true);
    QPalette white = LblStatus->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    LblStatus->setPalette(white);
    LblStatus->setAutoFillBackground(false);
    ReadWithCaption(LblStatus, QStringLiteral("Status:"));
    CmdImport = MakeButton(this, "CmdImport", {4050, 1350, 1005, 375}, QStringLiteral("&Import"));
    // The text box starts empty and has sent no change signal yet, so the state is set by hand.
    CmdImport->setEnabled(false);
    CmdExit = MakeButton(this, "CmdExit", {5130, 1350, 1005, 375}, QStringLiteral("&Return"));
    status_ = std::make_unique<ThrottledLabel>(LblStatus);
}

// Looks only at emptiness; whether the path is valid or readable shows when Import is pressed.
void FrmImportNetscape::TxtBookmarkFile_Change() {
    CmdImport->setEnabled(!TxtBookmarkFile->text().isEmpty());
}

void FrmImportNetscape::CmdBrowse_Click() {
    // A cancelled dialog leaves FileName as it was.
    if (std::optional<std::string> chosen = fileDialog_.ShowOpen(FileDlg)) {
        FileDlg.fileName = *chosen;
    }
    // The initial name still being there means that no file was chosen, so the text box is left
    // alone. Otherwise a new text raises the change signal, which enables Import.
    if (FileDlg.fileName != InitialFileName) {
        TxtBookmarkFile->setText(QFile::decodeName(FileDlg.fileName.c_str()));
    }
}

void FrmImportNetscape::CmdExit_Click() {
    close();
}

void FrmImportNetscape::SetImportControlsEnabled(bool enabled) {
    CmdImport->setEnabled(enabled);
    CmdBrowse->setEnabled(enabled);
    CmdExit->setEnabled(enabled);
    TxtBookmarkFile->setEnabled(enabled);
}

// The order matters: first everything on, then Import corrected to match the text. The other way
// round, an empty text box would end with Import enabled.
void FrmImportNetscape::EnableReady() {
    SetImportControlsEnabled(true);
    TxtBookmarkFile_Change();
}

// Called after a failed read to find the reason. Each check relies on the ones before it:
// attributes are asked only for a path that is not empty, the size only for something that exists
// and is not a folder. What none of them explains, a missing stamp included, gets the last,
// general reason. The box shows the path as typed, not the native one.
void FrmImportNetscape::ReportUnreadable(const std::string& typed, const std::string& nativePath) {
    std::string why;
    if (nativePath.empty()) {
        why = "The path is not valid";
    } else if (const std::optional<int> attributes = fileSystem_.GetAttr(nativePath); !attributes) {
        why = "The file does not exist";
    } else if ((*attributes & FileAttr::Directory) != 0) {
        why = "It is a folder, not a file";
    } else if (const std::optional<FileStamp> stamp = fileSystem_.StampOf(nativePath);
               stamp && static_cast<unsigned long long>(stamp->size) > IFileSystem::MaxReadSize) {
        why = "It is larger than " + std::to_string(IFileSystem::MaxReadSize / (1024 * 1024)) +
              " MB, the most Velocitor reads";
    } else {
        why = "It cannot be read (no permission to read it, or it is not a file)";
    }
    messageBox_.Show("Velocitor could not read the bookmark file " + typed + "\n\n" + why + ".",
                     Mb::OkOnly | Mb::Critical, "Error!");
}

void FrmImportNetscape::CmdImport_Click() {
    SetImportControlsEnabled(false);
    // Until the last box: the window repaints, input to it is dropped, its close box waits.
    BusyScope busy;

    const std::string typed = QFile::encodeName(TxtBookmarkFile->text()).toStdString();
    const std::string nativePath = paths_.ToNative(typed);
    std::optional<std::string> content;
    // An empty native path stands for one that is not valid. It is not read, so content stays
    // empty and both failures share one report.
    if (!nativePath.empty()) {
        content = fileSystem_.ReadFile(nativePath);
    }
    if (!content) {
        ReportUnreadable(typed, nativePath);
        EnableReady();
        return;
    }

    // LstBookmark: every line of the file, however many; it goes once the names are out.
    // What is stored is judged against the file as it is now.
    const TextList* hosts = database_.Current();
    // Without the stored names there is nothing to compare with, so the run stops before any line
    // is looked at.
    if (hosts == nullptr) {
        EnableReady();
        return;
    }
    // The lines are views into content, which must outlive them. The names are strings of their
    // own, so both can go afterwards, the views first.
    std::vector<std::string_view> lstBookmark = SplitLines(*content);
    const StoredHostNames stored(*hosts);
    std::vector<std::string> names = NewBookmarkNames(lstBookmark, stored, [this](std::size_t i) {
        status_->Set(
            [i] { return QStringLiteral("Looking for Domains (Line %1)").arg(Decimal(i)); });
    });
    status_->Flush();
    lstBookmark.clear();
    content.reset();

    ImportProgress progress;
    // The position is shown here and the count ignored.
    progress.duplicates = [this](std::size_t i, std::size_t) {
        status_->Set(
            [i] { return QStringLiteral("Checking for Duplicates (Domain %1)").arg(Decimal(i)); });
    };
    // Flushed first, so that the last "Checking" text is dealt with before the total replaces it.
    progress.found = [this](int16_t count) {
        status_->Flush();
        status_->SetNow(QStringLiteral("Found %1 unique Servers.").arg(count));
    };
    // arg fills the lowest place marker first: k = 3 and count = 12 give "Resolving Server 3 of
    // 12".
    progress.beforeLookup = [this](int k, int16_t count) {
        status_->SetBeforeWait(QStringLiteral("Resolving Server %1 of %2").arg(k).arg(count));
    };
    progress.resolved = [this] { status_->Flush(); };
    const ImportWording wording{
        LookupCaller::BookmarkImport,
        [](int16_t count) {
            return "Do you want to add " + std::to_string(count) +
                   " detected servers now?\n\nThis requires an Internet connection.";
        },
        "Add Servers Now?",
        "To add these servers, you must run import again",
        "Bookmark Import complete!",
        "Operation Comlete"};
    // Only Return is enabled again, and only on a true result; Import, Browse and the text box
    // stay disabled once FinishImport has run.
    if (FinishImport(database_, messageBox_, std::move(names), LstDomains, wording, progress)) {
        CmdExit->setEnabled(true);
    }
}

} // namespace velocitor
