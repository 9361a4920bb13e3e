/*
 * Renders SVG resources into pixmaps, one of which becomes the 32 by 32 pixel link pointer with
 * its hot spot at (10, 2).
 */
#include "help/HelpPictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace velocitor {

QPixmap RenderPicture(const QString& resource, QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QCursor PointingHandCursor() {
    return QCursor(RenderPicture(QStringLiteral(":/hand.svg"), QSize(32, 32)), 10, 2);
}

} // namespace velocitor
