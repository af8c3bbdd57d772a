#include "widgets/Pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <cmath>
#if !defined(PELNOVA_DRAWN_PICTURES)
#include <QSvgRenderer>
#endif

namespace {

QString PicturePath(const QString& name) {
    return QStringLiteral(":/pictures/%1.svg").arg(name);
}

#if defined(PELNOVA_DRAWN_PICTURES)
// Without SVG support the build has drawn each picture at 1x and 2x ("name.png", "name@2x.png"
// beside where "name.svg" would be): the larger one serves every ratio above 1, scaled smoothly
// when the size asked for is neither.
QString DrawnPath(const QString& svgPath, qreal devicePixelRatio) {
    QString base = svgPath;
    base.chop(4);
    return base + (devicePixelRatio > 1 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
}

class PictureSource {
public:
    explicit PictureSource(const QString& svgPath) : path_(svgPath) {}
    bool isValid() const {
        return path_.endsWith(QStringLiteral(".svg")) && QFile::exists(DrawnPath(path_, 1));
    }
    void render(QPainter* painter, const QRectF& target) const {
        const qreal ratio = target.width() / QImage(DrawnPath(path_, 1)).width();
        QImage image(DrawnPath(path_, ratio));
        if (image.size() != target.size().toSize()) {
            image = image.scaled(target.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        painter->drawImage(target.topLeft(), image);
    }

private:
    QString path_;
};
#else
using PictureSource = QSvgRenderer;
#endif

} // namespace

qreal ScreenPixelRatio() {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->devicePixelRatio() : 1.0;
}

QPixmap SvgPixmap(const QString& resourcePath, QSize size, qreal devicePixelRatio) {
#if !defined(PELNOVA_DRAWN_PICTURES)
    if (!QFile::exists(resourcePath)) {
        return {};
    }
#endif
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
    PictureSource renderer(resourcePath);
    if (!renderer.isValid()) {
        return {};
    }
    const QSize device(int(std::ceil(size.width() * devicePixelRatio)),
                       int(std::ceil(size.height() * devicePixelRatio)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
    }
    pixmap = QPixmap::fromImage(image);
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
    PictureSource renderer(PicturePath(name));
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
