#include "widgets/Pictures.h"
#include "widgets/Pointers.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QTest>
#include <QWidget>
#if !defined(PELNOVA_DRAWN_PICTURES)
#include <QSvgRenderer>
#endif

namespace {

const QStringList commandPictures = {"register",   "register_off", "delete",       "delete_off", "change",
                                     "change_off", "capacity",     "capacity_off", "save",       "save_off",
                                     "exit",       "help",         "dial",         "dial_off"};
const QStringList twinNames = {"register", "delete", "change", "capacity", "save", "dial"};

QImage imageOf(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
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

// The size a picture is drawn for: the SVG's own size, or where the build has drawn the SVGs
// beforehand (no SVG support), the size of the 1x drawing.
QSize drawingSize(const QString& svgPath) {
#if defined(PELNOVA_DRAWN_PICTURES)
    QString drawn = svgPath;
    drawn.chop(4);
    return QImage(drawn + QStringLiteral(".png")).size();
#else
    QSvgRenderer svg(svgPath);
    return svg.isValid() ? svg.defaultSize() : QSize();
#endif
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
    QCOMPARE(drawingSize(QStringLiteral(":/pictures/%1.svg").arg(name)), size);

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
    QTest::newRow("Click") << Pointer::Click << ":/pointers/click.svg" << QPoint(0, 0);
    QTest::newRow("Select") << Pointer::Select << ":/pointers/select.svg" << QPoint(0, 0);
    QTest::newRow("Hint") << Pointer::Hint << ":/pointers/hint.svg" << QPoint(0, 0);
    QTest::newRow("LeftRight") << Pointer::LeftRight << ":/pointers/leftright.svg" << QPoint(16, 16);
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

    const QImage image = imageOf(SvgPixmap(picture, QSize(32, 32), 1.0));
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
