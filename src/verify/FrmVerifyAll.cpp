#include "verify/FrmVerifyAll.h"

#include "app/FrmMain.h"
#include "app/Look.h"
#include "app/Twips.h"
#include "core/HostDatabase.h"
#include "core/HostEntry.h"
#include "platform/MessageBox.h"
#include "tray/FrmTrayIcon.h"

#include <QApplication>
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

#include <cctype>
#include <cmath>

namespace velocitor {

namespace {

// Labels draw their text in the highlight-text colour on whatever lies behind them.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                  const QString& caption) {
    auto* label = MakeControl<QLabel>(parent, name, left, top, width, height, caption);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     QApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
    label->setPalette(palette);
    label->setAutoFillBackground(false);
    // Narrower letters keep the longer captions ("Correct Servers:") inside their places.
    QFont narrow = label->font();
    narrow.setStretch(QFont::SemiCondensed);
    label->setFont(narrow);
    return label;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, int left, int top, int width,
                       int height) {
    auto* box = MakeControl<QLineEdit>(parent, name, left, top, width, height);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

// The blue bar picture, 354 x 27 pixels at 96 dpi.
QPixmap BarPicture() {
    QPixmap pixmap(TwipsToPixelsX(5310), TwipsToPixelsY(405));
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/percentbar.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

std::string Capitalised(std::string text) {
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text;
}

constexpr int BarWidth = 5370;
constexpr int BarHeight = 420;

} // namespace

int16_t VerifyPercent(int16_t index, int16_t count) {
    if (count <= 0) {
        return 0;
    }
    const double fraction = (static_cast<double>(index) + 1.0) / static_cast<double>(count);
    return static_cast<int16_t>(std::trunc(fraction * 100.0));
}

int PercentBarLeftTwips(int16_t percent) {
    return percent * 5400 / 100;
}

FrmVerifyAll::FrmVerifyAll(FrmMain& frmMain)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      frmMain_(frmMain), database_(frmMain.Database()) {
    setObjectName(QStringLiteral("FrmVerifyAll"));
    setWindowTitle(QStringLiteral("Velocitor Verify All"));
    SetTwipsClientSize(this, 6240, 2505);
    ApplyDarkLook(this);
    // The places were laid out for an 8-point dialog font; a larger one cuts captions off.
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);

    Label2 = MakeLabel(this, "Label2", 180, 45, 735, 240, QStringLiteral("Details:"));
    LblSite = MakeLabel(this, "LblSite", 270, 315, 510, 285, QStringLiteral("Site:"));
    TxtSite = MakeTextBox(this, "TxtSite", 1080, 270, 1995, 285);
    LblCurIP = MakeLabel(this, "LblCurIP", 270, 675, 780, 285, QStringLiteral("Stored IP:"));
    TxtSIP = MakeTextBox(this, "TxtSIP", 1080, 630, 1995, 330);
    LblActIP = MakeLabel(this, "LblActIP", 270, 1080, 735, 240, QStringLiteral("Actual IP:"));
    TxtAIP = MakeTextBox(this, "TxtAIP", 1080, 1035, 1995, 330);
    Label6 = MakeLabel(this, "Label6", 3465, 45, 960, 195, QStringLiteral("Current Stats:"));
    // The shortest place of all for its caption: narrower still, and one point smaller.
    QFont statsFont = Label6->font();
    statsFont.setStretch(QFont::Condensed);
    statsFont.setPointSizeF(statsFont.pointSizeF() - 1);
    Label6->setFont(statsFont);
    Label7 = MakeLabel(this, "Label7", 3825, 315, 1185, 285, QStringLiteral("Correct Servers:"));
    SitesCorrect = MakeLabel(this, "SitesCorrect", 5040, 315, 420, 240, QStringLiteral("0"));
    Label9 = MakeLabel(this, "Label9", 3825, 630, 1095, 285, QStringLiteral("Fixed Servers:"));
    SitesFixed = MakeLabel(this, "SitesFixed", 5040, 630, 510, 285, QStringLiteral("0"));
    Label8 = MakeLabel(this, "Label8", 3825, 945, 600, 240, QStringLiteral("Errors:"));
    SitesErrors = MakeLabel(this, "SitesErrors", 5040, 945, 915, 285, QStringLiteral("0"));

    // The progress display: the grey bar covers the blue picture and moves right to
    // uncover it; the container clips what lies beyond its edge.
    PerCont = MakeControl<QLabel>(this, "PerCont", 450, 1575, 5325, 420);
    PerCont->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PerCont->setPixmap(BarPicture());
    PerCont->setAutoFillBackground(true);
    {
        QPalette palette = PerCont->palette();
        palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0xff));
        PerCont->setPalette(palette);
    }
    PercentBar = MakeControl<QWidget>(PerCont, "PercentBar", 0, 0, BarWidth, BarHeight);
    PercentBar->setAutoFillBackground(true);
    {
        QPalette palette = PercentBar->palette();
        palette.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
        PercentBar->setPalette(palette);
    }
    PercentFigure = MakeLabel(PerCont, "PercentFigure", 1260, 45, 3075, 285, QStringLiteral("0%"));
    PercentFigure->setAlignment(Qt::AlignCenter);
    QFont figureFont(QStringLiteral("MS Sans Serif"));
    figureFont.setStyleHint(QFont::SansSerif);
    figureFont.setPointSizeF(9.75);
    figureFont.setBold(true);
    PercentFigure->setFont(figureFont);
    PercentFigure->raise();

    CmdBegin =
        MakeControl<QPushButton>(this, "CmdBegin", 3915, 2070, 1095, 375, QStringLiteral("&Start"));
    CmdExit =
        MakeControl<QPushButton>(this, "CmdExit", 5085, 2070, 1095, 375, QStringLiteral("&Return"));
    CmdTray = MakeControl<QPushButton>(this, "CmdTray", 5490, 0, 780, 240, QStringLiteral("Tray"));

    Wait = new QTimer(this);
    Wait->setObjectName(QStringLiteral("Wait"));
    Wait->setInterval(250);

    connect(CmdBegin, &QPushButton::clicked, this, &FrmVerifyAll::CmdBegin_Click);
    connect(CmdExit, &QPushButton::clicked, this, &FrmVerifyAll::CmdExit_Click);
    connect(CmdTray, &QPushButton::clicked, this, &FrmVerifyAll::CmdTray_Click);
    connect(Wait, &QTimer::timeout, this, &FrmVerifyAll::Wait_Timer);

    Form_Load();
}

