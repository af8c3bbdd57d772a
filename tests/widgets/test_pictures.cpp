#include "widgets/Pictures.h"
#include "widgets/Pointers.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <QtEndian>

namespace {

const QStringList commandPictures = {"register",   "register_off", "delete",       "delete_off", "change",
                                     "change_off", "capacity",     "capacity_off", "save",       "save_off",
                                     "exit",       "help",         "dial",         "dial_off"};
const QStringList twinNames = {"register", "delete", "change", "capacity", "save", "dial"};

// The pixels alone, whatever the pixel ratio.
QImage imageOf(const QPixmap& pixmap) {
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    return image;
}

int opaquePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += qAlpha(image.pixel(x, y)) > 128;
        }
    }
    return n;
}

int highestSaturation(const QImage& image) {
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > 128) {
                most = std::max(most, c.hsvSaturation());
            }
        }
    }
    return most;
}

// The build's drawing of a picture at one screen scale, as the PNG file drawn beside the raw one.
QImage drawing(const QString& resourcePath, int percent) {
    return QImage(QStringLiteral(":/png%1-%2.png").arg(resourcePath.mid(1)).arg(percent))
        .convertToFormat(QImage::Format_ARGB32);
}

// The size a picture is drawn for: the size of its drawing at 100 %.
QSize drawingSize(const QString& resourcePath) {
    return drawing(resourcePath, 100).size();
}

// The smallest rectangle holding every pixel that is more than faintly drawn.
QRect drawnArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 64) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

// Where the drawing covers less or more of its square at ratio than at 1 (two pixels and a tenth
// either way, as anti-aliased edges fall differently at each scale), what it covers; else nothing.
QString coverageDiffers(const QImage& image, const QImage& atOne, qreal ratio) {
    const QRect one = drawnArea(atOne);
    const QRect area = drawnArea(image);
    const auto near = [ratio](int side, int sideAtOne) {
        return std::abs(side - sideAtOne * ratio) <= 2 + 0.1 * sideAtOne * ratio;
    };
    if (near(area.width(), one.width()) && near(area.height(), one.height())) {
        return {};
    }
    return QStringLiteral("covers %1 x %2 pixels at %3, %4 x %5 at 1")
        .arg(area.width())
        .arg(area.height())
        .arg(ratio)
        .arg(one.width())
        .arg(one.height());
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void picturesLoad_data();
    void picturesLoad();
    void greyedTwins_data();
    void greyedTwins();
    void picturesDiffer();
    void sharpOnDenseScreens();
    void physicalSizes_data();
    void physicalSizes();
    void rawDrawings_data();
    void rawDrawings();
    void onThisScreen_data();
    void onThisScreen();
    void pointersOnThisScreen();
    void unknownNameGivesNothing();
    void programIcon();
    void pointers_data();
    void pointers();
    void setPointer();
};

void TestPictures::picturesLoad_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    for (const QString& name : commandPictures) {
        QTest::newRow(qPrintable(name)) << name << QSize(20, 20);
    }
    for (const char* name : {"pelnova", "blink1", "blink2"}) {
        QTest::newRow(name) << QString::fromLatin1(name) << QSize(32, 32);
    }
}

// Every picture exists, is drawn for the size it is shown at, and actually covers its square.
void TestPictures::picturesLoad() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QCOMPARE(drawingSize(QStringLiteral(":/pictures/%1").arg(name)), size);

    const QPixmap pixmap = Picture(name, size, 1.0);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.deviceIndependentSize().toSize(), size);
    QVERIFY2(opaquePixels(imageOf(pixmap)) > size.width() * size.height() / 5, qPrintable(name));
}

void TestPictures::greyedTwins_data() {
    QTest::addColumn<QString>("name");
    for (const QString& name : twinNames) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

// The "not available" twin is the same drawing without colour: same outline, only greys.
void TestPictures::greyedTwins() {
    QFETCH(QString, name);
    const QImage on = imageOf(Picture(name, QSize(20, 20), 1.0));
    const QImage off = imageOf(Picture(name + "_off", QSize(20, 20), 1.0));
    QVERIFY(highestSaturation(on) > 100);
    QVERIFY(highestSaturation(off) < 16);
    int outlineDiffers = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            outlineDiffers += std::abs(qAlpha(on.pixel(x, y)) - qAlpha(off.pixel(x, y))) > 8;
        }
    }
    QCOMPARE(outlineDiffers, 0);
}

void TestPictures::picturesDiffer() {
    QStringList names = commandPictures;
    names.removeIf([](const QString& n) { return n.endsWith("_off"); });
    for (int i = 0; i < names.size(); ++i) {
        for (int j = i + 1; j < names.size(); ++j) {
            QVERIFY2(imageOf(Picture(names[i], QSize(20, 20), 1.0)) !=
                         imageOf(Picture(names[j], QSize(20, 20), 1.0)),
                     qPrintable(names[i] + " = " + names[j]));
        }
    }
    QVERIFY(imageOf(Picture("blink1", QSize(32, 32), 1.0)) != imageOf(Picture("blink2", QSize(32, 32), 1.0)));
}

