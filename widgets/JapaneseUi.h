#pragma once

class QApplication;

// Qt's Japanese translations for the standard buttons and dialogs, the Japanese gothic font in
// place of "ＭＳ Ｐゴシック", and the default 9-point UI font.
void PrepareJapaneseUi(QApplication& app);
