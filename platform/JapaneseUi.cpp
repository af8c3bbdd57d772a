/*
 * Makes Japanese the default for the application: its locale, Qt's own texts and the font.
 */
#include "platform/JapaneseUi.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void PrepareJapaneseUi(QApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_ja"}) {
        // Installing does not pass ownership, so app is the parent that keeps the translator alive
        // while it is in use.
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), translations)) {
            QApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    }
    const QString gothic = QStringLiteral("ＭＳ Ｐゴシック");
    // Substitutes are tried in this order, and only where the named font is not installed.
    QFont::insertSubstitutions(gothic, {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                                        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), {QStringLiteral("IPAGothic")});
    QFont font(gothic, 9);
    font.setStyleHint(QFont::SansSerif);
    app.setFont(font);
}
