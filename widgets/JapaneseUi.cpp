#include "widgets/JapaneseUi.h"

#include "widgets/Pictures.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTranslator>
#include <algorithm>
#include <optional>
#include <qdrawutil.h>

namespace {

// A standard icon the style is asked for only when it is first drawn or measured.
class LaterIcon final : public QIconEngine {
public:
    LaterIcon(QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return style_.isNull() || Icon().isNull(); }
    QIconEngine* clone() const override { return new LaterIcon(*this); }

private:
    const QIcon& Icon() {
        if (!asked_ && style_) {
            icon_ = style_->standardIcon(which_);
            asked_ = true;
        }
        return icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    bool asked_ = false;
    QIcon icon_;
};

// Every menu bar makes its overflow button at once, and the style reads that button's picture
// from files, loading every image plugin to do so; the button only shows on a menu bar too
// narrow for its menus, which the programs' fixed windows never have. Fusion's group box frame is
// read from a PNG file at the first paint, which loads them too: the same picture is drawn from
// the program's own pixels, as Fusion places it.
class ProgramStyle final : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameGroupBox && baseStyle()->name() == QLatin1String("fusion")) {
            const QPixmap frame = GroupBoxFrame();
            if (!frame.isNull()) {
                // Fusion's margin above the frame: the title's height when there is a title or a tick box.
                constexpr int belowTitle = 3;
                const auto* box = qobject_cast<const QGroupBox*>(widget);
                const int top = box && !box->isCheckable() && box->title().isEmpty()
                                    ? belowTitle
                                    : std::max(pixelMetric(PM_ExclusiveIndicatorHeight, nullptr, widget),
                                               option->fontMetrics.height()) +
                                          belowTitle;
                qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), QMargins(6, 6, 6, 6), frame);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton && !option &&
            qobject_cast<const QMenuBar*>(widget)) {
            return QIcon(new LaterIcon(baseStyle(), which));
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

// The first of the families that the system has (by their names as they are listed, without
// asking the system for aliases, which costs a font match each).
std::optional<QString> FirstPresent(const QStringList& families) {
    const QStringList listed = QFontDatabase::families();
    for (const QString& family : families) {
        if (listed.contains(family, Qt::CaseInsensitive)) {
            return family;
        }
    }
    return std::nullopt;
}

// A family's substitutes: the first that the system has, alone, or all of them when it has none.
// Every family before the one found would cost a search for fallbacks at each font's first use.
QString Substitute(const QString& family, const QStringList& substitutes) {
    const std::optional<QString> present = FirstPresent(substitutes);
    QFont::insertSubstitutions(family, present ? QStringList{*present} : substitutes);
    return present.value_or(family);
}

} // namespace

void LoadQtJapanese(QCoreApplication& app) {
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_ja"}) {
        auto* translator = new QTranslator(&app);
        // A program without a Qt installation beside it carries the file itself.
        if (translator->load(QString::fromLatin1(name), translations) ||
            translator->load(QString::fromLatin1(name), QStringLiteral(":/translations"))) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    }
}

void PrepareJapaneseUi(QApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    LoadQtJapanese(app);
    const QString gothic = QStringLiteral("ＭＳ Ｐゴシック");
    // Windows knows the font by its English name too; where it is missing (Windows without the
    // Japanese fonts, Linux) another Japanese gothic takes its place.
    const QString gothicFound = Substitute(
        gothic, {QStringLiteral("MS PGothic"), QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"),
                 QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                 QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    Substitute(QStringLiteral("ＭＳ ゴシック"), {QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic")});
    // The windows' font names the family found: a family the system lacks is looked for again,
    // with a search for fallbacks, for each new weight or width of it. The forms' own fonts keep
    // the name they were laid out for.
    QFont font(gothicFound, 9);
    font.setStyleHint(QFont::SansSerif);
    app.setFont(font);
    QApplication::setStyle(NewProgramStyle());
}

QStyle* NewProgramStyle() {
    return new ProgramStyle;
}