FrmVerifyAll::~FrmVerifyAll() {
    // The program is ending with a run in progress: the database goes back whole.
    if (running_) {
        Wait->stop();
        StopRun();
    }
}

void FrmVerifyAll::Form_Load() {}

void FrmVerifyAll::CmdBegin_Click() {
    // The old database is copied first, so that the hosts file may hold only the header
    // lines for the run's length without anything being lost if the run never ends.
    const std::string backupReason = database_.BackupHostsFile();
    if (!backupReason.empty()) {
        frmMain_.Context().messageBox.Show(
            "Velocitor could not keep a copy of the database in the file " +
                database_.HostsBackupPath() + "\n\n" + Capitalised(backupReason) +
                ".\n\nThe verification was not started; the database was not changed.",
            Mb::OkOnly | Mb::Critical, "");
        return;
    }
    // Replacing the file in one step stands for deleting it and creating it anew.
    std::vector<std::string> header(HeaderLines.begin(), HeaderLines.end());
    const std::string reason = database_.WriteHostsFile(header);
    if (!reason.empty()) {
        database_.RemoveHostsBackup();
        frmMain_.Context().messageBox.Show(
            "Velocitor could not write the file " + database_.HostsFilePath() + "\n\n" +
                Capitalised(reason) +
                ".\n\nThe verification was not started; the database was not changed.",
            Mb::OkOnly | Mb::Critical, "");
        return;
    }
    running_ = true;

    CmdBegin->setEnabled(false);
    TextList& output = database_.LstOutput;
    output.Clear();
    overflow_.clear();
    for (const char* line : HeaderLines) {
        output.AddItem(line);
    }
    // The cursor stands before the first item: the header lines are skipped by their text,
    // so an entry that sorts among them is verified too.
    database_.LstHosts.SetListIndex(-1);
    Wait->start();
}

int16_t FrmVerifyAll::NextEntryIndex() const {
    const TextList& hosts = database_.LstHosts;
    for (int i = hosts.ListIndex() + 1; i < hosts.ListCount(); ++i) {
        if (!IsHeaderLine(hosts.List(static_cast<int16_t>(i)))) {
            return static_cast<int16_t>(i);
        }
    }
    return -1;
}

void FrmVerifyAll::Wait_Timer() {
    if (!running_) {
        Wait->stop();
        return;
    }
    if (NextEntryIndex() == -1) {
        FinishRun();
    } else {
        VerifyNextEntry();
    }
}

void FrmVerifyAll::AddOne(QLabel* counter) {
    counter->setText(QString::number(counter->text().toLongLong() + 1));
}

void FrmVerifyAll::SetPercent(int16_t percent) {
    PercentFigure->setText(QString::number(percent) + QLatin1Char('%'));
    percentBarLeft_ = PercentBarLeftTwips(percent);
    SetTwipsGeometry(PercentBar, percentBarLeft_, 0, BarWidth, BarHeight);
}