// On a screen with twice the pixels the picture is drawn with twice the pixels, not scaled up.
void TestPictures::sharpOnDenseScreens() {
    const QPixmap pixmap = Picture("save", QSize(20, 20), 2.0);
    QCOMPARE(pixmap.size(), QSize(40, 40));
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(20, 20));
    const QImage twice = imageOf(pixmap);
    const QImage scaled = imageOf(Picture("save", QSize(20, 20), 1.0)).scaled(40, 40);
    QVERIFY(twice != scaled);

    // The screen's own ratio is used when none is given.
    QCOMPARE(Picture("save", QSize(20, 20)).devicePixelRatio(), qApp->devicePixelRatio());
}

void TestPictures::physicalSizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QSize>("device");
    const struct {
        qreal ratio;
        int percent;
        QSize command; // a 20 pixel picture
        QSize large;   // a 32 pixel one
    } scales[] = {{1.0, 100, {20, 20}, {32, 32}},
                  {1.25, 125, {25, 25}, {40, 40}},
                  {1.5, 150, {30, 30}, {48, 48}},
                  {2.0, 200, {40, 40}, {64, 64}}};
    for (const auto& scale : scales) {
        for (const char* name : {"register", "help", "dial", "dial_off", "exit"}) {
            QTest::addRow("%s %d%%", name, scale.percent)
                << QString::fromLatin1(name) << scale.ratio << scale.percent << scale.command;
        }
        QTest::addRow("pelnova %d%%", scale.percent)
            << QStringLiteral("pelnova") << scale.ratio << scale.percent << scale.large;
    }
}

// At each scale Windows offers the picture has the pixels the scale asks for, is the build's own
// drawing for that scale (not another one scaled), and fills its square as it does at 100 %.
void TestPictures::physicalSizes() {
    QFETCH(QString, name);
    QFETCH(qreal, ratio);
    QFETCH(int, percent);
    QFETCH(QSize, device);
    const QPixmap pixmap = Picture(name, drawingSize(":/pictures/" + name), ratio);
    QCOMPARE(pixmap.size(), device);
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    const QImage image = imageOf(pixmap);
    QCOMPARE(image, drawing(":/pictures/" + name, percent));
    const QString differs =
        coverageDiffers(image, imageOf(Picture(name, drawingSize(":/pictures/" + name), 1.0)), ratio);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestPictures::rawDrawings_data() {
    QTest::addColumn<QString>("resourcePath");
    QTest::addColumn<int>("percent");
    QStringList paths;
    for (const QString& name : commandPictures + QStringList{"pelnova", "blink1", "blink2"}) {
        paths.append(":/pictures/" + name);
    }
    for (const char* name : {"click", "hint", "leftright", "select"}) {
        paths.append(QStringLiteral(":/pointers/%1").arg(QLatin1StringView(name)));
    }
    for (const QString& path : paths) {
        for (const int percent : {100, 125, 150, 200}) {
            QTest::addRow("%s %d%%", qPrintable(path.mid(2)), percent) << path << percent;
        }
    }
}

// The raw drawings the programs carry hold, pixel for pixel, what the PNG drawn from the same SVG
// holds, and are what a picture of their own size shows.
void TestPictures::rawDrawings() {
    QFETCH(QString, resourcePath);
    QFETCH(int, percent);
    const QImage png = drawing(resourcePath, percent);
    QVERIFY(!png.isNull());

    QFile file(QStringLiteral("%1-%2.argb").arg(resourcePath).arg(percent));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    QVERIFY(raw.size() >= 12);
    QCOMPARE(raw.left(4), QByteArray("PNPX"));
    const int width = int(qFromLittleEndian<quint32>(raw.constData() + 4));
    const int height = int(qFromLittleEndian<quint32>(raw.constData() + 8));
    QCOMPARE(QSize(width, height), png.size());
    QCOMPARE(raw.size(), 12 + width * height * 4);
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.setPixel(x, y, qFromLittleEndian<quint32>(raw.constData() + 12 + (y * width + x) * 4));
        }
    }
    QCOMPARE(pixels, png.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QCOMPARE(pixels.convertToFormat(QImage::Format_ARGB32), png);

    const QPixmap shown = DrawnPixmap(resourcePath, drawingSize(resourcePath), percent / 100.0);
    QCOMPARE(imageOf(shown), png);
    // A size not drawn is scaled from the straight colours, as a PNG's are.
    const QSize smaller = png.size() - QSize(3, 3);
    const QImage scaled =
        imageOf(QPixmap::fromImage(png.scaled(smaller, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    QCOMPARE(imageOf(DrawnPixmap(resourcePath, smaller, 1.0)), scaled);
}

void TestPictures::onThisScreen_data() {
    picturesLoad_data();
}

// On the screen the test runs on (QT_SCALE_FACTOR, or under Wine the display's LogPixels), a
// picture shown in a label has the screen's pixels and fills them as at 100 %.
void TestPictures::onThisScreen() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const qreal ratio = qApp->devicePixelRatio();
    if (qEnvironmentVariableIsSet("PELNOVA_SCREEN_RATIO")) {
        // The run's set-up took: the screen has the scale asked for.
        QCOMPARE(ratio, qEnvironmentVariable("PELNOVA_SCREEN_RATIO").toDouble());
    }
    const QSize device(qRound(size.width() * ratio), qRound(size.height() * ratio));
    const QPixmap pixmap = Picture(name, size);
    QCOMPARE(pixmap.size(), device);
    QCOMPARE(pixmap.deviceIndependentSize().toSize(), size);

    const QString differs = coverageDiffers(imageOf(pixmap), imageOf(Picture(name, size, 1.0)), ratio);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));

    // A label shows exactly those pixels, over its background.
    QLabel label;
    label.setContentsMargins(0, 0, 0, 0);
    label.setPixmap(pixmap);
    label.setFixedSize(size);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    const QImage shown = imageOf(label.grab());
    QImage expected(device, QImage::Format_ARGB32);
    expected.fill(label.palette().color(label.backgroundRole()));
    {
        QPainter painter(&expected);
        painter.drawImage(0, 0, imageOf(pixmap));
    }
    QCOMPARE(shown.size(), device);
    int differing = 0;
    for (int y = 0; y < device.height(); ++y) {
        for (int x = 0; x < device.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            differing += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                         std::abs(qBlue(a) - qBlue(b)) > 8;
        }
    }
    QCOMPARE(differing, 0);
}

