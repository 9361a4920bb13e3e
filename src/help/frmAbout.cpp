/*
 * Shows a strip that slides through Container, moved by a 50 millisecond timer. Construction makes
 * the controls and starts the timer; Form_Load must follow to fill in the texts and draw the
 * strip, which paints plain black until then. Each tick advances scroll_, and PlaceMover turns its
 * position into pixels for Mover. The strip passes a click on the licence to LblLicense_Click,
 * which switches scrolling and timer together. Closing goes through done, which stops both.
 */
#include "help/frmAbout.h"

#include "core/LicenseText.h"
#include "core/VersionText.h"
#include "help/HelpPictures.h"
#include "platform/PathMapper.h"
#include "ui/Accessibility.h"
#include "ui/Controls.h"
#include "ui/FixedWindow.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace velocitor {

// Mover: the strip. Its pictures and labels are drawn once into a picture of the whole strip;
// each scroll step only moves the strip, which then shows part of that picture, so no text is
// laid out again while it scrolls. The controls themselves stay hidden.
class frmAbout::Strip : public QWidget {
public:
    Strip(frmAbout* box, QWidget* parent) : QWidget(parent), box_(box) {
        // Qt no longer clears the strip before painting, so paintEvent must cover the whole area
        // it is asked for, with or without a picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void Draw() {
        const qreal ratio = devicePixelRatioF();
        // The picture is held in device pixels: at a ratio of 2, a strip 460 wide gets a picture
        // 920 wide.
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::black);
        QPainter painter(&picture_);
        for (QObject* child : children()) {
            if (auto* control = qobject_cast<QWidget*>(child)) {
                // DrawChildren without the window background leaves the black fill visible behind
                // the labels. Controls are rendered in child order, so a later one lies on top.
                control->render(&painter, control->pos(), QRegion(), QWidget::DrawChildren);
            }
        }
        // A single-line border.
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        if (picture_.isNull()) {
            painter.fillRect(event->rect(), Qt::black);
            return;
        }
        // The source rectangle counts the picture's device pixels, the target the strip's own: at
        // a ratio of 2, rows 100 to 149 come from rows 200 to 299.
        const qreal ratio = picture_.devicePixelRatio();
        const QRect area = event->rect();
        painter.drawPixmap(
            area, picture_,
            QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio)
                .toRect());
    }

    // Hidden labels get no mouse events, so the strip tests the place itself. The label is its
    // child, so both use strip coordinates and the test holds wherever the strip has scrolled to.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton &&
            box_->LblLicense->geometry().contains(event->position().toPoint())) {
            box_->LblLicense_Click();
        }
    }

private:
    frmAbout* box_;
    QPixmap picture_;
};

frmAbout::frmAbout(IFileSystem& fileSystem, const IPathMapper& paths, std::string programFolder,
                   QWidget* parent)
    : QDialog(parent), fileSystem_(fileSystem), paths_(paths),
      programFolder_(std::move(programFolder)) {
    SetUpFixedWindow(this, "frmAbout", QString(), 7035, 3225);
    IgnoreEscape(this);
    CreateControls();
    connect(CmdReturn, &QPushButton::clicked, this, &frmAbout::CmdReturn_Click);
    connect(Timer1, &QTimer::timeout, this, &frmAbout::Timer1_Timer);
}

frmAbout::~frmAbout() = default;

