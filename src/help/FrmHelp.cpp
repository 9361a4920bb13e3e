/*
 * Shows the help window: two pictures, three links each with a sentence beside it, and a button
 * that closes it. The links are plain labels, so the form watches their events itself and turns a
 * left click, Space or Enter into a call of the matching click method. These methods meet in
 * OpenLink, which passes the path to the page opener and shows any DDE answer in a small label.
 * The window stays open after a link is used.
 */
#include "help/FrmHelp.h"

#include "help/HelpPictures.h"
#include "ui/Accessibility.h"
#include "ui/Controls.h"
#include "ui/FixedWindow.h"
#include "ui/Look.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <utility>

namespace velocitor {

namespace {

QLabel* MakeLink(QWidget* parent, const char* name, TwipsRect place) {
    auto* link = MakeControl<QLabel>(parent, name, place, QStringLiteral("Click Here"));
    // The palette is copied, changed and set again, so only this label's text colour differs.
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 255, 255));
    link->setPalette(palette);
    link->setAutoFillBackground(false);
    QFont font = link->font();
    font.setFamily(QStringLiteral("MS Sans Serif"));
    // The hint lets Qt choose another sans-serif face where the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setUnderline(true);
    link->setFont(font);
    // The places were laid out for a narrower face than the ones found here.
    UseNarrowFont(link, QFont::Condensed);
    link->setCursor(PointingHandCursor());
    // Reached with Tab as well, and opened with Space or Enter.
    link->setFocusPolicy(Qt::StrongFocus);
    DrawFocusFrame(link);
    ReadAsLink(link);
    return link;
}

} // namespace

FrmHelp::FrmHelp(IMessageBox& messageBox, IFileSystem& fileSystem, const IPathMapper& paths,
                 IShell& shell, IDdeClient& dde, std::string webServer, std::string settingsFile,
                 QWidget* parent)
    : QDialog(parent), opener_(messageBox, fileSystem, paths, shell, dde),
      webServer_(std::move(webServer)), settingsFile_(std::move(settingsFile)) {
    SetUpFixedWindow(this, "FrmHelp", QStringLiteral("Velocitor Help."), 6480, 2460);
    IgnoreEscape(this);
    CreateControls();
    connect(CmdExit, &QPushButton::clicked, this, &FrmHelp::CmdExit_Click);
    // The filter can be installed only after CreateControls, which creates the labels. Without it
    // a click or key on a link would do nothing, as QLabel has no clicked signal.
    for (QLabel* link : {LblHelpDesk, LblTechSupport, LblSearch}) {
        link->installEventFilter(this);
    }
}

FrmHelp::~FrmHelp() = default;

