#include "widgets/JapaneseUi.h"

#include <QApplication>
#include <QFont>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QTranslator>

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
// narrow for its menus, which the programs' fixed windows never have.
class ProgramStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton && !option &&
            qobject_cast<const QMenuBar*>(widget)) {
            return QIcon(new LaterIcon(baseStyle(), which));
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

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
    QFont::insertSubstitutions(gothic, {QStringLiteral("MS PGothic"), QStringLiteral("Yu Gothic UI"),
                                        QStringLiteral("Meiryo UI"), QStringLiteral("IPAPGothic"),
                                        QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP"),
                                        QStringLiteral("VL PGothic")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"),
                               {QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic")});
    QFont font(gothic, 9);
    font.setStyleHint(QFont::SansSerif);
    app.setFont(font);
    QApplication::setStyle(new ProgramStyle);
}
