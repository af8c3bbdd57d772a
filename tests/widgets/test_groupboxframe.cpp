// The programs' style draws Fusion's group box frame from its own pixels: the same pixels as
// Fusion's, and no image plugin loaded for them (Fusion reads a PNG file, and the reader loads every
// image plugin). A program of its own, so that nothing else has loaded the plugins before.
#include "widgets/JapaneseUi.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <memory>

namespace {

QImage Painted(QStyle* style, const QString& title, bool checkable, QSize size) {
    QGroupBox box(title);
    box.setStyle(style);
    box.setCheckable(checkable);
    box.resize(size);
    box.ensurePolished();
    return box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Whether an image format plugin has been loaded into this process; nothing where that cannot be
// told.
std::optional<bool> ImagePluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return maps.readAll().contains("/imageformats/");
}

} // namespace

class TestGroupBoxFrame : public QObject {
    Q_OBJECT
private slots:
    void sameFrameWithoutImagePlugins();
};

void TestGroupBoxFrame::sameFrameWithoutImagePlugins() {
    const std::unique_ptr<QStyle> program(NewProgramStyle());
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    if (!fusion || QApplication::style()->name() != fusion->name()) {
        QSKIP("the system's style is not Fusion");
    }
    struct Case {
        QString title;
        bool checkable;
        QSize size;
    };
    // The two frames of the programs (the main window's number, the capacity's scroll bar), an
    // untitled one, whose frame starts higher, and one with a tick box.
    const Case cases[] = {{u"電話番号"_qs, false, {161, 41}},
                          {u"スクロールバー(&S)"_qs, false, {225, 65}},
                          {QString(), false, {120, 50}},
                          {u"選択"_qs, true, {120, 50}}};
    std::vector<QImage> drawn;
    for (const Case& c : cases) {
        drawn.push_back(Painted(program.get(), c.title, c.checkable, c.size));
    }
    const std::optional<bool> loadedBefore = ImagePluginLoaded();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        QCOMPARE(drawn[i], Painted(fusion.get(), c.title, c.checkable, c.size));
    }
    if (!loadedBefore) {
        QSKIP("the libraries of this process cannot be listed");
    }
    QVERIFY2(!*loadedBefore, "the program's frame loaded an image plugin");
    // Fusion's own frame does load them, where there are any: the check above can see a load.
    if (!*ImagePluginLoaded()) {
        qWarning("no image plugin was loaded by Fusion's frame either (none installed?)");
    }
}

QTEST_MAIN(TestGroupBoxFrame)
#include "test_groupboxframe.moc"
