#pragma once

class QApplication;
class QStyle;

// Qt's Japanese translations for the standard buttons and dialogs, the Japanese gothic font in
// place of "ＭＳ Ｐゴシック", the default 9-point UI font, and the style, which reads the menu bar's
// overflow picture only when it is drawn.
void PrepareJapaneseUi(QApplication& app);

// The programs' style over the system's (the one PrepareJapaneseUi sets).
QStyle* NewProgramStyle();
