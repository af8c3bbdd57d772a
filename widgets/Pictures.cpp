#include "widgets/Pictures.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmapCache>
#include <QResource>
#include <QSysInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

// The scales resources/drawn.cmake draws every picture at, in per cent, smallest first.
constexpr int drawnScales[] = {100, 125, 150, 200};

QString PicturePath(const QString& name) {
    return QStringLiteral(":/pictures/%1").arg(name);
}

QString DrawnFile(const QString& resourcePath, int percent) {
    return QStringLiteral("%1-%2.argb").arg(resourcePath).arg(percent);
}

// A drawing in the raw form tools/render-pictures writes: "PNPX", width, height, then the
// premultiplied pixels, all 32-bit little-endian words. Read in place from the compiled-in,
// uncompressed resource: no decoder, no copy.
QImage RawImage(const QString& file) {
    static_assert(QSysInfo::ByteOrder == QSysInfo::LittleEndian, "the words are read as they lie");
    const QResource resource(file);
    const uchar* data = resource.data();
    const qint64 size = resource.size();
    constexpr qint64 header = 12;
    if (!data || resource.compressionAlgorithm() != QResource::NoCompression || size < header ||
        std::memcmp(data, "PNPX", 4) != 0) {
        return {};
    }
    const quint32 width = qFromLittleEndian<quint32>(data + 4);
    const quint32 height = qFromLittleEndian<quint32>(data + 8);
    if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
        size != header + qint64(width) * height * 4) {
        return {};
    }
    const QImage image(data + header, int(width), int(height), int(width) * 4,
                       QImage::Format_ARGB32_Premultiplied);
    // Pixels are read as whole words: a resource that does not start on one is copied.
    return reinterpret_cast<quintptr>(data + header) % alignof(quint32) == 0 ? image : image.copy();
}

// A drawing, found once: a picture shown at several sizes (the program icon) or in every dialog
// opened comes from the same one.
const QImage& DrawnImage(const QString& file) {
    static QHash<QString, QImage> drawings;
    auto found = drawings.find(file);
    if (found == drawings.end()) {
        found = drawings.insert(file, RawImage(file));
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
        // Scaled from straight colours, as the pictures always were: scaling premultiplied ones
        // blends the anti-aliased edges differently.
        image = image.convertToFormat(QImage::Format_ARGB32)
                    .scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

QPixmap GroupBoxFrame() {
    return QPixmap::fromImage(DrawnImage(QStringLiteral(":/styles/group_box_frame.argb")));
}

QIcon ProgramIcon() {
    return PictureIcon(QStringLiteral("pelnova"));
}