void TestPictures::pointersOnThisScreen() {
    const qreal ratio = qApp->devicePixelRatio();
    for (const Pointer kind : {Pointer::Click, Pointer::Select, Pointer::Hint, Pointer::LeftRight}) {
        const QPixmap pixmap = PointerCursor(kind).pixmap();
        QCOMPARE(pixmap.size(), QSize(qRound(32 * ratio), qRound(32 * ratio)));
        const QString differs = coverageDiffers(
            imageOf(pixmap), imageOf(DrawnPixmap(PointerPicturePath(kind), QSize(32, 32), 1.0)), ratio);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }
}

void TestPictures::unknownNameGivesNothing() {
    QVERIFY(Picture("no-such-picture", QSize(20, 20)).isNull());
    QVERIFY(PictureIcon("no-such-picture").isNull());
    QVERIFY(Picture("save", QSize(0, 0)).isNull());
}

void TestPictures::programIcon() {
    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    QCOMPARE(imageOf(icon.pixmap(QSize(32, 32), 1.0)), imageOf(Picture("pelnova", QSize(32, 32), 1.0)));
}

void TestPictures::pointers_data() {
    QTest::addColumn<Pointer>("kind");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QPoint>("hotSpot");
    QTest::newRow("Click") << Pointer::Click << ":/pointers/click" << QPoint(0, 0);
    QTest::newRow("Select") << Pointer::Select << ":/pointers/select" << QPoint(0, 0);
    QTest::newRow("Hint") << Pointer::Hint << ":/pointers/hint" << QPoint(0, 0);
    QTest::newRow("LeftRight") << Pointer::LeftRight << ":/pointers/leftright" << QPoint(16, 16);
}

// Each pointer is its own 32 x 32 picture, and its hot spot lies on the drawing (the arrow's tip,
// the double arrow's middle), so that a click lands where the pointer points.
void TestPictures::pointers() {
    QFETCH(Pointer, kind);
    QFETCH(QString, picture);
    QFETCH(QPoint, hotSpot);
    QCOMPARE(PointerPicturePath(kind), picture);
    QCOMPARE(drawingSize(picture), QSize(32, 32));

    const QCursor cursor = PointerCursor(kind);
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), hotSpot);
    QCOMPARE(cursor.pixmap().deviceIndependentSize().toSize(), QSize(32, 32));

    const QImage image = imageOf(DrawnPixmap(picture, QSize(32, 32), 1.0));
    QVERIFY(qAlpha(image.pixel(hotSpot)) > 200);
    // The tip is the outermost point: nothing is drawn above or left of it.
    if (kind != Pointer::LeftRight) {
        for (int x = 1; x < 32; ++x) {
            QCOMPARE(qAlpha(image.pixel(x, 0)), 0);
        }
    }
}

void TestPictures::setPointer() {
    QWidget w;
    SetPointer(&w, Pointer::Select);
    QCOMPARE(w.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(w.cursor().hotSpot(), QPoint(0, 0));
    QCOMPARE(imageOf(w.cursor().pixmap()), imageOf(PointerCursor(Pointer::Select).pixmap()));

    // The three signs differ (each bears its own word).
    const QImage click = imageOf(PointerCursor(Pointer::Click).pixmap());
    const QImage select = imageOf(PointerCursor(Pointer::Select).pixmap());
    const QImage hint = imageOf(PointerCursor(Pointer::Hint).pixmap());
    QVERIFY(click != select && select != hint && hint != click);
}

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
