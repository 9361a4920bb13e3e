#include "ui/Look.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QWidget>
#include <gtest/gtest.h>

// The artwork is compiled into the static window kit; the resource's init function is global.
static void LoadAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace velocitor {
namespace {

QImage Background(QSize size) {
    QWidget window;
    window.resize(size);
    ApplyDarkLook(&window, QStringLiteral(":/background.svg"));
    return window.palette()
        .brush(QPalette::Window)
        .textureImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage RenderedNow(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QSvgRenderer renderer(QStringLiteral(":/background.svg"));
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// The picture rendered at build time is the SVG as it renders now, at the window's size.
TEST(Look, BackgroundIsTheSvgPicture) {
    LoadAssets();
    for (const QSize size : {QSize(466, 208), QSize(932, 416), QSize(583, 260)}) {
        SCOPED_TRACE(size.width());
        const QImage shown = Background(size);
        const QImage svg = RenderedNow(size);
        ASSERT_EQ(shown.size(), size);
        // Exact at the rendered sizes; a scaled picture differs a little at the edges.
        long long difference = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = svg.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                              std::abs(qBlue(a) - qBlue(b));
            }
        }
        const double perPixel = static_cast<double>(difference) / (size.width() * size.height());
        EXPECT_LT(perPixel, size.width() % 466 == 0 ? 0.01 : 3.0);
    }
}

// A repaint of some controls paints the picture under them, and nothing else: each part of the
// region as the picture has it at that place, also under a control that paints nothing.
TEST(Look, PartOfTheWindowRepaintsWithThePictureUnderIt) {
    LoadAssets();
    QWidget window;
    window.resize(466, 208);
    ApplyDarkLook(&window, QStringLiteral(":/background.svg"));
    auto* label = new QLabel(&window);
    label->setGeometry(140, 70, 230, 22);
    const QImage picture = window.palette()
                               .brush(QPalette::Window)
                               .textureImage()
                               .convertToFormat(QImage::Format_RGB32);
    // Two places apart, as two controls of the window.
    const QRegion region = QRegion(label->geometry()) + QRegion(300, 150, 70, 25);
    const QRgb untouched = qRgb(255, 0, 255);
    QImage shown(window.size(), QImage::Format_RGB32);
    shown.fill(untouched);
    // The region lands with its bounding rectangle at the offset given.
    window.render(&shown, region.boundingRect().topLeft(), region);
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb expected = region.contains(QPoint(x, y)) ? picture.pixel(x, y) : untouched;
            wrong += shown.pixel(x, y) != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace velocitor
