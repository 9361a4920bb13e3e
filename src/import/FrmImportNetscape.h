#pragma once

#include "core/TextList.h"
#include "platform/FileDialog.h"

#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velocitor {

class HostDatabase;
class IFileSystem;
class IMessageBox;
class IPathMapper;
class ThrottledLabel;

// Fills the host database from a bookmark file (the HTML file that browsers export): takes
// the host of the first address in each line, drops the names already stored and the
// repeats, asks, then resolves and adds them.
class FrmImportNetscape : public QWidget {
    Q_OBJECT

public:
    FrmImportNetscape(HostDatabase& database, IMessageBox& messageBox, IFileSystem& fileSystem,
                      const IPathMapper& paths, IFileDialog& fileDialog);
    ~FrmImportNetscape() override;

    void TxtBookmarkFile_Change();
    void CmdBrowse_Click();
    void CmdImport_Click();
    void CmdExit_Click();

    QLabel* Image1;
    QLabel* Label1;
    QLineEdit* TxtBookmarkFile;
    QPushButton* CmdBrowse;
    QLabel* LblStatus;
    QPushButton* CmdImport;
    QPushButton* CmdExit;
    // The candidate host names; they stay after an import until the window goes.
    TextList LstDomains{true};
    // The file dialog's settings; its FileName is the last path chosen.
    OpenFileSettings FileDlg;

private:
    void CreateControls();
    // Import, Browse, Return and the text box, as the Ready state has them.
    void EnableReady();
    void SetImportControlsEnabled(bool enabled);
    void ReportUnreadable(const std::string& typed, const std::string& nativePath);

    HostDatabase& database_;
    IMessageBox& messageBox_;
    IFileSystem& fileSystem_;
    const IPathMapper& paths_;
    IFileDialog& fileDialog_;
    std::unique_ptr<ThrottledLabel> status_;
};

} // namespace velocitor
