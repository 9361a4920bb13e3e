#include "ui/Look.h"

#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>
#include <QWidget>

namespace velocitor {

namespace {
const QColor LightText(0xe6, 0xee, 0xff);

QPixmap RenderPicture(const QString& resource, QSize size) {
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
    window->setWindowIcon(ProgramIcon());
}

QIcon ProgramIcon() {
    static const QIcon icon(QStringLiteral(":/velocitor.svg"));
    return icon;
}

} // namespace velocitor
