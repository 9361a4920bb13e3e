#pragma once

#include "core/AboutScroll.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace velocitor {

class IFileSystem;
class IPathMapper;

// The About box: the name and version in the caption, and a strip with the title picture, the
// maker's banner and the licence text that scrolls upwards through a viewport, endlessly.
// A click on the licence text pauses and resumes it. Modal over the main window, which builds
// it anew for each opening.
class frmAbout : public QDialog {
    Q_OBJECT

public:
    // programFolder: the program's folder as a Windows path; license.txt is read from it.
    frmAbout(IFileSystem& fileSystem, const IPathMapper& paths, std::string programFolder,
             QWidget* parent = nullptr);
    ~frmAbout() override;

    // Sets the caption, fills the licence text and draws the strip once.
    void Form_Load();
    void Timer1_Timer();
    void LblLicense_Click();
    void Form_Unload();
    void CmdReturn_Click();

    // The top of Mover in twips of Container: the whole state of the scrolling, which the
    // tests read (Mover's pixel place rounds it).
    double MoverTop() const { return scroll_.Top(); }
    // The licence file, native path.
    std::string LicenseFile() const;

    QWidget* Container;
    QWidget* Mover;
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Image2;
    QLabel* LblLicense;
    // The version, for a screen reader, which reads a box's labels and not only its caption.
    QLabel* LblVersion;
    QPushButton* CmdReturn;
    QTimer* Timer1;

    void done(int result) override;

private:
    class Strip;

    void CreateControls();
    void FillLicense();
    void PlaceMover();

    IFileSystem& fileSystem_;
    const IPathMapper& paths_;
    std::string programFolder_;
    AboutScroll scroll_;
    Strip* strip_ = nullptr;
};

} // namespace velocitor
