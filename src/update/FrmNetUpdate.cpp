#include "update/FrmNetUpdate.h"

#include "core/VersionText.h"
#include "ui/Accessibility.h"
#include "ui/BusyScope.h"
#include "ui/Controls.h"
#include "ui/FixedWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>

namespace velocitor {

FrmNetUpdate::FrmNetUpdate(NetUpdateRun::Services services, const std::string& server,
                           const std::string& programFolder, QWidget* parent)
    : QDialog(parent), run_(services, server, programFolder, VersionText::Program().Text()) {
    SetUpFixedWindow(this, "FrmNetUpdate", QStringLiteral("Velocitor NetUpdate"), 5295, 2235);
    setModal(true);
    // Only Return stops a transfer; Escape could stop one by a slip of the finger.
    IgnoreEscape(this);
    CreateControls();
    ConnectHandlers();
    run_.onStatus = [this](const std::string& text) { SetStatus(text); };
}

FrmNetUpdate::~FrmNetUpdate() = default;

void FrmNetUpdate::CreateControls() {
    Image1 = MakeLabel(this, "Image1", {0, 45, 2250, 2250});
    QPixmap picture(Image1->size());
    picture.fill(Qt::black);
    QPainter painter(&picture);
    QSvgRenderer(QStringLiteral(":/netupdate.svg")).render(&painter);
    painter.end();
    Image1->setPixmap(picture);
    HideFromAccessibility(Image1);

    Label1 = MakeBrightLabel(this, "Label1", {2565, 675, 1545, 195}, QStringLiteral("Status:"));
    TxtStatus = MakeLockedTextBox(this, "TxtStatus", {2385, 900, 2715, 285});
    TxtStatus->setText(QStringLiteral("Current Status:  Waiting Input."));
    LabelFor(Label1, TxtStatus);
    CmdBegin = MakeButton(this, "CmdBegin", {3150, 1845, 1005, 330}, QStringLiteral("&Go"));
    CmdExit = MakeButton(this, "CmdExit", {4230, 1845, 1005, 330}, QStringLiteral("&Return"));
    // No default button: Enter presses the focused button only.
    for (QPushButton* button : {CmdBegin, CmdExit}) {
        button->setAutoDefault(false);
    }
}

void FrmNetUpdate::ConnectHandlers() {
    connect(CmdBegin, &QPushButton::clicked, this, &FrmNetUpdate::CmdBegin_Click);
    connect(CmdExit, &QPushButton::clicked, this, &FrmNetUpdate::CmdExit_Click);
}

void FrmNetUpdate::SetStatus(const std::string& text) {
    TxtStatus->setText(QString::fromStdString(text));
    TxtStatus->repaint();
}

void FrmNetUpdate::CmdBegin_Click() {
    // One run per opening.
    CmdBegin->setEnabled(false);
    // Transfers run on this thread and yield while they wait: the windows repaint, this one's
    // Return (or close box) can stop them, and the main window behind takes no input.
    BusyScope busy(this);
    run_.Go();
}

void FrmNetUpdate::CmdExit_Click() {
    run_.Return();
    QDialog::reject();
}

void FrmNetUpdate::reject() {
    run_.CloseBox();
    QDialog::reject();
}

} // namespace velocitor
