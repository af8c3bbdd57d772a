#include "widgets/JapaneseUi.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void PrepareJapaneseUi(QApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_ja"}) {
        auto* translator = new QTranslator(&app);
        // A program without a Qt installation beside it carries the file itself.
        if (translator->load(QString::fromLatin1(name), translations) ||
            translator->load(QString::fromLatin1(name), QStringLiteral(":/translations"))) {
            QApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    }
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
}
