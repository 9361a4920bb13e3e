#include "verify/FrmVerifyAll.h"

#include "core/HostDatabase.h"
#include "core/VerifyRun.h"
#include "platform/MessageBox.h"
#include "ui/Accessibility.h"
#include "ui/BusyScope.h"
#include "ui/Controls.h"
#include "ui/FixedWindow.h"
#include "ui/Twips.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>
#include <string>

namespace velocitor {

namespace {

// The blue bar picture, 354 x 27 pixels at 96 dpi.
QPixmap BarPicture() {
    // At 15 twips per pixel this is 5310 / 15 = 354 by 405 / 15 = 27. On another screen the vector
    // picture is drawn at that screen's size, not scaled from a bitmap.
    QPixmap pixmap(TwipsToPixelsX(5310), TwipsToPixelsY(405));
    // A new pixmap holds undefined pixels, so it is cleared before the picture is drawn over it.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/percentbar.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

// A child widget does not paint its palette's Window colour by itself, so automatic filling is
// switched on first. The palette read here is a copy and takes effect only when it is set again.
void SetBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// The bar is 45 twips wider than its container (5370 against 5325), so at left 0 it covers the
// picture completely.
constexpr int BarWidth = 5370;
constexpr int BarHeight = 420;

} // namespace

// The three references are kept, not owned. The destructor still asks run_ whether it is running,
// so the run must outlive the window.
FrmVerifyAll::FrmVerifyAll(HostDatabase& database, VerifyRun& run, IMessageBox& messageBox)
    : database_(database), run_(run), messageBox_(messageBox) {
    SetUpFixedWindow(this, "FrmVerifyAll", QStringLiteral("Velocitor Verify All"), 6240, 2505,
                     MinimizeButton::Yes);
    // The handlers are connected to the controls made here, so this call has to come first; until
    // then the control pointers are not set.
    CreateControls();
    ConnectHandlers();
}

void FrmVerifyAll::CreateControls() {
    Label2 = MakeBrightLabel(this, "Label2", {180, 45, 735, 240}, QStringLiteral("Details:"));
    LblSite = MakeBrightLabel(this, "LblSite", {270, 315, 510, 285}, QStringLiteral("Site:"));
    TxtSite = MakeLockedTextBox(this, "TxtSite", {1080, 270, 1995, 285});
    LblCurIP =
        MakeBrightLabel(this, "LblCurIP", {270, 675, 780, 285}, QStringLiteral("Stored IP:"));
    TxtSIP = MakeLockedTextBox(this, "TxtSIP", {1080, 630, 1995, 330});
    LblActIP =
        MakeBrightLabel(this, "LblActIP", {270, 1080, 735, 240}, QStringLiteral("Actual IP:"));
    TxtAIP = MakeLockedTextBox(this, "TxtAIP", {1080, 1035, 1995, 330});
    LabelFor(LblSite, TxtSite);
    LabelFor(LblCurIP, TxtSIP);
    LabelFor(LblActIP, TxtAIP);
    Label6 =
        MakeBrightLabel(this, "Label6", {3465, 45, 960, 195}, QStringLiteral("Current Stats:"));
    // The shortest place of all for its caption: narrower still, and one point smaller.
    QFont statsFont = Label6->font();
    statsFont.setStretch(QFont::Condensed);
    statsFont.setPointSizeF(statsFont.pointSizeF() - 1);
    Label6->setFont(statsFont);
    Label7 =
        MakeBrightLabel(this, "Label7", {3825, 315, 1185, 285}, QStringLiteral("Correct Servers:"));
    SitesCorrect =
        MakeBrightLabel(this, "SitesCorrect", {5040, 315, 420, 240}, QStringLiteral("0"));
    Label9 =
        MakeBrightLabel(this, "Label9", {3825, 630, 1095, 285}, QStringLiteral("Fixed Servers:"));
    SitesFixed = MakeBrightLabel(this, "SitesFixed", {5040, 630, 510, 285}, QStringLiteral("0"));
    Label8 = MakeBrightLabel(this, "Label8", {3825, 945, 600, 240}, QStringLiteral("Errors:"));
    SitesErrors = MakeBrightLabel(this, "SitesErrors", {5040, 945, 915, 285}, QStringLiteral("0"));
    // A counter alone would be read as a bare number: it is read with its caption, which is
    // then not read a second time on its own.
    ReadWithCaption(SitesCorrect, Label7->text());
    ReadWithCaption(SitesFixed, Label9->text());
    ReadWithCaption(SitesErrors, Label8->text());
    HideFromAccessibility(Label7);
    HideFromAccessibility(Label9);
    HideFromAccessibility(Label8);

    // The progress display: the grey bar covers the blue picture and moves right to
    // uncover it; the container clips what lies beyond its edge.
    PerCont = MakeLabel(this, "PerCont", {450, 1575, 5325, 420});
    PerCont->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PerCont->setPixmap(BarPicture());
    SetBackground(PerCont, QColor(0x80, 0x80, 0xff));
    PercentBar = MakeControl<QWidget>(PerCont, "PercentBar", {0, 0, BarWidth, BarHeight});
    SetBackground(PercentBar, QColor(0xc0, 0xc0, 0xc0));
    PercentFigure =
        MakeBrightLabel(PerCont, "PercentFigure", {1260, 45, 3075, 285}, QStringLiteral("0%"));
    PercentFigure->setAlignment(Qt::AlignCenter);
    QFont figureFont(QStringLiteral("MS Sans Serif"));
    figureFont.setStyleHint(QFont::SansSerif);
    figureFont.setPointSizeF(9.75);
    figureFont.setBold(true);
    PercentFigure->setFont(figureFont);
    PercentFigure->raise();
    SetAccessibleText(PerCont, QStringLiteral("Progress"),
                      QStringLiteral("Fills from the left as the servers are verified"));
    HideFromAccessibility(PercentBar);
    ReadAsProgressBar(PerCont);
    ReadWithCaption(PercentFigure, QStringLiteral("Progress:"));

    CmdBegin = MakeButton(this, "CmdBegin", {3915, 2070, 1095, 375}, QStringLiteral("&Start"));
    CmdExit = MakeButton(this, "CmdExit", {5085, 2070, 1095, 375}, QStringLiteral("&Return"));
    CmdTray = MakeButton(this, "CmdTray", {5490, 0, 780, 240}, QStringLiteral("Tray"));

    Wait = new QTimer(this);
    Wait->setObjectName(QStringLiteral("Wait"));
    Wait->setInterval(250);
}

void FrmVerifyAll::ConnectHandlers() {
    connect(CmdBegin, &QPushButton::clicked, this, &FrmVerifyAll::CmdBegin_Click);
    connect(CmdExit, &QPushButton::clicked, this, &FrmVerifyAll::CmdExit_Click);
    connect(CmdTray, &QPushButton::clicked, this, &FrmVerifyAll::CmdTray_Click);
    connect(Wait, &QTimer::timeout, this, &FrmVerifyAll::Wait_Timer);
}

FrmVerifyAll::~FrmVerifyAll() {
    // The program is ending with a run in progress: the database goes back whole.
    if (run_.Running()) {
        // The timer is a child of the window and is deleted only after this body, so it can still
        // be stopped here. After an ordinary close the run has already been stopped and this
        // branch is skipped.
        Wait->stop();
        run_.Stop();
    }
}

bool FrmVerifyAll::Running() const {
    // The timer cannot answer this: Wait is also stopped during a lookup, while the run is still
    // on.
    return run_.Running();
}

void FrmVerifyAll::CmdBegin_Click() {
    bool started = false;
    {
        // Another writer of the file may hold it for a moment: the windows paint meanwhile.
        BusyScope busy;
        started = run_.Start();
    }
    if (!started) {
        return;
    }
    CmdBegin->setEnabled(false);
    Wait->start();
}

void FrmVerifyAll::Wait_Timer() {
    // A tick without a run only stops the timer, so a Wait started after the run has ended fires
    // once and no more.
    if (!run_.Running()) {
        Wait->stop();
        return;
    }
    // Index -1 means that no entry is left. With three entries, ticks one to three verify them and
    // the fourth finishes the run.
    if (run_.NextEntryIndex() == -1) {
        FinishRun();
    } else {
        VerifyNextEntry();
    }
}

void FrmVerifyAll::AddOne(QLabel* counter) {
    // Text that is not a number reads as 0, so the next count would be 1.
    counter->setText(QString::number(counter->text().toLongLong() + 1));
}

void FrmVerifyAll::SetPercent(int16_t percent) {
    PercentFigure->setText(QString::number(percent) + QLatin1Char('%'));
    SetAccessibleProgress(PerCont, percent);
    // Only the left edge moves; the width stays. A left of 1065 twips uncovers 1065 / 15 = 71
    // pixels of the picture at 96 dpi.
    percentBarLeft_ = PercentBarLeftTwips(percent);
    SetTwipsGeometry(PercentBar, percentBarLeft_, 0, BarWidth, BarHeight);
}

void FrmVerifyAll::VerifyNextEntry() {
    // Events can be handled while the lookup waits. A tick at that moment would take the next
    // entry before this one is recorded.
    Wait->stop();
    const VerifyRun::Entry entry = run_.TakeNextEntry();
    TxtSite->setText(QString::fromStdString(entry.name));
    TxtSIP->setText(QString::fromStdString(entry.stored));
    // The event loop is not reached before the lookup, so the fields are painted at once rather
    // than by a later update.
    TxtSite->repaint();
    TxtSIP->repaint();
    TxtAIP->setText(QStringLiteral("Working..."));
    TxtAIP->repaint();

    std::string actual;
    bool noAnswer = false;
    {
        // A slow server keeps the window painted, its controls disabled, and what is clicked
        // meanwhile dropped.
        BusyScope busy;
        actual = database_.ResolveHost(entry.name);
        // Tells about the latest lookup, so it is read directly after ResolveHost and before
        // anything else can look up a name.
        noAnswer = database_.LastLookupGotNoAnswer();
    }
    TxtAIP->setText(QString::fromStdString(actual));

    // Record judges the answer and names the outcome. Failed and Unchecked share the Errors
    // counter; FinishRun reports the unchecked ones separately in its message.
    switch (run_.Record(entry, actual, noAnswer)) {
    case VerifyOutcome::Failed:
    case VerifyOutcome::Unchecked:
        AddOne(SitesErrors);
        break;
    case VerifyOutcome::Fixed:
        AddOne(SitesFixed);
        break;
    case VerifyOutcome::Correct:
        AddOne(SitesCorrect);
        break;
    }
    // Progress follows the entry's index in the list, not the sum of the three counters.
    SetPercent(VerifyPercent(entry.index, database_.Hosts().ListCount()));

    SitesErrors->repaint();
    SitesCorrect->repaint();
    SitesFixed->repaint();
    Wait->start();
}

void FrmVerifyAll::FinishRun() {
    Wait->stop();
    // Read before Finish ends the run, so the message does not depend on what the run keeps
    // afterwards.
    const int unchecked = run_.Unchecked();
    if (!run_.Finish()) {
        // Nothing of the run went into the file (the user was told why): no entry was fixed,
        // and the run is not done.
        SitesFixed->setText(QStringLiteral("0"));
        SetPercent(0);
        return;
    }
    // The box changes its icon and text when some servers went unchecked, and the wording follows
    // the number: 1 gives "1 server could not be checked", 3 gives "3 servers could not be
    // checked".
    if (unchecked == 0) {
        messageBox_.Show("Verify Complete!", Mb::OkOnly | Mb::Information, "Success!");
    } else {
        messageBox_.Show("Verify Complete!\n\n" + std::to_string(unchecked) +
                             (unchecked == 1 ? " server could not be checked: no DNS server "
                                               "answered. It keeps the address it had."
                                             : " servers could not be checked: no DNS server "
                                               "answered. They keep the addresses they had."),
                         Mb::OkOnly | Mb::Exclamation, "Verify Complete!");
    }
}

void FrmVerifyAll::Form_Unload() {
    // The timer goes first, so that no tick follows the stop. A run that has already finished is
    // not stopped a second time.
    Wait->stop();
    if (run_.Running()) {
        run_.Stop();
    }
}

void FrmVerifyAll::CmdExit_Click() {
    // Closing runs closeEvent before it returns, so a run in progress is stopped by the time
    // Returned is emitted.
    close();
    emit Returned();
}

void FrmVerifyAll::CmdTray_Click() {
    emit TrayRequested();
}

void FrmVerifyAll::closeEvent(QCloseEvent* event) {
    // Close events can come more than once for one window; the flag is never reset, so Form_Unload
    // runs at the first only.
    if (!unloaded_) {
        unloaded_ = true;
        Form_Unload();
    }
    event->accept();
}

} // namespace velocitor
