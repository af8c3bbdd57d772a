#include "widgets/Pictures.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmapCache>
#include <cmath>

namespace {

// The scales resources/drawn.cmake draws every picture at, in per cent, smallest first.
constexpr int drawnScales[] = {100, 125, 150, 200};

QString PicturePath(const QString& name) {
    return QStringLiteral(":/pictures/%1").arg(name);
}

// Not "name@2x.png": Qt reads an "@Nx" file as an image of pixel ratio N, which halves it when
// drawn.
QString DrawnFile(const QString& resourcePath, int percent) {
    return QStringLiteral("%1-%2.png").arg(resourcePath).arg(percent);
}

// A drawn file, decoded once: a picture shown at several sizes (the program icon) or in every
// dialog opened comes from the same drawing. Named as PNG, so that finding its reader asks no
// image plugin (asking loads them all).
const QImage& DrawnImage(const QString& file) {
    static QHash<QString, QImage> decoded;
    auto found = decoded.find(file);
    if (found == decoded.end()) {
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        found = decoded.insert(file, reader.read());
    }
    return *found;
}

} // namespace

qreal ScreenPixelRatio() {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->devicePixelRatio() : 1.0;
}

QPixmap DrawnPixmap(const QString& resourcePath, QSize size, qreal devicePixelRatio) {
    if (size.isEmpty() || devicePixelRatio <= 0) {
        return {};
    }
    const QString key = QStringLiteral("pelnova:%1:%2x%3@%4")
                            .arg(resourcePath)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    const QSize drawn = DrawnImage(DrawnFile(resourcePath, drawnScales[0])).size();
    if (drawn.isEmpty()) {
        return {};
    }
    const QSize device(int(std::ceil(size.width() * devicePixelRatio - 0.01)),
                       int(std::ceil(size.height() * devicePixelRatio - 0.01)));
    int percent = drawnScales[std::size(drawnScales) - 1];
    for (const int scale : drawnScales) {
        if ((drawn.width() * scale + 50) / 100 >= device.width()) {
            percent = scale;
            break;
        }
    }
    QImage image = DrawnImage(DrawnFile(resourcePath, percent));
    if (image.isNull()) {
        return {};
    }
    if (image.size() != device) {
        image = image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap Picture(const QString& name, QSize size, qreal devicePixelRatio) {
    return DrawnPixmap(PicturePath(name), size, devicePixelRatio);
}

QPixmap Picture(const QString& name, QSize size) {
    return Picture(name, size, ScreenPixelRatio());
}

QIcon PictureIcon(const QString& name) {
    QIcon icon;
    // The sizes title bars and task bars use at the drawn scales, each from the drawing nearest
    // above it, so that small icons stay sharp.
    for (int side : {16, 20, 24, 32, 40, 48, 64}) {
        const QPixmap pixmap = Picture(name, QSize(side, side), 1.0);
        if (pixmap.isNull()) {
            return {};
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon ProgramIcon() {
    return PictureIcon(QStringLiteral("pelnova"));
}