void FrmHelp::CreateControls() {
    Image2 = MakeLabel(this, "Image2", {810, 45, 4500, 405});
    // The label is placed first because the picture is rendered to the label's size.
    Image2->setPixmap(RenderPicture(QStringLiteral(":/help-heading.svg"), Image2->size()));
    Image1 = MakeLabel(this, "Image1", {1800, 360, 2250, 450});
    Image1->setPixmap(RenderPicture(QStringLiteral(":/help-lifebuoy.svg"), Image1->size()));
    // The pictures' own words.
    SetAccessibleText(Image2, QStringLiteral("Velocitor"));
    SetAccessibleText(Image1, QStringLiteral("Help Desk"));

    LblHelpDesk = MakeLink(this, "LblHelpDesk", {360, 855, 825, 285});
    Label1 = MakeBrightLabel(this, "Label1", {1170, 855, 4065, 465},
                             QStringLiteral("to visit the Velocitor 4 helpdesk. This should answer "
                                            "most of your questions regarding Velocitor."));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LblTechSupport = MakeLink(this, "LblTechSupport", {360, 1350, 825, 240});
    Label2 = MakeBrightLabel(this, "Label2", {1170, 1350, 3885, 240},
                             QStringLiteral("to visit the technical support section of our web "
                                            "site."));
    LblSearch = MakeLink(this, "LblSearch", {360, 1800, 735, 240});
    Label3 = MakeBrightLabel(this, "Label3", {1170, 1800, 3840, 285},
                             QStringLiteral("to search our web site for your answers."));
    Label4 = MakeBrightLabel(
        this, "Label4", {180, 2205, 4830, 195},
        QStringLiteral("NOTE!  All of the above needs an active Internet Connection."));
    // A link and its sentence share a top edge but not a height (285 and 465 twips in the first
    // row). Aligning both to the top keeps their first lines level; centred text would drift
    // apart.
    for (QLabel* label : {LblHelpDesk, Label1, LblTechSupport, Label2, LblSearch, Label3}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // Each "Click Here" is named by what it opens, so that a list of the links tells them apart.
    for (const auto& [link, line] :
         {std::pair{LblHelpDesk, Label1}, std::pair{LblTechSupport, Label2},
          std::pair{LblSearch, Label3}}) {
        // The search link, for example, becomes "Click Here to search our web site for your
        // answers." The visible text stays "Click Here".
        SetAccessibleText(link, link->text() + QLatin1Char(' ') + line->text());
    }
    // The placeholder text stays until OpenLink has a DDE answer to show.
    ddelabel = MakeLabel(this, "ddelabel", {5580, 270, 510, 150}, QStringLiteral("Label5"));
    QFont tiny = ddelabel->font();
    tiny.setPixelSize(8);
    ddelabel->setFont(tiny);
    // The conversation's channel, not something to read.
    HideFromAccessibility(ddelabel);
    CmdExit = MakeButton(this, "CmdExit", {5220, 1980, 1185, 375}, QStringLiteral("&Return"));
}

bool FrmHelp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so
        // both are listed.
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenLinkOf(watched);
            // Returning true ends the event here. Passed on, Enter could reach the dialog and
            // press its default button as well.
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* link = qobject_cast<QLabel*>(watched);
        // The link opens on release, and only if the pointer is still over it, so a press can be
        // called off by dragging away. The position and rect() are both in the label's own
        // coordinates.
        if (mouse->button() == Qt::LeftButton && link != nullptr &&
            link->rect().contains(mouse->position().toPoint())) {
            OpenLinkOf(watched);
            return true;
        }
    }
    // Other keys, other buttons and the remaining events go on as usual, so Tab still moves the
    // focus between links.
    return QDialog::eventFilter(watched, event);
}

void FrmHelp::OpenLinkOf(QObject* link) {
    // The links are told apart by their address in memory, not by their text, which is the same
    // for all three. An object that is none of them is ignored.
    if (link == LblHelpDesk) {
        LblHelpDesk_Click();
    } else if (link == LblSearch) {
        LblSearch_Click();
    } else if (link == LblTechSupport) {
        LblTechSupport_Click();
    }
}

void FrmHelp::LblHelpDesk_Click() {
    OpenLink(HelpPath::HelpDesk);
}

void FrmHelp::LblSearch_Click() {
    OpenLink(HelpPath::Search);
}

void FrmHelp::LblTechSupport_Click() {
    OpenLink(HelpPath::TechSupport);
}

void FrmHelp::CmdExit_Click() {
    close();
}

void FrmHelp::OpenLink(const char* path) {
    // Fetched anew for each link, before the opener needs it: winId creates the native window if
    // there is none yet, and Qt may give a widget a new one later.
    opener_.SetOwnerWindow(static_cast<std::intptr_t>(winId()));
    opener_.OpenHelpPage(webServer_, path, settingsFile_);
    // The caption keeps the last successful answer, so after a link that went to the fallback the
    // label may still show an earlier page's reply. An empty caption leaves the label as it was.
    if (!opener_.DdeCaption().empty()) {
        ddelabel->setText(QString::fromLocal8Bit(opener_.DdeCaption()));
    }
}

} // namespace velocitor
