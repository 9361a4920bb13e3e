#include "ui/Look.h"

#include <QEvent>
#include <QFocusFrame>
#include <QIcon>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QSvgRenderer>
#include <QWidget>

// Resources of a static library are initialised by name, outside any namespace.
static bool InitRenderedArtwork() {
    Q_INIT_RESOURCE(rendered);
    return true;
}

namespace velocitor {

namespace {
const QColor LightText(0xe6, 0xee, 0xff);

// A PNG of ours, read by Qt's own reader: left to guess the format, the reader loads and asks
// every image format plugin first, which costs more than reading the picture.
QPixmap LoadPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// The build renders the SVG background to PNGs at the main window's size (96 and 192 dpi):
// loading one is far cheaper than rendering the SVG with its fonts. Null when there is none.
QPixmap PreRendered(const QString& resource, QSize size) {
    static const bool initialised = InitRenderedArtwork();
    (void)initialised;
    if (!resource.endsWith(QLatin1String(".svg"))) {
        return {};
    }
    const QString base = QStringLiteral(":/rendered/") +
                         resource.mid(resource.lastIndexOf(QLatin1Char('/')) + 1).chopped(4);
    QPixmap picture = LoadPng(base + QStringLiteral(".png"));
    if (!picture.isNull() && picture.size() != size) {
        const QPixmap large = LoadPng(base + QStringLiteral("@2x.png"));
        if (!large.isNull() && (size.width() > picture.width() || large.size() == size)) {
            picture = large;
        }
    }
    if (picture.isNull() || picture.size() == size) {
        return picture;
    }
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap RenderPicture(const QString& resource, QSize size) {
    if (QPixmap picture = PreRendered(resource, size); !picture.isNull()) {
        return picture;
    }
    QPixmap pixmap(size);
    pixmap.fill(Qt::black);
    if (resource.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(resource);
        QPainter painter(&pixmap);
        renderer.render(&painter);
    } else {
        const QPixmap picture(resource);
        if (!picture.isNull()) {
            QPainter painter(&pixmap);
            painter.drawPixmap(pixmap.rect(), picture);
        }
    }
    return pixmap;
}

// Paints a window's picture under the part being painted, one rectangle of the region at a
// time, just before the window's own paint. Qt fills a picture brush as one tiled pixmap over
// the bounding rectangle of the region, clipped to the region, and a fill that tall goes to
// its thread pool: each repaint of a few controls woke and waited for several threads.
class PictureBackground : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* window = static_cast<QWidget*>(watched);
            const QBrush brush = window->palette().brush(window->backgroundRole());
            QPainter painter(window);
            // As Qt paints a window's background.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                if (brush.style() == Qt::TexturePattern) {
                    painter.drawTiledPixmap(rect, brush.texture(), rect.topLeft());
                } else {
                    painter.fillRect(rect, brush);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void ApplyDarkLook(QWidget* window, const QString& pictureResource) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, LightText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, LightText.darker(160));
    if (!pictureResource.isEmpty()) {
        palette.setBrush(QPalette::Window, QBrush(RenderPicture(pictureResource, window->size())));
    }
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    if (!pictureResource.isEmpty()) {
        // The picture covers the window: Qt's own fill of it is left out.
        window->setAttribute(Qt::WA_OpaquePaintEvent);
        window->installEventFilter(new PictureBackground(window));
    }
    window->setWindowIcon(ProgramIcon());
}

namespace {
class FocusFrameWatch : public QObject {
public:
    explicit FocusFrameWatch(QWidget* control)
        : QObject(control), control_(control), frame_(new QFocusFrame) {
        frame_->setParent(control->parentWidget());
        frame_->hide();
        control->installEventFilter(this);
    }

    void HoldOnce() { hold_ = true; }

    bool eventFilter(QObject*, QEvent* event) override {
        // A window going away takes the frame with it, maybe before the control.
        if (frame_ == nullptr) {
            return false;
        }
        if (event->type() == QEvent::FocusIn) {
            hold_ = false;
            frame_->setWidget(control_);
            frame_->show();
        } else if (event->type() == QEvent::FocusOut && hold_) {
            hold_ = false;
            // Events are handled before the window paints again.
            QMetaObject::invokeMethod(this, &FocusFrameWatch::HideUnlessFocused,
                                      Qt::QueuedConnection);
        } else if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) {
            Hide();
        }
        return false;
    }

private:
    void HideUnlessFocused() {
        if (frame_ != nullptr && !control_->hasFocus()) {
            Hide();
        }
    }
    void Hide() {
        hold_ = false;
        frame_->setWidget(nullptr);
        frame_->hide();
    }

    QWidget* control_;
    QPointer<QFocusFrame> frame_;
    bool hold_ = false;
};
} // namespace

void DrawFocusFrame(QWidget* control) {
    new FocusFrameWatch(control);
}

void HoldFocusFrame(QWidget* control) {
    // The watch has no meta-object of its own for findChild to tell it by.
    for (QObject* child : control->children()) {
        if (auto* watch = dynamic_cast<FocusFrameWatch*>(child)) {
            watch->HoldOnce();
        }
    }
}

QIcon ProgramIcon() {
    static const QIcon icon(QStringLiteral(":/velocitor.svg"));
    return icon;
}

} // namespace velocitor
