#pragma once

class QApplication;
class QCoreApplication;

// Qt's own Japanese translations (its messages of network errors, its standard buttons and dialogs).
void LoadQtJapanese(QCoreApplication& app);

// Qt's Japanese translations, the Japanese gothic font in
// place of "ＭＳ Ｐゴシック", the default 9-point UI font, and the style, which reads the menu bar's
// overflow picture only when it is drawn.
void PrepareJapaneseUi(QApplication& app);
