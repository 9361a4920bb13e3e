#pragma once

#include "core/WebPage.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace velocitor {

// The help window: three links to pages on the maker's web server, opened in the browser.
// Modal over the main window, which opens it.
class FrmHelp : public QDialog {
    Q_OBJECT

public:
    // webServer is the [Help] WebServer setting; settingsFile names the file it comes from.
    FrmHelp(IMessageBox& messageBox, IFileSystem& fileSystem, const IPathMapper& paths,
            IShell& shell, IDdeClient& dde, std::string webServer, std::string settingsFile,
            QWidget* parent = nullptr);
    ~FrmHelp() override;

    void LblHelpDesk_Click();
    void LblSearch_Click();
    void LblTechSupport_Click();
    void CmdExit_Click();

    QLabel* Image2;
    QLabel* Image1;
    QLabel* LblHelpDesk;
    QLabel* Label1;
    QLabel* LblTechSupport;
    QLabel* Label2;
    QLabel* LblSearch;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* ddelabel;
    QPushButton* CmdExit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    // A link pressed by mouse or key.
    void OpenLinkOf(QObject* link);
    void OpenLink(const char* path);

    WebPageOpener opener_;
    std::string webServer_;
    std::string settingsFile_;
};

} // namespace velocitor
