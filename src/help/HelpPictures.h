#pragma once

#include <QCursor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace velocitor {

// An SVG resource drawn at the given size in pixels, on a transparent ground.
QPixmap RenderPicture(const QString& resource, QSize size);

// The pointer over a link: a pointing hand, hot spot at the fingertip.
QCursor PointingHandCursor();

} // namespace velocitor