void FrmVerifyAll::VerifyNextEntry() {
    Wait->stop();
    TextList& hosts = database_.LstHosts;
    const int16_t index = NextEntryIndex();
    hosts.SetListIndex(index);
    const std::string line = hosts.List(index);

    // A line without a space has no stored address: the whole line is the name.
    const std::string name(HostNamePart(line));
    const std::string stored(AddressPart(line));
    TxtSite->setText(QString::fromStdString(name));
    TxtSIP->setText(QString::fromStdString(stored));
    TxtSite->repaint();
    TxtSIP->repaint();
    TxtAIP->setText(QStringLiteral("Working..."));
    TxtAIP->repaint();

    const std::string actual = database_.ResolveHost(name);
    TxtAIP->setText(QString::fromStdString(actual));

    if (actual == "0.0.0.0" || actual.empty()) {
        AddOne(SitesErrors);
    } else if (actual != stored) {
        AddOne(SitesFixed);
    } else {
        AddOne(SitesCorrect);
    }

    SetPercent(VerifyPercent(index, hosts.ListCount()));

    // Every entry is carried over, a failed one with the address the lookup gave.
    std::string newLine = MakeHostEntry(actual, name);
    if (!database_.LstOutput.AddItem(newLine)) {
        overflow_.push_back(std::move(newLine));
    }

    SitesErrors->repaint();
    SitesCorrect->repaint();
    SitesFixed->repaint();
    Wait->start();
}

void FrmVerifyAll::ReportFailedWrite(const std::string& reason) {
    const std::string putBack = database_.PutBackHostsBackup();
    std::string text = "Velocitor could not write the new database to the file " +
                       database_.HostsFilePath() + "\n\n" + Capitalised(reason) + ".\n\n";
    if (putBack.empty()) {
        text += "The database was left as it was before the verification.";
    } else {
        text += "The database as it was before the verification is kept in the file " +
                database_.HostsBackupPath() + "; Velocitor puts it back at its next start.";
    }
    frmMain_.Context().messageBox.Show(text, Mb::OkOnly | Mb::Critical, "");
    // LstHosts still holds the old database: a later save writes it whole.
    database_.LstOutput.Clear();
    overflow_.clear();
}

void FrmVerifyAll::FinishRun() {
    Wait->stop();
    running_ = false;
    if (WriteNewDatabase(false)) {
        frmMain_.Context().messageBox.Show("Verify Complete!", Mb::OkOnly | Mb::Information,
                                           "Success!");
    }
}

void FrmVerifyAll::StopRun() {
    running_ = false;
    WriteNewDatabase(true);
}

bool FrmVerifyAll::WriteNewDatabase(bool withUnverified) {
    std::vector<std::string> lines = database_.LstOutput.Items();
    lines.insert(lines.end(), overflow_.begin(), overflow_.end());
    if (withUnverified) {
        const TextList& hosts = database_.LstHosts;
        for (int i = hosts.ListIndex() + 1; i < hosts.ListCount(); ++i) {
            const std::string& item = hosts.List(static_cast<int16_t>(i));
            if (!IsHeaderLine(item)) {
                lines.push_back(item);
            }
        }
    }
    // Lines of the file that were never loaded are kept, as every save keeps them.
    const std::vector<std::string>& unloaded = database_.UnloadedLines();
    lines.insert(lines.end(), unloaded.begin(), unloaded.end());
    const std::string reason = database_.WriteHostsFile(lines);
    if (!reason.empty()) {
        ReportFailedWrite(reason);
        return false;
    }
    database_.RemoveHostsBackup();
    database_.LstOutput.Clear();
    overflow_.clear();
    database_.LoadHostDatabase();
    return true;
}

void FrmVerifyAll::Form_Unload() {
    Wait->stop();
    if (running_) {
        StopRun();
    }
    frmMain_.show();
    frmMain_.IsFromVerify->setText(QStringLiteral("0"));
}

void FrmVerifyAll::CmdExit_Click() {
    close();
    FrmTrayIcon::UnloadIfLoaded(frmMain_);
}

void FrmVerifyAll::CmdTray_Click() {
    frmMain_.IsFromVerify->setText(QStringLiteral("1"));
    if (FrmTrayIcon::Load(frmMain_) == nullptr) {
        // No notification area: the window stays where it is.
        ReportNoNotificationArea(frmMain_.Context().messageBox);
        return;
    }
    hide();
}

void FrmVerifyAll::closeEvent(QCloseEvent* event) {
    if (!unloaded_) {
        unloaded_ = true;
        Form_Unload();
    }
    event->accept();
}

} // namespace velocitor
