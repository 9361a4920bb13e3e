#pragma once

#include "core/TextList.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace velocitor {

class DirListBox;
class HostDatabase;
class IFileSystem;
class IMessageBox;
class IPathMapper;
class ThrottledLabel;

// Fills the host database from a Favorites folder: every .url file in the open folder and
// below it, the host of every web address in them, without the names already stored and
// the repeats; asks, then resolves and adds them.
class FrmImportIE : public QWidget {
    Q_OBJECT

public:
    FrmImportIE(HostDatabase& database, IMessageBox& messageBox, IFileSystem& fileSystem,
                const IPathMapper& paths);
    ~FrmImportIE() override;

    void Form_Load();
    void CmdScan_Click();
    void CmdExit_Click();

    QLabel* Label1;
    DirListBox* DirBox;
    QLabel* LblFilesFound;
    QLabel* LblServers;
    QLabel* LblAddDomain;
    QPushButton* CmdScan;
    QPushButton* CmdExit;
    // Full paths of the .url files found, in the order of the walk.
    TextList LstFileNames{false};
    // The candidate host names.
    TextList LstDomains{true};

private:
    void CreateControls();

    HostDatabase& database_;
    IMessageBox& messageBox_;
    IFileSystem& fileSystem_;
    const IPathMapper& paths_;
    std::unique_ptr<ThrottledLabel> filesFound_;
    std::unique_ptr<ThrottledLabel> servers_;
    std::unique_ptr<ThrottledLabel> addDomain_;
};

} // namespace velocitor