void frmAbout::CreateControls() {
    Container = MakeControl<QWidget>(this, "Container", {45, 120, 6945, 2580});
    QPalette black = Container->palette();
    black.setColor(QPalette::Window, Qt::black);
    Container->setPalette(black);
    Container->setAutoFillBackground(true);

    strip_ = new Strip(this, Container);
    Mover = strip_;
    Mover->setObjectName(QStringLiteral("Mover"));
    // This top lies below Container's lower edge (3195 against a height of 2580), so nothing of
    // the strip shows at first.
    SetTwipsGeometry(Mover, 120, 3195, 6900, 19200);

    Image1 = MakeLabel(Mover, "Image1", {45, 45, 6750, 2400});
    Image1->setPixmap(RenderPicture(QStringLiteral(":/title.svg"), Image1->size()));
    // The pictures' own words.
    SetAccessibleText(Image1, QStringLiteral("Velocitor, faster names for your browser"));
    // Lies over the foot of Image1, which also ends at 45 + 2400 = 2445, so it must be made after
    // Image1 for Draw to put it on top.
    Label1 = MakeBrightLabel(Mover, "Label1", {45, 2025, 6765, 420}, QStringLiteral("by"));
    QFont times(QStringLiteral("Times New Roman"));
    times.setStyleHint(QFont::Serif);
    times.setPointSizeF(15.75);
    Label1->setFont(times);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Image2 = MakeLabel(Mover, "Image2", {810, 2565, 5250, 900});
    Image2->setPixmap(RenderPicture(QStringLiteral(":/banner.svg"), Image2->size()));
    SetAccessibleText(Image2, QStringLiteral("the Velocitor developers"));
    LblLicense = MakeBrightLabel(Mover, "LblLicense", {120, 3960, 6495, 15100});
    LblLicense->setFont(font());
    // The licence is text: a tag in it is shown, never applied.
    LblLicense->setTextFormat(Qt::PlainText);
    LblLicense->setWordWrap(true);
    LblLicense->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QWidget* control : {static_cast<QWidget*>(Image1), static_cast<QWidget*>(Label1),
                             static_cast<QWidget*>(Image2), static_cast<QWidget*>(LblLicense)}) {
        control->setAttribute(Qt::WA_TransparentForMouseEvents);
        control->hide();
        // Hidden, yet shown through the strip's picture: a screen reader reads them there.
        ReadAsDrawnBy(control, Mover);
    }
    // Never drawn (the box shows its version in the caption only), but read with the box.
    LblVersion = MakeLabel(Container, "LblVersion", {45, 45, 6765, 240});
    LblVersion->hide();
    ReadAsDrawnBy(LblVersion, Container);

    CmdReturn = MakeButton(this, "CmdReturn", {5580, 2790, 1410, 375}, QStringLiteral("&Return"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
    Timer1->start();
}

std::string frmAbout::LicenseFile() const {
    return paths_.ToNative(programFolder_ + "\\license.txt");
}

// FillLicense comes before Draw, which copies the labels as they are at that moment: text set
// later stays out of sight until another Draw.
void frmAbout::Form_Load() {
    setWindowTitle(QString::fromStdString(ProgramNameAndVersion(VersionText::Program())));
    LblVersion->setText(QStringLiteral("Version ") +
                        QString::fromStdString(VersionText::Program().Text()));
    FillLicense();
    strip_->Draw();
    PlaceMover();
}

void frmAbout::FillLicense() {
    const std::string file = LicenseFile();
    const LicenseText license = LoadLicense(fileSystem_, file, file);
    const QString caption = QString::fromLocal8Bit(license.caption);
    if (!license.leftOut) {
        LblLicense->setText(caption);
        return;
    }
    // A cut licence: as many of its lines as leave the note below them in sight.
    QStringList lines = caption.split(QLatin1Char('\n'));
    lines.removeLast(); // after the last line feed
    const QString note = QString::fromLatin1(LicenseLeftOutNote.data(),
                                             static_cast<qsizetype>(LicenseLeftOutNote.size()));
    const auto withNote = [&](qsizetype count) {
        QString text = lines.mid(0, count).join(QLatin1Char('\n'));
        return (count > 0 ? text + QLatin1Char('\n') : text) + note + QLatin1Char('\n');
    };
    const auto fits = [&](qsizetype count) {
        LblLicense->setText(withNote(count));
        return LblLicense->heightForWidth(LblLicense->width()) <= LblLicense->height();
    };
    // Binary search for the greatest count that fits; high is a count that does not, or one past
    // the end. With 10 lines of which 6 fit, low and high go 0 and 11, 5 and 11, 5 and 8, 6 and 8,
    // 6 and 7, and 6 is taken.
    qsizetype low = 0; // fits (or nothing does)
    qsizetype high = lines.size() + 1;
    while (high - low > 1) {
        const qsizetype middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    // Each trial leaves its text in the label, and the last may have been a line too long, so the
    // chosen text is set again.
    LblLicense->setText(withNote(low));
}

// Works out the place from scroll_ each time, not from the last pixel place, so rounding does not
// add up.
void frmAbout::PlaceMover() {
    Mover->move(TwipsToPixelsX(120), scroll_.TopPixels(TwipsPerPixelY()));
}

void frmAbout::Timer1_Timer() {
    scroll_.Tick();
    PlaceMover();
}

void frmAbout::LblLicense_Click() {
    scroll_.ToggleRunning();
    if (scroll_.Running()) {
        Timer1->start();
    } else {
        Timer1->stop();
    }
}

void frmAbout::Form_Unload() {
    scroll_.Stop();
    Timer1->stop();
}

// close leads through QDialog's closeEvent and reject to done, where the scrolling stops.
void frmAbout::CmdReturn_Click() {
    close();
}

void frmAbout::done(int result) {
    // Return and the close box both end here.
    Form_Unload();
    QDialog::done(result);
}

} // namespace velocitor
