// Every window of a Windows program carries the program's icon, not Windows' generic one: the
// icon in the program's resources is the one Qt's window class loads.
#include "converters/Form1.h"
#include "widgets/Pictures.h"

#include <QDialog>
#include <QImage>
#include <QTest>

#include <windows.h>

namespace {

// The big icon Windows shows for a window: its own, else its class's.
HICON WindowIcon(QWidget& window) {
    const HWND hwnd = reinterpret_cast<HWND>(window.winId());
    auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    return icon ? icon : reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICON));
}

// How many pixels of two images of one size differ clearly in colour or cover.
int DifferingPixels(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            n += std::abs(qAlpha(p) - qAlpha(q)) > 48 ||
                 (qAlpha(p) > 128 &&
                  (std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 ||
                   std::abs(qBlue(p) - qBlue(q)) > 48));
        }
    }
    return n;
}

} // namespace

class TestWin32Icons : public QObject {
    Q_OBJECT
private slots:
    void windowsCarryTheProgramIcon_data();
    void windowsCarryTheProgramIcon();
};

void TestWin32Icons::windowsCarryTheProgramIcon_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("converter window") << 0;
    QTest::newRow("dialog without an icon of its own") << 1;
}

void TestWin32Icons::windowsCarryTheProgramIcon() {
    QFETCH(int, kind);
    std::unique_ptr<QWidget> window;
    if (kind == 0) {
        window = std::make_unique<Form1>(pelconv200Texts);
    } else {
        window = std::make_unique<QDialog>();
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const HICON icon = WindowIcon(*window);
    QVERIFY2(icon, "the window has no icon");
    const QImage shown = QImage::fromHICON(icon);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.width(), shown.height());
    // The program's picture at the size Windows took (32 pixels at 100 %).
    const QImage program = Picture(QStringLiteral("pelnova"), shown.size(), 1.0).toImage();
    QCOMPARE(program.size(), shown.size());
    QVERIFY2(DifferingPixels(shown, program) <= shown.width() * shown.height() / 20,
             qPrintable(QStringLiteral("%1 of %2 pixels differ")
                            .arg(DifferingPixels(shown, program))
                            .arg(shown.width() * shown.height())));
    const QImage generic = QImage::fromHICON(LoadIconW(nullptr, IDI_APPLICATION)).scaled(shown.size());
    QVERIFY(DifferingPixels(shown, generic) > shown.width() * shown.height() / 5);
}

QTEST_MAIN(TestWin32Icons)
#include "test_win32_icons.moc"
