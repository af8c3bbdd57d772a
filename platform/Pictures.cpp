/*
 * Draws SVG pictures from the program's resources into pixmaps and icons at the pixel size needed.
 * Pixmaps go through Qt's pixmap cache, while icons are drawn anew on each call.
 */
#include "platform/Pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

namespace {

QString PicturePath(const QString& name) {
    return QStringLiteral(":/pictures/%1.svg").arg(name);
}

} // namespace

qreal ScreenPixelRatio() {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application the cast gives null and the ratio is taken as 1.
    return app ? app->devicePixelRatio() : 1.0;
}

QPixmap SvgPixmap(const QString& resourcePath, QSize size, qreal devicePixelRatio) {
    if (size.isEmpty() || devicePixelRatio <= 0 || !QFile::exists(resourcePath)) {
        return {};
    }
    // Everything that changes the drawn pixels is in the key, so the same picture at another size
    // or ratio gets its own entry.
    const QString key = QStringLiteral("pelnova:%1:%2x%3@%4")
                            .arg(resourcePath)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    QSvgRenderer renderer(resourcePath);
    if (!renderer.isValid()) {
        return {};
    }
    // Rounded up so that a fraction of a pixel is not cut off: 15 at a ratio of 1.25 is 18.75,
    // drawn 19 pixels wide.
    const QSize device(int(std::ceil(size.width() * devicePixelRatio)),
                       int(std::ceil(size.height() * devicePixelRatio)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter has to be finished before the image is converted, hence its own block.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
    }
    pixmap = QPixmap::fromImage(image);
    // Set before caching, so that a cached copy also comes back with its logical size and not its
    // device size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap Picture(const QString& name, QSize size, qreal devicePixelRatio) {
    return SvgPixmap(PicturePath(name), size, devicePixelRatio);
}

QPixmap Picture(const QString& name, QSize size) {
    return Picture(name, size, ScreenPixelRatio());
}

QIcon PictureIcon(const QString& name) {
    QIcon icon;
    QSvgRenderer renderer(PicturePath(name));
    if (!renderer.isValid()) {
        return icon;
    }
    // Drawn for each size the title bar and task bar use rather than scaled, so that small icons
    // stay sharp; the picture is read once for all of them.
    for (int side : {16, 24, 32, 48}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon ProgramIcon() {
    return PictureIcon(QStringLiteral("pelnova"));
}
