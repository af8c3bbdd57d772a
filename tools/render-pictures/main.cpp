// render-pictures OUTDIR ICON.ico SIZE SVG... : draws each SVG at SIZE x SIZE logical pixels for
// the screen scales 100, 125, 150 and 200 % into OUTDIR/<name>-<percent>.png (a 20 pixel picture
// into 20, 25, 30 and 40 pixels) and the same pixels, raw, into OUTDIR/<name>-<percent>.argb (the
// form the programs carry: widgets/Pictures.cpp). With ICON.ico other than "-", the first SVG is
// also drawn at 16, 20, 24, 32, 40, 48, 64 and 256 pixels into one icon file.
// render-pictures --group-box-frame OUT.argb: Qt's own picture of the Fusion style's group box
// frame, raw, so that the programs draw the same frame without an image decoder.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>
#include <cstring>

namespace {

QImage Draw(QSvgRenderer& svg, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    return image;
}

template <typename T> void Put(QByteArray& out, T value) {
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// The raw form needs no decoder at start: "PNPX", the width and the height as 32-bit little-endian
// words, then the rows top first, each pixel a 32-bit little-endian premultiplied 0xAARRGGBB.
bool WriteRaw(const QImage& image, const QString& path) {
    QByteArray out("PNPX");
    Put<quint32>(out, quint32(image.width()));
    Put<quint32>(out, quint32(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            Put<quint32>(out, row[x]);
        }
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// An icon file whose images are PNG encoded, as Windows has read them since Vista: the small and
// large icon sizes at 100, 125, 150 and 200 %, so that Windows scales none, and 256 for Explorer.
bool WriteIcon(QSvgRenderer& svg, const QString& path) {
    const int sides[] = {16, 20, 24, 32, 40, 48, 64, 256};
    QList<QByteArray> pngs;
    for (const int side : sides) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!Draw(svg, side).save(&buffer, "PNG")) {
            return false;
        }
        pngs.append(png);
    }
    QByteArray out;
    Put<quint16>(out, 0);
    Put<quint16>(out, 1);
    Put<quint16>(out, quint16(pngs.size()));
    quint32 offset = 6 + 16 * quint32(pngs.size());
    for (qsizetype i = 0; i < pngs.size(); ++i) {
        const int side = sides[i];
        out.append(char(side >= 256 ? 0 : side)).append(char(side >= 256 ? 0 : side));
        out.append(char(0)).append(char(0));
        Put<quint16>(out, 1);
        Put<quint16>(out, 32);
        Put<quint32>(out, quint32(pngs[i].size()));
        Put<quint32>(out, offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs) {
        out.append(png);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--group-box-frame") == 0) {
        // The picture is among Qt Widgets' resources.
        QApplication app(argc, argv);
        const QImage frame(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
        if (frame.isNull() || !WriteRaw(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                        QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "cannot write %s from Qt's group box frame\n", argv[2]);
            return 1;
        }
        return 0;
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: render-pictures OUTDIR ICON.ico|- SIZE SVG...\n");
        return 2;
    }
    const QString out = args[1];
    const QString icon = args[2];
    const int side = args[3].toInt();
    for (qsizetype i = 4; i < args.size(); ++i) {
        QSvgRenderer svg(args[i]);
        if (!svg.isValid() || side <= 0) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args[i]));
            return 1;
        }
        const QString base = out + u'/' + QFileInfo(args[i]).completeBaseName();
        // The scales Windows offers most; widgets/Pictures.cpp picks among the same.
        for (const int percent : {100, 125, 150, 200}) {
            const QString file = QStringLiteral("%1-%2").arg(base).arg(percent);
            const QImage image = Draw(svg, (side * percent + 50) / 100);
            if (!image.save(file + QStringLiteral(".png")) ||
                !WriteRaw(image, file + QStringLiteral(".argb"))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
        if (i == 4 && icon != QStringLiteral("-") && !WriteIcon(svg, icon)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(icon));
            return 1;
        }
    }
    return 0;
}
