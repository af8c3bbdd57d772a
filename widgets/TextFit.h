#pragma once

#include <QString>

class QLabel;
class QWidget;

// The forms were laid out for "ＭＳ Ｐゴシック", whose digits and kana run narrower than those of
// the gothic that stands in for it here. Where a text would not fit its control, the control's
// letters are narrowed just enough (never below half their width), so that what fitted there fits
// here without changing the form.

// The room a control gives its text: a label's contents, a button's contents (inside its frame).
int TextRoom(const QWidget* control);

// The width that text takes in the control's font; "&" marks an access key, as in captions.
int TextWidth(const QWidget* control, const QString& text);

// The longest number the number displays are laid out for: a mobile number.
inline const QString widestNumber = QStringLiteral("090-1234-5678");

// Narrows the control's font until text fits in room (TextRoom when room is negative).
void NarrowToFit(QWidget* control, const QString& text, int room = -1);

// Shows text on the label's one line, with the label's letters narrowed from its normal font (the
// one it had at the first call) as far as NarrowToFit goes; a text that still does not fit shows
// its beginning ending in "…". False when the text is shown so cut.
bool ShowFitted(QLabel* label, const QString& text);
