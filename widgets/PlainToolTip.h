#pragma once

class QWidget;

// Qt shows a tooltip that looks like markup as rich text: a name such as "<b>x</b>" would be
// shown bold, and one with an <img> would make Qt open the file it names. After this call the
// widget's tooltip is shown as the text it is; toolTip() still reads back the text as set.
void KeepToolTipPlain(QWidget* widget);
